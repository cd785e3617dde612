// cArvo_CmdPacket, a command frame under construction, and cArvo_ReplyPacket, a reply frame
// reassembled byte by byte. Both live in fixed buffers; nothing is read or written beyond them.
#pragma once

#include <cstdint>

#include "localisers/QuorinArvoServer/arm/arvo_frame.h"
#include "localisers/QuorinArvoServer/arm/arvo_result.h"

namespace arvo {

struct cArvo_CmdPacket {
  DWORD count = 2;
  BYTE bytes[kCommandBytes] = {kDle, kStx};
  BYTE sum = 0;
  DWORD timeout = 0;

  // count 3: DLE STX letter, sum = letter.
  void Start(BYTE letter);
  // A payload byte, stuffed; false, nothing written, when it does not fit.
  bool AddByte(BYTE byte);
  // AddByte for each; false at the first that does not fit (those before stay).
  bool AddBytes(const BYTE* data, DWORD length);
  // A raw byte, counted in the sum but not stuffed; false when it does not fit.
  bool AddRaw(BYTE byte);
  // The checksum (stuffed) and DLE ETX; false, nothing written, when they do not fit.
  bool Finish();
  // The command letter, or '?' for a packet of two bytes or fewer.
  TCHAR Letter() const { return count > 2 ? static_cast<TCHAR>(bytes[2]) : _T('?'); }
};

struct cArvo_ReplyPacket {
  BYTE data[kReplyBytes];
  DWORD len = 0;
  bool dle = false;
  bool inPacket = false;
  bool complete = false;
  cArvo_Result result;

  void Reset();
  // Feeds one received byte: 0 when accepted, otherwise the framing code. An error leaves the
  // flags as they were.
  DWORD AddChar(BYTE byte);
  bool IsNak() const { return complete && len == 1 && data[0] == kNak; }
};

}  // namespace arvo
