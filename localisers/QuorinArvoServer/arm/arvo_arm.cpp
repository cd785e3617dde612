// The arm object.
#include "localisers/QuorinArvoServer/arm/arvo_arm.h"

#include <chrono>

#include "framework/core/tracing.h"
#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "platform/sync/wait.h"

// Runs the dialogue with the arm on top of the communication base class: it opens the link, asks
// the arm for its firmware and encoder layout, and starts and stops the position stream. Connect
// must succeed first, because it also sets the stop command that ends a stream. Streamed frames
// travel through a pool of nodes: the receive callback takes an empty node and puts back a filled
// one, and GetNextPosDataPacket takes the filled one and puts back an empty one. Each path that
// takes a node returns one, which keeps their number constant.
FLOW_CLASS(cArvo_Arm);

namespace arvo {

cArvo_Arm::cArvo_Arm(DWORD defaultTimeout)
    : m_defaultTimeout(defaultTimeout), m_pool(kPoolNodes, kPoolBytes) {
  // The pool starts with all its nodes on the empty side; without them the callback would find no
  // room for the first frame.
  for (size_t i = 0; i < kPoolNodes; ++i) m_pool.Push(nullptr, 0, false);
}

cArvo_Arm::~cArvo_Arm() { Disconnect(); }

// The packet is left open so that callers can add arguments; they must call Finish before sending
// it.
cArvo_CmdPacket cArvo_Arm::Command(BYTE letter) const {
  cArvo_CmdPacket packet;
  packet.Start(letter);
  packet.timeout = m_defaultTimeout;
  return packet;
}

cArvo_Result cArvo_Arm::Connect(const cArvo_ConnectionParameters& p) {
  FLOW_METHOD(cArvo_Arm, "Connect");
  const auto start = std::chrono::steady_clock::now();
  // Port and baud rate both zero select TCP; if either is set, the serial port is opened.
  cArvo_Result result = p.port == 0 && p.baudRate == 0
                            ? ConnectTcp()
                            : Open(p.port, p.baudRate, p.inQueue, p.outQueue);
  if (result.IsError()) {
    result.AddContext(_T("cArvo_Arm::Connect"));
    return result;
  }
  cArvo_ReplyPacket reply;
  cArvo_CmdPacket j = Command('J');
  j.Finish();
  result = SyncSendCommand(j, reply, 3);
  if (!result.IsError()) {
    // Three bytes, highest first, make one number that compares in version order: 3, 4, 5 gives
    // 0x030405.
    m_firmware = static_cast<DWORD>(reply.data[0]) << 16 | static_cast<DWORD>(reply.data[1]) << 8 |
                 reply.data[2];
    cArvo_CmdPacket a = Command('A');
    a.Finish();
    result = SyncSendCommand(a, reply, 6);
  }
  if (result.IsError()) {
    result.AddContext(_T("cArvo_Arm::Connect"));
    // The link is already open here, so it is closed again; the caller still gets the error of the
    // failed command, not the outcome of closing.
    Disconnect();
    return result;
  }
  // The mask arrives low byte first. Only the unbroken run of ones from bit 0 counts: 0x007F gives
  // 7 words, 0x005F gives 5 because bit 5 is clear.
  unsigned mask = reply.data[4] | (reply.data[5] << 8);
  m_encoderWords = 0;
  while (m_encoderWords < 16 && (mask >> m_encoderWords) & 1) ++m_encoderWords;
  cArvo_CmdPacket stop = Command('D');
  stop.Finish();
  // The length follows from the encoder words and the firmware: 7 words give 28 bytes, or 31 from
  // 0x030405 on.
  DWORD stopLength = 4 * m_encoderWords + (m_firmware >= 0x030405 ? 3 : 0);
  result = SetStopStreamModeCommand(stop, stopLength);
  if (result.IsError()) {
    result.AddContext(_T("cArvo_Arm::Connect"));
    Disconnect();
    return result;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
  cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Arm::Connect(): %u ms"), static_cast<unsigned>(ms));
  return result;
}

cArvo_Result cArvo_Arm::Disconnect() {
  FLOW_METHOD(cArvo_Arm, "Disconnect");
  const auto start = std::chrono::steady_clock::now();
  m_encoderWords = 0;
  cArvo_Result result = cArvo_Comm::Disconnect();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start).count();
  cArvo_Log::Instance().Write(LOG_ENG, _T("cArvo_Arm::Disconnect(): %u ms"), static_cast<unsigned>(ms));
  return result;
}

cArvo_Result cArvo_Arm::SyncSendCommand(const cArvo_CmdPacket& command, cArvo_ReplyPacket& reply,
                                        DWORD expectedLength) {
  FLOW_METHOD(cArvo_Arm, "SyncSendCommand");
  // The outcome is kept in the reply and also returned. A link error comes first, then a NAK, then
  // a wrong length; an expected length of 0 accepts any.
  CmdExecAndReceive(command, reply);
  if (reply.result.IsError()) return reply.result;
  if (reply.IsNak()) {
    reply.result.Add(ERR_NAK, 0, _T("in cArvo_Arm::SyncSendCommand(...), NAK received"));
  } else if (expectedLength && reply.len != expectedLength) {
    reply.result.Add(ERR_REPLY_SIZE, 0,
                     _T("in cArvo_Arm::SyncSendCommand( '%c',...), expected reply is %u, got %u"),
                     command.Letter(), expectedLength, reply.len);
  }
  return reply.result;
}

void cArvo_Arm::DiscardStaleFrames() { m_pool.ClearFilled(); }

cArvo_Result cArvo_Arm::Cmd_StartSlaveStreamMode(BYTE latchIndex) {
  FLOW_METHOD(cArvo_Arm, "Cmd_StartSlaveStreamMode");
  // Frames left from an earlier stream would otherwise be handed out as new positions.
  DiscardStaleFrames();
  cArvo_CmdPacket h = Command('H');
  h.AddByte(latchIndex);
  h.AddRaw(0x00);
  h.AddRaw(0xFF);
  h.Finish();
  cArvo_ReplyPacket reply;
  CmdExecAsyncReceive(h, reply, &cArvo_Arm::_OnPosPacketReceived73, this);
  return reply.result;
}

cArvo_Result cArvo_Arm::Cmd_StartAutoStreamMode(unsigned rate, unsigned latchNumber) {
  FLOW_METHOD(cArvo_Arm, "Cmd_StartAutoStreamMode");
  DiscardStaleFrames();
  cArvo_Result result;
  // The limits also keep the division below valid and its result within one byte: 5 Hz gives 200,
  // 120 Hz gives 8.
  if (rate < 5 || rate > 120) {
    result.Add(ERR_PARAMETER, 0, _T("Hz is %u, out of range [%u,%u]"), rate, 5u, 120u);
    return result;
  }
  BYTE latch = static_cast<BYTE>(latchNumber);
  if (latch >= 7) {
    result.Add(ERR_PARAMETER, 0, _T("nLatchNo is %u, out of range [%u,%u]"), latch, 0u, 6u);
    return result;
  }
  cArvo_CmdPacket i = Command('I');
  i.AddByte(static_cast<BYTE>(1000 / rate));
  i.AddByte(latch);
  i.Finish();
  cArvo_ReplyPacket reply;
  CmdExecAsyncReceive(i, reply, &cArvo_Arm::_OnPosPacketReceived73, this);
  return reply.result;
}

cArvo_Result cArvo_Arm::Cmd_StopStreamMode() {
  FLOW_METHOD(cArvo_Arm, "Cmd_StopStreamMode");
  cArvo_ReplyPacket reply;
  CmdStopAsyncReceive(reply);
  return reply.result;
}

bool cArvo_Arm::_OnPosPacketReceived73(cArvo_ReplyPacket& reply, void* context) {
  // The callback is passed as a plain function, so the arm comes back through the context pointer.
  auto* arm = static_cast<cArvo_Arm*>(context);
  cArvo_Log& log = cArvo_Log::Instance();
  if (reply.result.IsError()) {
    log.Dump(LOG_ERRPACKET, reply.data, reply.len, 32, _T("Error (pos) packet (%s):"),
             static_cast<const TCHAR*>(reply.result.ToText()));
    return true;
  }
  size_t size = 0;
  // An empty node is claimed before the frame is stored. If none is free the reader has fallen
  // behind, and the new frame is dropped while the queued ones stay.
  if (!arm->m_pool.Pop(false, nullptr, 0, &size)) {
    log.Write(LOG_ERR, _T("_OnPosPacketReceived73: No position data available"));
    return true;
  }
  if (reply.len + 2 > kPoolBytes) {
    log.Write(LOG_ERR | LOG_ENG | LOG_ERRPACKET,
              _T("_OnPosPacketReceived73: Data packet too long to handle: %u bytes"), reply.len);
    // The claimed node goes back empty; otherwise each oversized frame would shrink the pool by
    // one.
    arm->m_pool.Push(nullptr, 0, false);
    return true;
  }
  arm->m_pool.Push(reply.data, reply.len, true);
  log.Dump(LOG_PACKET, reply.data, reply.len, 32, _T("_OnPosPacketReceived73: %u bytes"), reply.len);
  return true;
}

bool cArvo_Arm::GetNextPosDataPacket(BYTE* buffer, size_t size, size_t* length, DWORD timeoutMs) {
  // The result of the wait is not used: Pop alone decides whether there is a frame, so a timeout
  // simply ends in false.
  WaitForSingleObject(m_pool.Event(), timeoutMs);
  size_t got = 0;
  if (!m_pool.Pop(true, buffer, size, &got)) return false;
  *length = got;
  // The node is given back before the size check, so a frame too long for the caller's buffer does
  // not cost a node. In that case length already holds the frame's real size although the call
  // returns false.
  m_pool.Push(nullptr, 0, false);
  if (got > size) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("cArvo_Arm::GetNextPosDataPacket: Data packet too long to handle: %u bytes"),
                                static_cast<unsigned>(got));
    return false;
  }
  return true;
}

}  // namespace arvo
