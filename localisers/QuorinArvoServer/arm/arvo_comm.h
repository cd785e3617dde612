// cArvo_Comm: the link to the arm (serial port or TCP) and the "Arm communication thread", the
// only thread that writes frames and reads replies. Callers hand it commands through a bounded
// queue and wait: a synchronous exchange, the start of a stream whose frames go to a callback,
// and the stop of that stream.
//
// Every Cmd operation may be called from any thread; it blocks until the communication thread
// has completed the command or has ended, without a time-out of its own (each exchange ends by
// the reply time-out). No lock is held while it waits.
#pragma once

#include <memory>
#include <mutex>

#include "localisers/QuorinArvoServer/arm/arvo_packets.h"
#include "localisers/QuorinArvoServer/arm/arvo_transport.h"

namespace arvo {

// Called on the communication thread for every stream frame; false ends the stream.
using StreamCallback = bool (*)(cArvo_ReplyPacket& reply, void* context);

class cArvo_Comm {
 public:
  enum Code : DWORD {
    CMD_SYNC_RECEIVE = 1,
    CMD_ASYNC_RECEIVE = 2,
    CMD_STOP_ASYNC_RECEIVE = 3,
    CMD_QUIT = 7,
  };
  static constexpr unsigned kQueueCapacity = 256;

  cArvo_Comm();
  virtual ~cArvo_Comm();
  cArvo_Comm(const cArvo_Comm&) = delete;
  cArvo_Comm& operator=(const cArvo_Comm&) = delete;

  cArvo_Result Open(unsigned port, unsigned baudRate, unsigned inQueue, unsigned outQueue);
  cArvo_Result ConnectTcp();
  cArvo_Result Disconnect();
  bool IsConnected() const;
  cArvo_Result SetStopStreamModeCommand(const cArvo_CmdPacket& packet, DWORD replyLength);

  void CmdExecAndReceive(const cArvo_CmdPacket& packet, cArvo_ReplyPacket& reply);
  void CmdExecAsyncReceive(const cArvo_CmdPacket& packet, cArvo_ReplyPacket& reply,
                           StreamCallback callback, void* context);
  void CmdStopAsyncReceive(cArvo_ReplyPacket& reply);

  // The receive loop (thread only): true when finished (a frame, or an error in the reply),
  // false when wait is false and no byte came. The time-out runs from the call and is checked
  // after every byte.
  static bool ReceiveReply(cArvo_Transport& link, bool wait, DWORD timeout,
                           cArvo_ReplyPacket& reply);

 private:
  struct ThreadCommand {
    DWORD code = 0;
    HANDLE done = nullptr;
    cArvo_CmdPacket packet;
    cArvo_ReplyPacket* reply = nullptr;
    StreamCallback callback = nullptr;
    void* context = nullptr;
  };
  class CommandQueue;

  cArvo_Result StartThread();
  void ExecCmd(ThreadCommand& command);
  static DWORD ThreadMain(LPVOID self);
  void Run();
  void ExitAsyncReceive(cArvo_ReplyPacket& reply, DWORD timeout, StreamCallback callback,
                        void* context);

  std::unique_ptr<cArvo_Transport> m_link;
  std::unique_ptr<CommandQueue> m_CmdQueue;
  HANDLE m_thread = nullptr;
  std::mutex m_stopLock;  // the stop command holder
  cArvo_CmdPacket m_stopCommand;
  DWORD m_stopReplyLength = 0;
  cArvo_ReplyPacket m_streamReply;  // the thread's own, for stream frames
};

}  // namespace arvo
