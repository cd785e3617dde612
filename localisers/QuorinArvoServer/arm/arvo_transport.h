// The byte link under the communication thread: a serial port or a TCP connection. Only the
// communication thread uses one.
#pragma once

#include "localisers/QuorinArvoServer/arm/arvo_packets.h"

namespace arvo {

class cArvo_Transport {
 public:
  enum class Read { kByte, kNone, kFailed };
  virtual ~cArvo_Transport() = default;
  virtual bool IsSerial() const = 0;
  // One byte. Serial: kNone when none came within 100 ms. TCP: kFailed (code 31) when none
  // came within 1000 ms. Failures are entered in result.
  virtual Read ReadByte(BYTE* byte, cArvo_Result& result) = 0;
  // The whole frame; failures are entered in result.
  virtual void Write(const cArvo_CmdPacket& packet, cArvo_Result& result) = 0;
  // Serial: clears the port's error state.
  virtual void ClearError() {}
  virtual void Close() = 0;
};

}  // namespace arvo
