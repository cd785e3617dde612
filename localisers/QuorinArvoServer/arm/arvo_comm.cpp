// The communication thread, its command queue and the receive loop.
#include "localisers/QuorinArvoServer/arm/arvo_comm.h"

#include <chrono>

#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/tracing.h"
#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "localisers/QuorinArvoServer/arm/arvo_serialport.h"
#include "localisers/QuorinArvoServer/arm/arvo_tcplink.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/sync/wait.h"
#include "platform/time/clock.h"
#include "platform/time/last_error.h"

// Lets one communication thread do the reading and writing on an open link, while callers hand it
// commands through a queue and block until it signals them. Open or ConnectTcp sets up the link
// and then starts the thread; Disconnect ends the thread before it closes the link. A synchronous
// command is one write and one reply. A stream keeps the thread in a loop that passes frames to a
// callback until the callback declines or another command is queued, and then ends with the stored
// stop command, which therefore has to be set before a stream starts.
FLOW_CLASS(cArvo_Comm);

namespace arvo {

// A ring of fixed-size commands with a has-commands event (set while count > 0).
class cArvo_Comm::CommandQueue {
 public:
  // A manual-reset event: it stays signalled while commands are queued, however often the thread
  // waits on it.
  CommandQueue() : m_hasCommands(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CommandQueue() { CloseHandle(m_hasCommands); }
  bool Push(const ThreadCommand& command) {
    std::lock_guard guard(m_lock);
    // A disabled or full queue refuses the command instead of blocking, and callers have to handle
    // that.
    if (!m_enabled || m_count == kQueueCapacity) return false;
    m_ring[m_write] = command;
    m_write = (m_write + 1) % kQueueCapacity;
    // The event changes only when the count leaves or reaches zero, and under the same lock as the
    // count, so the two cannot disagree.
    if (m_count++ == 0) SetEvent(m_hasCommands);
    return true;
  }
  bool Pop(ThreadCommand* command, bool peek = false) {
    std::lock_guard guard(m_lock);
    if (m_count == 0) return false;
    *command = m_ring[m_read];
    if (!peek) {
      m_read = (m_read + 1) % kQueueCapacity;
      if (--m_count == 0) ResetEvent(m_hasCommands);
    }
    return true;
  }
  // Enabling empties the queue just as disabling does. A caller whose command is dropped this way
  // is not signalled through its done event; ExecCmd wakes when the thread ends.
  void SetEnabled(bool enabled) {
    std::lock_guard guard(m_lock);
    m_read = m_write = m_count = 0;
    ResetEvent(m_hasCommands);
    m_enabled = enabled;
  }
  bool HasCommands() const {
    std::lock_guard guard(m_lock);
    return m_count > 0;
  }
  HANDLE Event() const { return m_hasCommands; }

 private:
  mutable std::mutex m_lock;
  ThreadCommand m_ring[kQueueCapacity];
  unsigned m_read = 0, m_write = 0, m_count = 0;
  bool m_enabled = false;
  HANDLE m_hasCommands;
};

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so setting the system time does not shorten or stretch a time-out.
DWORD Since(Clock::time_point start) {
  return static_cast<DWORD>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A thread handle becomes signalled when the thread ends, so a wait of zero that times out means
// it is still running.
bool ThreadRunning(HANDLE thread) {
  return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

}  // namespace

cArvo_Comm::cArvo_Comm() : m_CmdQueue(std::make_unique<CommandQueue>()) {}

// Members of a derived class are already destroyed here. A derived class whose stream callback
// uses them must disconnect in its own destructor.
cArvo_Comm::~cArvo_Comm() { Disconnect(); }

bool cArvo_Comm::IsConnected() const { return m_link && ThreadRunning(m_thread); }

// The queue accepts commands only once the thread exists, so after a failed start no command can
// be left waiting for a thread.
cArvo_Result cArvo_Comm::StartThread() {
  cArvo_Result result;
  m_CmdQueue->SetEnabled(false);
  m_thread = CreateThread(nullptr, 0, &cArvo_Comm::ThreadMain, this, 0, nullptr);
  if (!m_thread) {
    result.Add(ERR_THREAD, GetLastError(), _T("in cArvo_Comm::Connect(...), cannot create pump the thread"));
    return result;
  }
  m_CmdQueue->SetEnabled(true);
  return result;
}

cArvo_Result cArvo_Comm::Open(unsigned port, unsigned baudRate, unsigned inQueue,
                              unsigned outQueue) {
  FLOW_METHOD(cArvo_Comm, "Open");
  cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Comm::Connect(...) called."));
  cArvo_Result result;
  // With a link already present the call does nothing and reports no error, even if the port or
  // baud rate differs.
  if (m_link) return result;
  auto serial = std::make_unique<cArvo_SerialPort>();
  if (!serial->Open(port, baudRate, inQueue, outQueue, result)) return result;
  m_link = std::move(serial);
  result = StartThread();
  // The link is already stored at this point; without this call it would stay open with no thread
  // to serve it, and later calls would return early.
  if (result.IsError()) Disconnect();
  return result;
}

cArvo_Result cArvo_Comm::ConnectTcp() {
  FLOW_METHOD(cArvo_Comm, "ConnectTcp");
  cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Comm::ConnectTcp(...) called."));
  cArvo_Result result;
  if (m_link) return result;
  auto tcp = std::make_unique<cArvo_TcpLink>();
  if (!tcp->Connect(result)) return result;
  m_link = std::move(tcp);
  result = StartThread();
  if (result.IsError()) Disconnect();
  return result;
}

// Can be called repeatedly or without a connection. It waits for the thread to end, so calling it
// from a stream callback, which runs on that thread, would block forever.
cArvo_Result cArvo_Comm::Disconnect() {
  FLOW_METHOD(cArvo_Comm, "Disconnect");
  cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Comm::Disconnect(...) called."));
  cArvo_Result result;
  if (m_thread) {
    if (ThreadRunning(m_thread)) {
      // Emptying the queue makes the quit command the next one the thread takes. If a stream is
      // running, the queued command also ends its loop, and the stop exchange still runs before
      // the thread quits.
      m_CmdQueue->SetEnabled(true);
      ThreadCommand quit;
      quit.code = CMD_QUIT;
      if (!m_CmdQueue->Push(quit)) {
        result.Add(ERR_CMDQUEUE, 0, _T("in cArvo_Comm::Disconnect(), call to m_CmdQueue.Push() failed."));
      }
    }
    // The thread uses the link until it returns, so the link may be closed only after this wait.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    m_thread = nullptr;
  }
  m_CmdQueue->SetEnabled(false);
  if (m_link) m_link->Close();
  m_link.reset();
  return result;
}

// On a parameter error the earlier command and length stay in force. The length matters as much as
// the command, since ExitAsyncReceive recognises the stop reply by it.
cArvo_Result cArvo_Comm::SetStopStreamModeCommand(const cArvo_CmdPacket& packet,
                                                  DWORD replyLength) {
  cArvo_Result result;
  if (packet.count == 0) {
    result.Add(ERR_PARAMETER, 0,
               _T("in cArvo_Comm::SetStopStreamModeCommand(...), cmdStopAsyncReceive is not valid"));
  } else if (replyLength == 0) {
    result.Add(ERR_PARAMETER, 0,
               _T("in cArvo_Comm::SetStopStreamModeCommand(...), uStopAsyncReceiveReplyLen is not valid"));
  } else {
    std::lock_guard guard(m_stopLock);
    m_stopCommand = packet;
    m_stopReplyLength = replyLength;
  }
  return result;
}

// Queues the command and blocks until the thread signals it or ends; errors go into the result of
// the caller's reply. Calling it from a stream callback would block forever, because the thread
// that must signal the event would be the one waiting.
void cArvo_Comm::ExecCmd(ThreadCommand& command) {
  cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Comm::_ExecCmd(cmd=%u)."), command.code);
  cArvo_Result& result = command.reply->result;
  if (!m_link || !ThreadRunning(m_thread)) {
    result.Add(ERR_COMM_NOT_CONNECTED, 0, _T("in cArvo_Comm::_QueueCmd(...), comm port not connected"));
    return;
  }
  command.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_CmdQueue->Push(command)) {
    CloseHandle(command.done);
    result.Add(ERR_CMDQUEUE, 0, _T("in cArvo_Comm::ExecThreadCommand(...), m_CmdQueue.Push() failed"));
    return;
  }
  // When both handles are signalled the wait reports the lower index, so a command that finished
  // just before the thread ended still counts as done.
  HANDLE handles[2] = {command.done, m_thread};
  DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (wait == WAIT_OBJECT_0 + 1) {
    // The thread ended: it no longer touches the command, which it may still have queued.
    result.Add(ERR_SHUTDOWN_INPROGRESS, 0, _T(" in cArvo_Comm::CmdExecAsyncReceive(...), comm thread is dead."));
  } else if (wait == WAIT_FAILED) {
    result.Add(ERR_WAIT_FAILED, GetLastError(),
               _T("in cArvo_Comm::ExecThreadCommand(...), WaitForMultipleObjects returned WAIT_FAILED"));
  } else if (wait != WAIT_OBJECT_0) {
    result.Add(ERR_WAIT_FAILED, GetLastError(),
               _T("in cArvo_Comm::ExecThreadCommand(...), WaitForMultipleObjects returned unknown error"));
  }
  CloseHandle(command.done);
}

void cArvo_Comm::CmdExecAndReceive(const cArvo_CmdPacket& packet, cArvo_ReplyPacket& reply) {
  FLOW_METHOD(cArvo_Comm, "CmdExecAndReceive");
  reply.Reset();
  ThreadCommand command;
  command.code = CMD_SYNC_RECEIVE;
  command.packet = packet;
  command.reply = &reply;
  ExecCmd(command);
}

// The reply tells only whether the start command could be written. Frames, and receive errors too,
// go to the callback on the communication thread, so context must stay valid until the stream has
// ended.
void cArvo_Comm::CmdExecAsyncReceive(const cArvo_CmdPacket& packet, cArvo_ReplyPacket& reply,
                                     StreamCallback callback, void* context) {
  FLOW_METHOD(cArvo_Comm, "CmdExecAsyncReceive");
  reply.Reset();
  ThreadCommand command;
  command.code = CMD_ASYNC_RECEIVE;
  command.packet = packet;
  command.reply = &reply;
  command.callback = callback;
  command.context = context;
  ExecCmd(command);
}

// If a stream is running, queueing this command ends its loop, which does a stop exchange of its
// own. The command then runs a second exchange, and the reply of that one reaches the caller.
void cArvo_Comm::CmdStopAsyncReceive(cArvo_ReplyPacket& reply) {
  FLOW_METHOD(cArvo_Comm, "CmdStopAsyncReceive");
  reply.Reset();
  ThreadCommand command;
  command.code = CMD_STOP_ASYNC_RECEIVE;
  command.reply = &reply;
  ExecCmd(command);
}

// True means that the reply is finished, either complete or with an error in its result; false
// means that nothing had arrived and the caller did not want to wait. The time-out covers the
// whole call, not the gap between bytes.
bool cArvo_Comm::ReceiveReply(cArvo_Transport& link, bool wait, DWORD timeout,
                              cArvo_ReplyPacket& reply) {
  reply.Reset();
  const auto start = Clock::now();
  BYTE stray[kStrayBytes];
  unsigned strayCount = 0;
  cArvo_Log& log = cArvo_Log::Instance();
  auto flushStray = [&] {
    if (strayCount) {
      log.Dump(LOG_ERRPACKET, stray, strayCount, 32, _T("Out of packet data (%u bytes):"), strayCount);
      strayCount = 0;
    }
  };
  for (;;) {
    BYTE byte = 0;
    cArvo_Transport::Read read = link.ReadByte(&byte, reply.result);
    if (read == cArvo_Transport::Read::kFailed) {
      flushStray();
      return true;
    }
    if (read == cArvo_Transport::Read::kNone) {
      if (Since(start) >= timeout) {
        flushStray();
        reply.result.Add(ERR_COMM_READ_TIMEOUT, 0,
                         _T("in cArvo_Comm::ReceiveReply(...), timeout of %u milliseconds elapsed."),
                         timeout);
        return true;
      }
      // Returning here lets the stream loop look for queued commands between frames.
      if (!wait) {
        flushStray();
        return false;
      }
      continue;
    }
    // Once a byte has arrived the call stays until the frame ends or the time-out passes;
    // returning in between would lose the start of the frame at the next Reset.
    wait = true;
    DWORD code = reply.AddChar(byte);
    // Bytes outside a frame are collected for the log and do not end the receive, so the reader
    // can find the next frame after noise.
    if (code == ERR_PACKET_DATA_OUTSIDE) {
      if (strayCount == kStrayBytes) {
        log.Dump(LOG_ERRPACKET, stray, strayCount, 32, _T("Out of packet data (%u bytes):"), strayCount);
        strayCount = 0;
      } else {
        stray[strayCount++] = byte;
      }
    } else if (code != 0) {
      flushStray();
      reply.result.Add(code, 0, _T("in cArvo_Comm::ReceiveReply(...), pReply->AddChar(ch) failed"));
      log.Dump(LOG_ERRPACKET, reply.data, reply.len, 32, _T("Error packet (%s):"), ErrorName(code));
      return true;
    } else {
      flushStray();
      if (reply.complete) return true;
    }
    // A line that keeps sending bytes that never make a frame ends with the time-out too.
    if (Since(start) >= timeout) {
      flushStray();
      reply.result.Add(ERR_COMM_READ_TIMEOUT, 0,
                       _T("in cArvo_Comm::ReceiveReply(...), timeout of %u milliseconds elapsed."),
                       timeout);
      return true;
    }
  }
}

DWORD cArvo_Comm::ThreadMain(LPVOID self) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterThreadName(_T("Arm communication thread"));
  }
  static_cast<cArvo_Comm*>(self)->Run();
  return 0;
}

void cArvo_Comm::Run() {
  cArvo_Log& log = cArvo_Log::Instance();
  for (;;) {
    log.Write(LOG_ENG, _T("cArvo_Comm::Run() Waiting for a command."));
    WaitForSingleObject(m_CmdQueue->Event(), INFINITE);
    ThreadCommand command;
    // SetEnabled may have emptied the queue between the wake-up and this call, so an empty queue
    // just means waiting again.
    if (!m_CmdQueue->Pop(&command)) continue;
    switch (command.code) {
      case CMD_SYNC_RECEIVE: {
        log.Write(LOG_ENG, _T("cArvo_Comm::Run() Executing CMD_SYNC_RECEIVE: %c"), command.packet.Letter());
        // Kept apart from the reply so that a failed write skips the receive and its error is
        // handed over whole.
        cArvo_Result written;
        m_link->Write(command.packet, written);
        if (written.IsError()) command.reply->result = written;
        else ReceiveReply(*m_link, true, command.packet.timeout, *command.reply);
        // After this signal the caller may return and its reply may be gone, so nothing may touch
        // the reply afterwards.
        SetEvent(command.done);
        break;
      }
      case CMD_ASYNC_RECEIVE: {
        log.Write(LOG_ENG, _T("cArvo_Comm::Run() Executing CMD_ASYNC_RECEIVE: %c"), command.packet.Letter());
        cArvo_Result written;
        m_link->Write(command.packet, written);
        if (written.IsError()) {
          command.reply->result = written;
          SetEvent(command.done);
          break;
        }
        // The caller is released before the first frame is read. From here on its reply must not
        // be used, which is why frames go to m_streamReply and the stop exchange has a local
        // reply.
        SetEvent(command.done);
        // The check leaves the command in the queue; it is executed in the next turn of the outer
        // loop, after the stream has been stopped.
        while (!m_CmdQueue->HasCommands()) {
          if (ReceiveReply(*m_link, false, command.packet.timeout, m_streamReply) &&
              !command.callback(m_streamReply, command.context)) {
            break;
          }
        }
        cArvo_ReplyPacket exit;
        ExitAsyncReceive(exit, command.packet.timeout, command.callback, command.context);
        break;
      }
      case CMD_STOP_ASYNC_RECEIVE:
        log.Write(LOG_ENG, _T("cArvo_Comm::Run() Executing CMD_STOP_ASYNC_RECEIVE"));
        // Without a callback, stream frames that arrive ahead of the stop reply are dropped.
        ExitAsyncReceive(*command.reply, m_stopCommand.timeout, nullptr, nullptr);
        SetEvent(command.done);
        break;
      case CMD_QUIT:
        log.Write(LOG_ENG, _T("cArvo_Comm::Run()Executing CMD_QUIT"));
        log.Write(LOG_ENG, _T("cArvo_Comm::Run() exiting..."));
        // Nobody waits on an event for this command; Disconnect waits for the thread itself to
        // end.
        return;
      default:
        log.Write(LOG_ENG, _T("cArvo_Comm::Run() - UNKNOWN COMMAND!!!"));
        break;
    }
  }
}

// Sends the stop command and reads until its reply comes, since frames already under way can
// arrive first. With a callback those late frames are still delivered.
void cArvo_Comm::ExitAsyncReceive(cArvo_ReplyPacket& reply, DWORD timeout,
                                  StreamCallback callback, void* context) {
  cArvo_CmdPacket stop;
  DWORD stopLength;
  {
    // The command is copied so that the lock is not held during the slow exchange on the link.
    std::lock_guard guard(m_stopLock);
    stop = m_stopCommand;
    stopLength = m_stopReplyLength;
  }
  m_link->Write(stop, reply.result);
  if (reply.result.IsError()) {
    reply.result.AddContext(_T("in cArvo_Comm::ExitAsyncReceive(...), _WriteCommand() failed"));
    return;
  }
  const auto start = Clock::now();
  for (;;) {
    // Checked between replies, while ReceiveReply counts its own time-out from each call. With
    // 2000 ms, a receive begun just before the limit can stretch the whole to nearly 4000 ms.
    if (Since(start) >= timeout) {
      reply.result.Add(ERR_COMM_READ_TIMEOUT, 0, _T("in cArvo_Comm::_ExitAsyncReceive(), global timeout elapsed."));
      return;
    }
    ReceiveReply(*m_link, true, timeout, reply);
    // Length alone tells the stop reply from a stream frame, so a stream frame of the same length
    // would be taken for it.
    if (reply.complete && reply.len == stopLength) {
      m_link->ClearError();
      cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Comm::_ExitAsyncReceive() received expected reply"));
      return;
    }
    if (callback && reply.len > 0) callback(reply, context);
    // A complete frame of another length keeps the loop going; a framing error or a reply without
    // data ends it, and the error stays in the result for the caller.
    if ((reply.result.Code() & kFramingBit) || reply.len == 0) {
      cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Comm::_ExitAsyncReceive() returned with error: %d"),
                                  static_cast<int>(reply.result.Code()));
      return;
    }
  }
}

}  // namespace arvo
