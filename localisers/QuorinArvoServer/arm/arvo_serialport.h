// The arm's serial port: "COMn" through the port map, 8 data bits, no parity, one stop bit,
// DTR and RTS on, no flow control, reads of one byte that wait at most 100 ms.
#pragma once

#include "localisers/QuorinArvoServer/arm/arvo_transport.h"

namespace arvo {

class cArvo_SerialPort : public cArvo_Transport {
 public:
  ~cArvo_SerialPort() override;
  // Input and output queue sizes of 0 take the port's current sizes. Errors (0x00200001 with
  // the system error) leave the port closed.
  bool Open(unsigned port, unsigned baudRate, unsigned inQueue, unsigned outQueue,
            cArvo_Result& result);
  // Discards both buffers; gives up after 20 rounds while the arm keeps sending.
  bool Purge(cArvo_Result& result);

  bool IsSerial() const override { return true; }
  Read ReadByte(BYTE* byte, cArvo_Result& result) override;
  void Write(const cArvo_CmdPacket& packet, cArvo_Result& result) override;
  void ClearError() override;
  void Close() override;

 private:
  HANDLE m_port = INVALID_HANDLE_VALUE;
};

}  // namespace arvo
