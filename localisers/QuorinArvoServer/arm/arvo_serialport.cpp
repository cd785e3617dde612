// The serial transport.
#include "localisers/QuorinArvoServer/arm/arvo_serialport.h"

#include "platform/serial/serial.h"
#include "platform/time/clock.h"
#include "platform/time/last_error.h"

namespace arvo {
namespace {

// Drives a COM port for the link: Open configures it, ReadByte fetches single bytes and Write
// sends a whole frame. These share the handle m_port, where INVALID_HANDLE_VALUE means closed.
// ReadByte and Write do not test it, so Open must have succeeded first. Failures are stacked in
// the caller's result, except in ClearError and Close, which report nothing.
constexpr int kPurgeRounds = 20;  // 10 ms apart: a port that never falls quiet is left as is
constexpr DWORD kReadMs = 100;   // a read waits this long for a byte

}  // namespace

cArvo_SerialPort::~cArvo_SerialPort() { Close(); }

bool cArvo_SerialPort::Open(unsigned port, unsigned baudRate, unsigned inQueue,
                            unsigned outQueue, cArvo_Result& result) {
  MString text;
  // Gives \\.\COM12 for port 12; Win32 needs this device prefix for port numbers above 9.
  text.Format(_T("\\\\.\\COM%u"), port);
  m_port = OpenCommPort(static_cast<const TCHAR*>(text));
  auto fail = [&](const TCHAR* what) {
    // GetLastError is read before Close, whose own system calls could replace the error.
    result.Add(ERR_COMM_OPEN, GetLastError(), _T("in cArvo_Comm::Open(), %s failed, COM%u"), what,
               port);
    Close();
    return false;
  };
  if (m_port == INVALID_HANDLE_VALUE) {
    result.Add(ERR_COMM_OPEN, GetLastError(),
               _T("in cArvo_Comm::Open(), ::CreateFile(...) failed, COM%u, uBaudRate=%u, ")
               _T("uInQueueSize=%u, uOutQueueSize=%u"),
               port, baudRate, inQueue, outQueue);
    return false;
  }
  if (!Purge(result)) {
    Close();
    return false;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof(dcb);
  // Reading the current state first keeps the driver's values in the fields not set below.
  if (!GetCommState(m_port, &dcb)) return fail(_T("::GetCommState()"));
  dcb.fBinary = 1;
  dcb.fParity = 1;
  dcb.fOutxCtsFlow = 0;
  dcb.fOutxDsrFlow = 0;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fOutX = 0;
  dcb.fInX = 0;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  dcb.XonLim = 100;
  dcb.XoffLim = 100;
  dcb.BaudRate = baudRate;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.XonChar = 0x11;
  dcb.XoffChar = 0x13;
  if (!SetCommState(m_port, &dcb)) return fail(_T("::SetCommState()"));
  COMMPROP properties{};
  if (!GetCommProperties(m_port, &properties)) return fail(_T("::GetCommProperties(...)"));
  DWORD in = inQueue ? inQueue : properties.dwCurrentRxQueue;
  DWORD out = outQueue ? outQueue : properties.dwCurrentTxQueue;
  // A current size of 0 means the driver does not tell it, and 0 is then passed on even if the
  // caller asked for a size. With a current size of 4096, a request of 0 becomes 4096 and one of
  // 1024 stays 1024.
  if (properties.dwCurrentRxQueue == 0) in = 0;
  if (properties.dwCurrentTxQueue == 0) out = 0;
  if (!SetCommMask(m_port, EV_RXCHAR)) return fail(_T("::SetCommMask(...)"));
  if (!SetupComm(m_port, in, out)) return fail(_T("::SetupComm(...)"));
  // The two MAXDWORD values with a constant make a read return at once when a byte is waiting and
  // otherwise wait up to kReadMs for one. A write gets 19200 / baudRate + 1 ms per byte: 3 ms at
  // 9600 baud, 1 ms at 115200. baudRate is a divisor and must not be 0.
  COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, kReadMs, 19200 / baudRate + 1, 0};
  if (!SetCommTimeouts(m_port, &timeouts)) return fail(_T("::SetCommTimeouts(...)"));
  // Drops what came in while the port was being set up.
  if (!Purge(result)) {
    Close();
    return false;
  }
  if (!EscapeCommFunction(m_port, SETDTR)) return fail(_T("::EscapeCommFunction(...)"));
  return true;
}

bool cArvo_SerialPort::Purge(cArvo_Result& result) {
  for (int round = 0; round < kPurgeRounds; ++round) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!ClearCommError(m_port, &errors, &status)) {
      result.Add(ERR_COMM_PURGE, GetLastError(),
                 _T("in cArvo_Comm::Purge(), ::ClearCommError(...) failed"));
      return false;
    }
    if (!PurgeComm(m_port, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
      result.Add(ERR_COMM_PURGE, GetLastError(), _T("in cArvo_Comm::Purge(), ::PurgeComm(...) failed"));
      return false;
    }
    // cbInQue was taken before the purge, so success here means that nothing had arrived since the
    // round before; otherwise the next round looks again after 10 ms.
    if (status.cbInQue == 0) return true;
    Sleep(10);
  }
  return true;
}

cArvo_Transport::Read cArvo_SerialPort::ReadByte(BYTE* byte, cArvo_Result& result) {
  DWORD read = 0;
  if (!ReadCommPort(m_port, byte, 1, &read)) {
    result.Add(ERR_COMM_READ, GetLastError(), _T("in cArvo_Comm::ReceiveReply(...), ::ReadFile failed"));
    // A broken port fails at once: take the read's time, so that it is not polled in a loop.
    Sleep(kReadMs);
    return Read::kFailed;
  }
  return read == 1 ? Read::kByte : Read::kNone;
}

void cArvo_SerialPort::Write(const cArvo_CmdPacket& packet, cArvo_Result& result) {
  DWORD written = 0;
  if (!WriteCommPort(m_port, packet.bytes, packet.count, &written)) {
    result.Add(ERR_COMM_WRITE, GetLastError(), _T("in cArvo_Comm::WriteCommand('%c'), ::WriteFile(...) failed"),
               packet.Letter());
  } else if (written != packet.count) {
    // A write that runs out of time still succeeds but with a short count, so there is no system
    // error to record.
    result.Add(ERR_COMM_WRITE_TIMEOUT, 0,
               _T("in cArvo_Comm::WriteCommand('%c'), dwNumBytesWritten != dwNumBytesToWrite"),
               packet.Letter());
  }
}

void cArvo_SerialPort::ClearError() {
  DWORD errors = 0;
  ClearCommError(m_port, &errors, nullptr);
}

void cArvo_SerialPort::Close() {
  // Makes a second Close harmless, as when the destructor runs after a failed Open.
  if (m_port == INVALID_HANDLE_VALUE) return;
  SetCommMask(m_port, 0);
  EscapeCommFunction(m_port, CLRDTR);
  CloseHandle(m_port);
  m_port = INVALID_HANDLE_VALUE;
}

}  // namespace arvo
