// cArvo_Arm: the arm object. It opens the link, identifies the arm's encoders and firmware,
// runs synchronous exchanges with NAK and length checks, and runs the two stream modes, whose
// frames wait in a pool of 512 buffers for the arm library.
#pragma once

#include "localisers/QuorinArvoServer/arm/arvo_comm.h"
#include "localisers/QuorinArvoServer/arm/arvo_packetqueue.h"

namespace arvo {

struct cArvo_ConnectionParameters {
  unsigned port = 0;  // 0 with baud rate 0: TCP
  unsigned baudRate = 0;
  unsigned inQueue = 0;
  unsigned outQueue = 0;
};

class cArvo_Arm : public cArvo_Comm {
 public:
  static constexpr size_t kPoolNodes = 512;
  static constexpr size_t kPoolBytes = 1024;

  explicit cArvo_Arm(DWORD defaultTimeout = 2000);
  ~cArvo_Arm() override;

  void SetDefaultTimeout(DWORD ms) { m_defaultTimeout = ms; }
  DWORD DefaultTimeout() const { return m_defaultTimeout; }
  // A command packet for letter with the default time-out.
  cArvo_CmdPacket Command(BYTE letter) const;

  cArvo_Result Connect(const cArvo_ConnectionParameters& parameters);
  cArvo_Result Disconnect();
  cArvo_Result SyncSendCommand(const cArvo_CmdPacket& command, cArvo_ReplyPacket& reply,
                               DWORD expectedLength);
  cArvo_Result Cmd_StartSlaveStreamMode(BYTE latchIndex);
  cArvo_Result Cmd_StartAutoStreamMode(unsigned rate, unsigned latchNumber);
  cArvo_Result Cmd_StopStreamMode();
  // The oldest stream frame that arrives within the time-out; false for none, or one longer
  // than size (dropped).
  bool GetNextPosDataPacket(BYTE* buffer, size_t size, size_t* length, DWORD timeoutMs);

  DWORD EncoderWords() const { return m_encoderWords; }
  DWORD FirmwareVersion() const { return m_firmware; }  // major << 16 | minor << 8 | build
  size_t PendingFrames() const { return m_pool.FilledCount(); }

  static bool _OnPosPacketReceived73(cArvo_ReplyPacket& reply, void* arm);

 private:
  void DiscardStaleFrames();

  DWORD m_defaultTimeout;
  DWORD m_encoderWords = 0;
  DWORD m_firmware = 0;
  cArvo_PacketQueue m_pool;
};

}  // namespace arvo
