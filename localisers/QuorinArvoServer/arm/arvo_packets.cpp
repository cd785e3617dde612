// Command frames and the reply state machine.
#include "localisers/QuorinArvoServer/arm/arvo_packets.h"

namespace arvo {

// Builds outgoing frames and takes incoming ones apart, one byte at a time. A command is made by
// Start, then the Add calls, then Finish, with sum gathering the letter and each payload byte
// once, however many bytes it takes on the wire. A reply goes through AddChar until complete is
// set, and Reset must come before the next frame.
void cArvo_CmdPacket::Start(BYTE letter) {
  bytes[0] = kDle;
  bytes[1] = kStx;
  bytes[2] = letter;
  count = 3;
  sum = letter;
}

bool cArvo_CmdPacket::AddByte(BYTE byte) {
  if (byte == kDle) {
    if (count + 2 >= kCommandBytes) return false;
    bytes[count++] = kDle;
    bytes[count++] = kDle;
  } else {
    if (count >= kCommandBytes) return false;
    bytes[count++] = byte;
  }
  sum = static_cast<BYTE>(sum + byte);
  return true;
}

bool cArvo_CmdPacket::AddBytes(const BYTE* data, DWORD length) {
  for (DWORD i = 0; i < length; ++i) {
    if (!AddByte(data[i])) return false;
  }
  return true;
}

bool cArvo_CmdPacket::AddRaw(BYTE byte) {
  if (count >= kCommandBytes) return false;
  bytes[count++] = byte;
  sum = static_cast<BYTE>(sum + byte);
  return true;
}

bool cArvo_CmdPacket::Finish() {
  // The complement brings the receiver's sum to 0xFF: for a sum of 0x41 it is 0xBE, and 0x41 +
  // 0xBE = 0xFF.
  BYTE c = static_cast<BYTE>(~sum);
  if (c == kDle) {
    if (count + 4 >= kCommandBytes) return false;
    bytes[count++] = kDle;
    bytes[count++] = kDle;
  } else {
    if (count + 3 >= kCommandBytes) return false;
    bytes[count++] = c;
  }
  bytes[count++] = kDle;
  bytes[count++] = kEtx;
  return true;
}

void cArvo_ReplyPacket::Reset() {
  len = 0;
  dle = false;
  inPacket = false;
  complete = false;
  result.Clear();
}

DWORD cArvo_ReplyPacket::AddChar(BYTE byte) {
  if (!dle) {
    if (byte == kDle) {
      dle = true;
      return 0;
    }
    if (!inPacket) return ERR_PACKET_DATA_OUTSIDE;
    if (len >= kReplyBytes) return ERR_PACKET_OVERFLOW;
    data[len++] = byte;
    return 0;
  }
  switch (byte) {
    case kStx:
      if (inPacket) return ERR_PACKET_STX;
      inPacket = true;
      dle = false;
      return 0;
    case kEtx: {
      if (!inPacket) return ERR_PACKET_ETX;
      if (len == 0) return ERR_PACKET_EMPTY;
      BYTE total = 0;
      for (DWORD i = 0; i < len; ++i) total = static_cast<BYTE>(total + data[i]);
      if (total != 0xFF) return ERR_PACKET_CHECKSUM;
      // The checksum is dropped only after it has been counted, so a one-byte reply gets here with
      // len 2 and leaves with len 1, as IsNak expects.
      --len;
      complete = true;
      dle = false;
      return 0;
    }
    case kDle:
      if (len >= kReplyBytes) return ERR_PACKET_OVERFLOW;
      data[len++] = kDle;
      dle = false;
      return 0;
    default:
      return ERR_PACKET_SPECIAL_CHAR;
  }
}

}  // namespace arvo
