// Serial (COM) ports over termios, in Win32's shape.
//
// A port is opened by its "COMn" name ("COM3" or "\\.\COM3"), which the port map (port_map.h)
// in the emulated registry turns into a device path; a name without an entry is
// ERROR_FILE_NOT_FOUND. Opening is exclusive, as on Windows: a port open in this process gives
// ERROR_ACCESS_DENIED, and other processes are kept out with TIOCEXCL. OpenCommPort,
// ReadCommPort and WriteCommPort stand for CreateFile, ReadFile and WriteFile on a port; the
// handle is closed with CloseHandle. I/O is synchronous (no overlapped I/O).
//
// Reads follow COMMTIMEOUTS as Windows does: ReadIntervalTimeout MAXDWORD with both total
// values 0 returns at once with what is there; MAXDWORD with a multiplier of MAXDWORD and a
// constant C returns what is there, or waits up to C ms for the first byte; otherwise the total
// time-out is multiplier x bytes + constant (0 for both: none) and the interval time-out ends a
// read that has bytes when the line stays silent that long. A read that times out succeeds with
// fewer bytes. Writes give up after the write total time-out and report what went out. Waits
// block in poll.
//
// A pseudo-terminal has no modem lines: DTR and RTS changes are accepted and do nothing there.
#pragma once

#include "platform/sync/handle.h"
#include "platform/types/winerror.h"
#include "platform/types/wintypes.h"

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
using LPDCB = DCB*;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMMPROP {
  WORD wPacketLength;
  WORD wPacketVersion;
  DWORD dwServiceMask;
  DWORD dwReserved1;
  DWORD dwMaxTxQueue;
  DWORD dwMaxRxQueue;
  DWORD dwMaxBaud;
  DWORD dwProvSubType;
  DWORD dwProvCapabilities;
  DWORD dwSettableParams;
  DWORD dwSettableBaud;
  WORD wSettableData;
  WORD wSettableStopParity;
  DWORD dwCurrentTxQueue;
  DWORD dwCurrentRxQueue;
  DWORD dwProvSpec1;
  DWORD dwProvSpec2;
  WCHAR wcProvChar[1];
};
using LPCOMMPROP = COMMPROP*;

constexpr DWORD SP_SERIALCOMM = 0x1;
constexpr DWORD PST_RS232 = 0x1;
constexpr DWORD BAUD_USER = 0x10000000;

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

// PurgeComm.
constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;
// EscapeCommFunction.
constexpr DWORD SETXOFF = 1;
constexpr DWORD SETXON = 2;
constexpr DWORD SETRTS = 3;
constexpr DWORD CLRRTS = 4;
constexpr DWORD SETDTR = 5;
constexpr DWORD CLRDTR = 6;
constexpr DWORD SETBREAK = 8;
constexpr DWORD CLRBREAK = 9;
// SetCommMask.
constexpr DWORD EV_RXCHAR = 0x0001;
constexpr DWORD EV_RXFLAG = 0x0002;
constexpr DWORD EV_TXEMPTY = 0x0004;
constexpr DWORD EV_CTS = 0x0008;
constexpr DWORD EV_DSR = 0x0010;
constexpr DWORD EV_RLSD = 0x0020;
constexpr DWORD EV_BREAK = 0x0040;
constexpr DWORD EV_ERR = 0x0080;
constexpr DWORD EV_RING = 0x0100;

// A port handle, or INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND (no such port),
// ERROR_ACCESS_DENIED (open already) or the error of the device.
HANDLE OpenCommPortW(const char16_t* name);
HANDLE OpenCommPortA(const char* name);
inline HANDLE OpenCommPort(const char16_t* name) { return OpenCommPortW(name); }
inline HANDLE OpenCommPort(const char* name) { return OpenCommPortA(name); }

BOOL ReadCommPort(HANDLE port, LPVOID buffer, DWORD toRead, LPDWORD read);
BOOL WriteCommPort(HANDLE port, LPCVOID buffer, DWORD toWrite, LPDWORD written);

// Rates from 50 to 4000000 baud that termios has; others give ERROR_INVALID_PARAMETER.
BOOL GetCommState(HANDLE port, LPDCB dcb);
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
// The queue sizes are those given to SetupComm (4096 each before), which the line discipline
// does not change.
BOOL GetCommProperties(HANDLE port, LPCOMMPROP properties);
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
BOOL PurgeComm(HANDLE port, DWORD flags);
// Line errors are not reported (always 0); the status gives the bytes waiting in each queue.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
