// Line settings, time-outs, queues and modem lines of COM ports, over termios.
#include <sys/ioctl.h>
#include <termios.h>

#include <cerrno>

#include "platform/serial/comm_port.h"
#include "platform/time/last_error.h"

using platform::serial::CommPort;
using platform::serial::PortOf;

namespace {

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Must directly follow the failed call, before anything else can change errno.
BOOL FailErrno() { return Fail(platform::Win32ErrorFromErrno(errno)); }

// Success clears the last error as well, so an older error does not linger.
BOOL Succeed() {
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Pairs a numeric baud rate with its termios constant, whose value need not be the rate itself.
struct Rate {
  DWORD baud;
  speed_t speed;
};

constexpr Rate kRates[] = {
    {50, B50},         {75, B75},         {110, B110},       {134, B134},
    {150, B150},       {200, B200},       {300, B300},       {600, B600},
    {1200, B1200},     {1800, B1800},     {2400, B2400},     {4800, B4800},
    {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
    {115200, B115200}, {230400, B230400}, {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
};

// Exact matches only: a rate between two entries is refused, not rounded, and speed is then left
// unset.
bool SpeedOf(DWORD baud, speed_t* speed) {
  for (const Rate& rate : kRates) {
    if (rate.baud == baud) {
      *speed = rate.speed;
      return true;
    }
  }
  return false;
}

// Gives 0 for a speed outside the table. SetCommState refuses that value, so such a DCB needs a
// rate filled in before it is passed back.
DWORD BaudOf(speed_t speed) {
  for (const Rate& rate : kRates) {
    if (rate.speed == speed) return rate.baud;
  }
  return 0;
}

}  // namespace

BOOL GetCommState(HANDLE handle, LPDCB dcb) {
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  termios tio{};
  if (::tcgetattr(port->fd(), &tio) != 0) return FailErrno();
  std::lock_guard guard(port->lock);
  // Starts from the stored DCB so that fields with no termios counterpart keep what was last set.
  // The fields below are then overwritten from the live line, which may have been changed by other
  // means.
  DCB result = port->dcb;
  result.DCBlength = sizeof(DCB);
  result.BaudRate = BaudOf(::cfgetospeed(&tio));
  result.fBinary = 1;
  result.fParity = (tio.c_iflag & INPCK) ? 1 : 0;
  bool handshake = (tio.c_cflag & CRTSCTS) != 0;
  result.fOutxCtsFlow = handshake;
  // termios has one flag for hardware handshake. If it is off while the stored DCB still says
  // handshake, the stored value is outdated and plain enable is reported instead.
  if (handshake) result.fRtsControl = RTS_CONTROL_HANDSHAKE;
  else if (result.fRtsControl == RTS_CONTROL_HANDSHAKE) result.fRtsControl = RTS_CONTROL_ENABLE;
  result.fOutX = (tio.c_iflag & IXON) ? 1 : 0;
  result.fInX = (tio.c_iflag & IXOFF) ? 1 : 0;
  switch (tio.c_cflag & CSIZE) {
    case CS5: result.ByteSize = 5; break;
    case CS6: result.ByteSize = 6; break;
    case CS7: result.ByteSize = 7; break;
    default: result.ByteSize = 8; break;
  }
  // PARODD picks between two pairs: mark or space when CMSPAR is set, odd or even when it is not.
  // PARENB with CMSPAR and without PARODD therefore reads as space parity.
  if (!(tio.c_cflag & PARENB)) result.Parity = NOPARITY;
  else if (tio.c_cflag & CMSPAR) result.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else result.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  result.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  result.XonChar = static_cast<char>(tio.c_cc[VSTART]);
  result.XoffChar = static_cast<char>(tio.c_cc[VSTOP]);
  *dcb = result;
  return Succeed();
}

BOOL SetCommState(HANDLE handle, LPDCB dcb) {
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  speed_t speed;
  // The DCB is checked before the port is touched, so a refused one changes nothing. The size
  // range also keeps the kSizes index below within 0 to 3.
  if (!SpeedOf(dcb->BaudRate, &speed) || dcb->ByteSize < 5 || dcb->ByteSize > 8 ||
      dcb->Parity > SPACEPARITY || dcb->StopBits > TWOSTOPBITS ||
      (dcb->StopBits == ONE5STOPBITS && dcb->ByteSize != 5) ||
      (dcb->StopBits == TWOSTOPBITS && dcb->ByteSize == 5)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  termios tio{};
  // Starting from the current settings preserves the flags and control characters that are not set
  // below.
  if (::tcgetattr(port->fd(), &tio) != 0) return FailErrno();
  ::cfmakeraw(&tio);
  // CLOCAL ignores the carrier line, so a device that does not raise it can still be used; CREAD
  // turns the receiver on.
  tio.c_cflag |= CLOCAL | CREAD;
  // cfmakeraw has chosen 8 bits, and old settings may remain. The fields are cleared first because
  // the size and parity bits are only ORed in afterwards.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
  // A ByteSize of 7 gives index 2, which is CS7.
  tio.c_cflag |= kSizes[dcb->ByteSize - 5];
  // Mark parity ends up with PARENB, PARODD and CMSPAR, space with PARENB and CMSPAR, odd with
  // PARENB and PARODD, and even with PARENB alone.
  if (dcb->Parity != NOPARITY) tio.c_cflag |= PARENB;
  if (dcb->Parity == ODDPARITY || dcb->Parity == MARKPARITY) tio.c_cflag |= PARODD;
  if (dcb->Parity == MARKPARITY || dcb->Parity == SPACEPARITY) tio.c_cflag |= CMSPAR;
  if (dcb->StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
  // The flag covers both directions, so asking for CTS flow control alone also turns on the RTS
  // handshake, and GetCommState then reports both.
  if (dcb->fOutxCtsFlow || dcb->fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
  tio.c_iflag &= ~(INPCK | IXON | IXOFF);
  if (dcb->fParity) tio.c_iflag |= INPCK;
  if (dcb->fOutX) tio.c_iflag |= IXON;
  if (dcb->fInX) tio.c_iflag |= IXOFF;
  tio.c_cc[VSTART] = static_cast<cc_t>(dcb->XonChar);
  tio.c_cc[VSTOP] = static_cast<cc_t>(dcb->XoffChar);
  tio.c_cc[VMIN] = 1;  // with 0, a read of an idle line would answer 0 rather than EAGAIN
  // No timer in the terminal driver; ReadCommPort does all the timing with poll.
  tio.c_cc[VTIME] = 0;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  // TCSANOW applies the settings at once, without waiting for queued output to be sent.
  if (::tcsetattr(port->fd(), TCSANOW, &tio) != 0) return FailErrno();
  std::lock_guard guard(port->lock);
  // Stored only after the line took the settings, so a failed call leaves the previous DCB in
  // place.
  port->dcb = *dcb;
  port->dcb.DCBlength = sizeof(DCB);
  return Succeed();
}

BOOL GetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  std::lock_guard guard(port->lock);
  *timeouts = port->timeouts;
  return Succeed();
}

BOOL SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  std::lock_guard guard(port->lock);
  // Takes effect with the next read or write, since each copies the time-outs when it starts.
  // Values are not checked here; ReadCommPort interprets the special MAXDWORD combinations.
  port->timeouts = *timeouts;
  return Succeed();
}

BOOL GetCommProperties(HANDLE handle, LPCOMMPROP properties) {
  if (!properties) return Fail(ERROR_INVALID_PARAMETER);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  // Held because the queue sizes below are read as a pair and SetupComm may be changing them.
  std::lock_guard guard(port->lock);
  *properties = COMMPROP{};
  properties->wPacketLength = sizeof(COMMPROP);
  properties->wPacketVersion = 2;
  properties->dwServiceMask = SP_SERIALCOMM;
  properties->dwMaxBaud = BAUD_USER;
  properties->dwProvSubType = PST_RS232;
  properties->dwCurrentTxQueue = port->outQueue;
  properties->dwCurrentRxQueue = port->inQueue;
  return Succeed();
}

BOOL SetupComm(HANDLE handle, DWORD inQueue, DWORD outQueue) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  std::lock_guard guard(port->lock);
  // The sizes are only recorded, for GetCommProperties to report; no driver buffer is resized
  // here.
  port->inQueue = inQueue;
  port->outQueue = outQueue;
  return Succeed();
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  std::lock_guard guard(port->lock);
  // The mask is kept for GetCommMask and does not affect reads or writes.
  port->eventMask = mask;
  return Succeed();
}

BOOL GetCommMask(HANDLE handle, LPDWORD mask) {
  if (!mask) return Fail(ERROR_INVALID_PARAMETER);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  std::lock_guard guard(port->lock);
  *mask = port->eventMask;
  return Succeed();
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  // Unknown bits are refused before anything is flushed. The two abort flags are accepted, but
  // alone they change nothing.
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  // Reads and writes are synchronous: there is nothing pending to abort.
  bool rx = flags & PURGE_RXCLEAR;
  bool tx = flags & PURGE_TXCLEAR;
  // Clearing both directions takes a single tcflush, and with neither clear flag the call is
  // skipped and succeeds.
  if ((rx || tx) && ::tcflush(port->fd(), rx && tx ? TCIOFLUSH : rx ? TCIFLUSH : TCOFLUSH) != 0) {
    return FailErrno();
  }
  return Succeed();
}

BOOL ClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT status) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  // No line errors are collected, so the caller gets 0 whenever the handle is valid.
  if (errors) *errors = 0;
  if (status) {
    *status = COMSTAT{};
    int in = 0, out = 0;
    // TIOCINQ counts received bytes not yet read, TIOCOUTQ written bytes not yet sent. If either
    // request fails, status stays zeroed.
    if (::ioctl(port->fd(), TIOCINQ, &in) != 0 || ::ioctl(port->fd(), TIOCOUTQ, &out) != 0) {
      return FailErrno();
    }
    status->cbInQue = static_cast<DWORD>(in);
    status->cbOutQue = static_cast<DWORD>(out);
  }
  return Succeed();
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
  auto port = PortOf(handle);
  if (!port) return FALSE;
  int fd = port->fd();
  int result = 0;
  // The request needs an address, so bits is passed by value and its local copy is used. TIOCMBIS
  // and TIOCMBIC set or clear just the given bits, so changing DTR leaves RTS as it was.
  auto modem = [fd](unsigned long request, int bits) {
    int r = ::ioctl(fd, request, &bits);
    // A pseudo-terminal has no modem lines.
    return (r != 0 && (errno == ENOTTY || errno == EINVAL)) ? 0 : r;
  };
  switch (function) {
    case SETDTR: result = modem(TIOCMBIS, TIOCM_DTR); break;
    case CLRDTR: result = modem(TIOCMBIC, TIOCM_DTR); break;
    case SETRTS: result = modem(TIOCMBIS, TIOCM_RTS); break;
    case CLRRTS: result = modem(TIOCMBIC, TIOCM_RTS); break;
    // Suspends this side's output as if an XOFF had arrived; SETXON resumes it. No character is
    // sent to the other end.
    case SETXOFF: result = ::tcflow(fd, TCOOFF); break;
    case SETXON: result = ::tcflow(fd, TCOON); break;
    // The break condition lasts until CLRBREAK ends it.
    case SETBREAK: result = ::ioctl(fd, TIOCSBRK); break;
    case CLRBREAK: result = ::ioctl(fd, TIOCCBRK); break;
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
  if (result != 0) return FailErrno();
  return Succeed();
}
