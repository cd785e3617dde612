// Socket options and ioctlsocket, translated between Winsock's forms and POSIX ones.
#include <sys/time.h>

#include <cstring>

#include "platform/winsock/internal.h"

namespace winsock {

using detail::Descriptor;
using detail::Fail;
using detail::FailErrno;
using detail::Succeed;

namespace {

// Translates socket options by table: the Winsock level and name select a row, which holds the
// POSIX pair and the form of the value. The form decides the conversion: a plain integer,
// milliseconds against a timeval, a linger record, or bytes passed on as they are. setsockopt
// converts before the system call and getsockopt after it, with special handling for SO_ERROR and
// SO_TYPE. ioctlsocket stands apart from the table and knows two commands.
enum class Form { kInt, kTimeout, kLinger, kBytes };

// The first pair is what the caller passes, the second what the system receives; the two
// numberings are independent, so they must not be mixed.
struct Option {
  int level;
  int name;
  int posixLevel;
  int posixName;
  Form form;
};

// An option missing here fails with WSAENOPROTOOPT in both directions. A new one needs only a row
// if one of the four forms fits its value.
constexpr Option kOptions[] = {
    {SOL_SOCKET, SO_DEBUG, posix::kSolSocket, posix::kSoDebug, Form::kInt},
    {SOL_SOCKET, SO_ACCEPTCONN, posix::kSolSocket, posix::kSoAcceptConn, Form::kInt},
    {SOL_SOCKET, SO_REUSEADDR, posix::kSolSocket, posix::kSoReuseAddr, Form::kInt},
    {SOL_SOCKET, SO_KEEPALIVE, posix::kSolSocket, posix::kSoKeepAlive, Form::kInt},
    {SOL_SOCKET, SO_DONTROUTE, posix::kSolSocket, posix::kSoDontRoute, Form::kInt},
    {SOL_SOCKET, SO_BROADCAST, posix::kSolSocket, posix::kSoBroadcast, Form::kInt},
    {SOL_SOCKET, SO_LINGER, posix::kSolSocket, posix::kSoLinger, Form::kLinger},
    {SOL_SOCKET, SO_OOBINLINE, posix::kSolSocket, posix::kSoOobInline, Form::kInt},
    {SOL_SOCKET, SO_SNDBUF, posix::kSolSocket, posix::kSoSndBuf, Form::kInt},
    {SOL_SOCKET, SO_RCVBUF, posix::kSolSocket, posix::kSoRcvBuf, Form::kInt},
    {SOL_SOCKET, SO_SNDLOWAT, posix::kSolSocket, posix::kSoSndLowat, Form::kInt},
    {SOL_SOCKET, SO_RCVLOWAT, posix::kSolSocket, posix::kSoRcvLowat, Form::kInt},
    {SOL_SOCKET, SO_SNDTIMEO, posix::kSolSocket, posix::kSoSndTimeo, Form::kTimeout},
    {SOL_SOCKET, SO_RCVTIMEO, posix::kSolSocket, posix::kSoRcvTimeo, Form::kTimeout},
    {SOL_SOCKET, SO_ERROR, posix::kSolSocket, posix::kSoError, Form::kInt},
    {SOL_SOCKET, SO_TYPE, posix::kSolSocket, posix::kSoType, Form::kInt},
    {IPPROTO_TCP, TCP_NODELAY, posix::kIpprotoTcp, posix::kTcpNoDelay, Form::kInt},
    {IPPROTO_IP, IP_TOS, posix::kIpprotoIp, posix::kIpTos, Form::kInt},
    {IPPROTO_IP, IP_TTL, posix::kIpprotoIp, posix::kIpTtl, Form::kInt},
    {IPPROTO_IP, IP_MULTICAST_IF, posix::kIpprotoIp, posix::kIpMulticastIf, Form::kBytes},
    {IPPROTO_IP, IP_MULTICAST_TTL, posix::kIpprotoIp, posix::kIpMulticastTtl, Form::kInt},
    {IPPROTO_IP, IP_MULTICAST_LOOP, posix::kIpprotoIp, posix::kIpMulticastLoop, Form::kInt},
    {IPPROTO_IP, IP_ADD_MEMBERSHIP, posix::kIpprotoIp, posix::kIpAddMembership, Form::kBytes},
    {IPPROTO_IP, IP_DROP_MEMBERSHIP, posix::kIpprotoIp, posix::kIpDropMembership, Form::kBytes},
};

// Names are numbered separately within each level, so both must match. The pointer refers to the
// constant table and is never freed.
const Option* Find(int level, int name) {
  for (const Option& option : kOptions) {
    if (option.level == level && option.name == name) return &option;
  }
  return nullptr;
}

// A little-endian integer of 1 to 4 bytes, as Winsock accepts for BOOL and int options.
int ReadInt(const char* value, int length) {
  // Starting from 0 fills the missing high bytes: the two bytes 01 02 give 0x0201, which is 513,
  // and a single FF gives 255, not -1. The length must be positive, which setsockopt checks first.
  std::uint32_t result = 0;
  std::memcpy(&result, value, static_cast<size_t>(length < 4 ? length : 4));
  return length == 1 ? static_cast<unsigned char>(result) : static_cast<int>(result);
}

// Writes no more than the caller's room and reports the bytes written: a length of 16 becomes 4,
// while a length of 1 stays 1 and receives only the low byte.
void WriteInt(int value, char* out, int* length) {
  int size = *length < 4 ? *length : 4;
  std::memcpy(out, &value, static_cast<size_t>(size));
  *length = size;
}

}  // namespace

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
  int fd = Descriptor(s);
  // Descriptor has already set the last error.
  if (fd < 0) return SOCKET_ERROR;
  const Option* option = Find(level, name);
  if (!option) return Fail(WSAENOPROTOOPT);
  if (!value || length <= 0) return Fail(WSAEFAULT);
  int result = 0;
  switch (option->form) {
    case Form::kInt: {
      int v = ReadInt(value, length);
      result = ::setsockopt(fd, option->posixLevel, option->posixName, &v, sizeof(v));
      break;
    }
    case Form::kTimeout: {
      if (length < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
      // The value is copied out because the caller's pointer need not be aligned for a DWORD. 1500
      // ms becomes 1 second and 500000 microseconds; 0 becomes a zero timeval, which means no time
      // limit on both sides.
      DWORD ms = 0;
      std::memcpy(&ms, value, sizeof(ms));
      ::timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
      result = ::setsockopt(fd, option->posixLevel, option->posixName, &tv, sizeof(tv));
      break;
    }
    case Form::kLinger: {
      if (length < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
      // Winsock's record has 16-bit fields and the system's has ints, so the bytes cannot be
      // passed straight through.
      linger l;
      std::memcpy(&l, value, sizeof(l));
      ::linger native{l.l_onoff ? 1 : 0, l.l_linger};
      result = ::setsockopt(fd, option->posixLevel, option->posixName, &native, sizeof(native));
      break;
    }
    // The system reads these bytes directly, so this form suits only values laid out alike on both
    // sides.
    case Form::kBytes:
      result = ::setsockopt(fd, option->posixLevel, option->posixName, value,
                            static_cast<socklen_t>(length));
      break;
  }
  // Nothing runs between the system call and this test, so errno still belongs to it.
  if (result < 0) return FailErrno();
  return Succeed(0);
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  const Option* option = Find(level, name);
  if (!option) return Fail(WSAENOPROTOOPT);
  if (!value || !length || *length <= 0) return Fail(WSAEFAULT);
  // Handled before the forms because the value is an error number that needs translating, and
  // because it may come from our own state and not from the system.
  if (level == SOL_SOCKET && name == SO_ERROR) {
    detail::SocketState state = detail::StateOf(fd);
    int error = state.pendingError;
    if (error) {
      // The state is a copy, so the cleared error must be written back; the next query then asks
      // the system.
      state.pendingError = 0;
      detail::UpdateState(fd, state);
    } else {
      socklen_t size = sizeof(error);
      if (::getsockopt(fd, option->posixLevel, option->posixName, &error, &size) < 0) {
        return FailErrno();
      }
    }
    // 0 stays 0, and ECONNREFUSED, for example, arrives as WSAECONNREFUSED.
    WriteInt(WSAErrorFromErrno(error), value, length);
    return Succeed(0);
  }
  switch (option->form) {
    case Form::kInt: {
      int v = 0;
      socklen_t size = sizeof(v);
      if (::getsockopt(fd, option->posixLevel, option->posixName, &v, &size) < 0) return FailErrno();
      if (level == SOL_SOCKET && name == SO_TYPE) {
        // The caller compares with Winsock's constants. Whatever is neither stream nor datagram is
        // reported as raw.
        v = v == ::SOCK_STREAM ? SOCK_STREAM : v == ::SOCK_DGRAM ? SOCK_DGRAM : SOCK_RAW;
      }
      WriteInt(v, value, length);
      break;
    }
    case Form::kTimeout: {
      if (*length < static_cast<int>(sizeof(DWORD))) return Fail(WSAEFAULT);
      ::timeval tv{};
      socklen_t size = sizeof(tv);
      if (::getsockopt(fd, option->posixLevel, option->posixName, &tv, &size) < 0) return FailErrno();
      // Parts of a millisecond are cut off: 1 second and 500900 microseconds give 1500.
      DWORD ms = static_cast<DWORD>(tv.tv_sec * 1000 + tv.tv_usec / 1000);
      std::memcpy(value, &ms, sizeof(ms));
      *length = sizeof(ms);
      break;
    }
    case Form::kLinger: {
      if (*length < static_cast<int>(sizeof(linger))) return Fail(WSAEFAULT);
      ::linger native{};
      socklen_t size = sizeof(native);
      if (::getsockopt(fd, option->posixLevel, option->posixName, &native, &size) < 0) {
        return FailErrno();
      }
      // The on/off field is reduced to 0 or 1, and both fields are narrowed to Winsock's 16 bits.
      linger l{static_cast<u_short>(native.l_onoff ? 1 : 0), static_cast<u_short>(native.l_linger)};
      std::memcpy(value, &l, sizeof(l));
      *length = sizeof(l);
      break;
    }
    case Form::kBytes: {
      // Goes in as the caller's room and comes back as the size the system filled in.
      socklen_t size = static_cast<socklen_t>(*length);
      if (::getsockopt(fd, option->posixLevel, option->posixName, value, &size) < 0) {
        return FailErrno();
      }
      *length = static_cast<int>(size);
      break;
    }
  }
  return Succeed(0);
}

int ioctlsocket(SOCKET s, LONG command, u_long* argument) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  if (!argument) return Fail(WSAEFAULT);
  if (command == FIONBIO) {
    // The current flags are read first so that only O_NONBLOCK changes and the other status flags
    // survive.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0) return FailErrno();
    flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    if (::fcntl(fd, F_SETFL, flags) < 0) return FailErrno();
    return Succeed(0);
  }
  if (command == FIONREAD) {
    // The system call stores an int, so it gets one of its own, and the caller's u_long is
    // assigned only after success.
    int available = 0;
    if (::ioctl(fd, posix::kFionRead, &available) < 0) return FailErrno();
    *argument = static_cast<u_long>(available);
    return Succeed(0);
  }
  // Any other command is refused without touching the socket or the argument.
  return Fail(WSAEINVAL);
}

}  // namespace winsock
