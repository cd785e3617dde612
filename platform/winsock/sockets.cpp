// Socket calls: creation, connection, transfer and closing.
#include <climits>

#include "platform/winsock/internal.h"

namespace winsock {

using detail::Descriptor;
using detail::Fail;
using detail::FailErrno;
using detail::Succeed;

namespace {

// Carries Winsock socket calls over to the system's, with one pattern throughout: Descriptor
// checks the handle, arguments and addresses are translated, the system call runs, and Succeed or
// one of the Fail functions produces the result. Facts the kernel does not report later, such as a
// pending connect or our own shutdown, go into the per-socket state, where select and the send
// path look them up. That state starts with Track when a descriptor is created and ends with
// Forget before it is closed. Functions returning a SOCKET use the comma operator to record the
// error and still return INVALID_SOCKET.
int ToPosixType(int type) {
  switch (type) {
    case SOCK_STREAM: return ::SOCK_STREAM;
    case SOCK_DGRAM: return ::SOCK_DGRAM;
    case SOCK_RAW: return ::SOCK_RAW;
    default: return -1;
  }
}

// Winsock's flags of send and receive calls to POSIX ones; -1 for one it does not know.
int ToPosixFlags(int flags) {
  // Set from the start so that a broken connection makes send fail with EPIPE rather than kill the
  // process with SIGPIPE; recvfrom takes the bit out again.
  int result = posix::kMsgNoSignal;
  if (flags & MSG_OOB) result |= posix::kMsgOob;
  if (flags & MSG_PEEK) result |= posix::kMsgPeek;
  if (flags & MSG_DONTROUTE) result |= posix::kMsgDontRoute;
  if (flags & MSG_WAITALL) result |= posix::kMsgWaitAll;
  // One unknown bit refuses the whole call: 0x4000 gives -1, which the callers report as
  // WSAEOPNOTSUPP.
  if (flags & ~(MSG_OOB | MSG_PEEK | MSG_DONTROUTE | MSG_WAITALL)) return -1;
  return result;
}

// A failed fcntl counts as blocking.
bool IsNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

// Waits until a blocking connect that a signal interrupted has finished.
int FinishInterruptedConnect(int fd) {
  ::pollfd entry{fd, POLLOUT, 0};
  // The kernel carries an interrupted connect on by itself, and a second connect call would report
  // EALREADY. So this waits for writability and then reads the outcome from SO_ERROR.
  while (::poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return FailErrno();
  }
  int error = 0;
  socklen_t size = sizeof(error);
  if (::getsockopt(fd, posix::kSolSocket, posix::kSoError, &error, &size) < 0) return FailErrno();
  if (error) return Fail(WSAErrorFromErrno(error));
  return Succeed(0);
}

// A blocking socket whose SO_RCVTIMEO or SO_SNDTIMEO ran out: WSAETIMEDOUT, as Winsock says.
int FailTransfer(int fd) {
  // The kernel reports EAGAIN both for an expired time-out and for a non-blocking socket with
  // nothing to do; the socket's mode tells them apart. The non-blocking case goes on to FailErrno
  // as WSAEWOULDBLOCK.
  if (errno == EAGAIN && !IsNonBlocking(fd)) return Fail(WSAETIMEDOUT);
  return FailErrno();
}

// Send failures: a broken pipe after our own shutdown is WSAESHUTDOWN.
int FailSend(int fd) {
  // EPIPE alone does not say which side ended the connection; without the recorded shutdown it is
  // translated to WSAECONNRESET.
  if (errno == EPIPE && detail::StateOf(fd).sendShut) return Fail(WSAESHUTDOWN);
  return FailTransfer(fd);
}

}  // namespace

SOCKET socket(int family, int type, int protocol) {
  if (!detail::RequireStartup()) return INVALID_SOCKET;
  int posixFamily = detail::ToPosixFamily(family);
  int posixType = ToPosixType(type);
  // AF_UNSPEC has a translation, for other callers, but no socket can be made of it. The family is
  // checked before the type, so if both are wrong the family's error is reported.
  if (posixFamily < 0 || family == AF_UNSPEC) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (posixType < 0) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;
  int fd = ::socket(posixFamily, posixType | SOCK_CLOEXEC, protocol);
  if (fd < 0) return FailErrno(), INVALID_SOCKET;
  // Descriptor numbers are reused, so a new socket must start with a fresh state.
  detail::Track(fd);
  return Succeed(static_cast<SOCKET>(fd));
}

int closesocket(SOCKET s) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  // Both steps come before close: once closed, the number may go to a new socket on another
  // thread, and a late Forget would erase that socket's state.
  detail::EndSelection(fd);
  detail::Forget(fd);
  // Linux closes the descriptor even when close reports EINTR; it must not be retried.
  if (::close(fd) < 0 && errno != EINTR) return FailErrno();
  return Succeed(0);
}

int bind(SOCKET s, const sockaddr* address, int length) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  ::sockaddr_storage native;
  socklen_t nativeLength = 0;
  // The address is checked before the kernel sees the descriptor, so a short record gives
  // WSAEFAULT even on a descriptor that is not open.
  if (!detail::ToPosix(address, length, &native, &nativeLength)) return SOCKET_ERROR;
  if (::bind(fd, reinterpret_cast<::sockaddr*>(&native), nativeLength) < 0) return FailErrno();
  return Succeed(0);
}

int listen(SOCKET s, int backlog) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  // Winsock's SOMAXCONN asks for the largest queue there is, so it and larger requests become the
  // system's own maximum.
  if (backlog == SOMAXCONN || backlog > posix::kSomaxconn) backlog = posix::kSomaxconn;
  if (::listen(fd, backlog) < 0) return FailErrno();
  return Succeed(0);
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
  int fd = Descriptor(s);
  if (fd < 0) return INVALID_SOCKET;
  if (address && !length) return Fail(WSAEFAULT), INVALID_SOCKET;
  ::sockaddr_storage peer;
  socklen_t peerLength = sizeof(peer);
  // Linux does not pass the listener's non-blocking mode on to accepted sockets, but Winsock does,
  // so it is copied here.
  int flags = SOCK_CLOEXEC | (IsNonBlocking(fd) ? SOCK_NONBLOCK : 0);
  int client;
  do {
    client = ::accept4(fd, reinterpret_cast<::sockaddr*>(&peer), &peerLength, flags);
  } while (client < 0 && errno == EINTR);
  if (client < 0) return FailErrno(), INVALID_SOCKET;
  // If the caller's buffer cannot hold the address, the new descriptor is closed, since the caller
  // gets no handle with which to close it.
  if (address && !detail::FromPosix(peer, peerLength, address, length)) {
    ::close(client);
    return INVALID_SOCKET;
  }
  detail::Track(client);
  // Accepting re-arms the listener's event selection, so a further waiting connection can signal
  // again.
  detail::ReenableSelection(fd);
  return Succeed(static_cast<SOCKET>(client));
}

int connect(SOCKET s, const sockaddr* address, int length) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  ::sockaddr_storage native;
  socklen_t nativeLength = 0;
  if (!detail::ToPosix(address, length, &native, &nativeLength)) return SOCKET_ERROR;
  if (::connect(fd, reinterpret_cast<::sockaddr*>(&native), nativeLength) == 0) {
    return Succeed(0);
  }
  // Winsock reports a connect under way as WSAEWOULDBLOCK. The connecting mark lets select
  // recognise the end of the attempt, and clearing pendingError drops the failure of an earlier
  // one.
  if (errno == EINPROGRESS) {
    detail::SocketState state = detail::StateOf(fd);
    state.connecting = true;
    state.pendingError = 0;
    detail::UpdateState(fd, state);
    return Fail(WSAEWOULDBLOCK);
  }
  if (errno == EINTR && !IsNonBlocking(fd)) return FinishInterruptedConnect(fd);
  return FailErrno();
}

int shutdown(SOCKET s, int how) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  // An unknown value such as 7 becomes -1 and is refused before the system call.
  int posixHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : how == SD_BOTH ? SHUT_RDWR : -1;
  if (posixHow < 0) return Fail(WSAEINVAL);
  if (::shutdown(fd, posixHow) < 0) return FailErrno();
  // Recorded after the shutdown has succeeded, for FailSend to tell our own shutdown from a lost
  // peer.
  if (how != SD_RECEIVE) {
    detail::SocketState state = detail::StateOf(fd);
    state.sendShut = true;
    detail::UpdateState(fd, state);
  }
  return Succeed(0);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
  // A null address makes sendto leave out the destination, so both calls share one path for flags,
  // retries and errors.
  return sendto(s, buffer, length, flags, nullptr, 0);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
  return recvfrom(s, buffer, length, flags, nullptr, nullptr);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to,
           int toLength) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  int posixFlags = ToPosixFlags(flags);
  if (posixFlags < 0) return Fail(WSAEOPNOTSUPP);
  // A null buffer is accepted with length 0, which allows an empty datagram.
  if (length < 0 || (!buffer && length > 0)) return Fail(WSAEFAULT);
  ::sockaddr_storage native;
  socklen_t nativeLength = 0;
  if (to && !detail::ToPosix(to, toLength, &native, &nativeLength)) return SOCKET_ERROR;
  ssize_t n;
  do {
    n = ::sendto(fd, buffer, static_cast<size_t>(length), posixFlags,
                 to ? reinterpret_cast<::sockaddr*>(&native) : nullptr, nativeLength);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return FailSend(fd);
  // The cast cannot overflow, since n is at most length, itself an int.
  return Succeed(static_cast<int>(n));
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  int posixFlags = ToPosixFlags(flags);
  if (posixFlags < 0) return Fail(WSAEOPNOTSUPP);
  if (length < 0 || (!buffer && length > 0) || (from && !fromLength)) return Fail(WSAEFAULT);
  ::sockaddr_storage peer;
  socklen_t peerLength = sizeof(peer);
  ssize_t n;
  do {
    // MSG_NOSIGNAL has a meaning for sends alone, so it is removed here.
    n = ::recvfrom(fd, buffer, static_cast<size_t>(length), posixFlags & ~posix::kMsgNoSignal,
                   from ? reinterpret_cast<::sockaddr*>(&peer) : nullptr,
                   from ? &peerLength : nullptr);
  } while (n < 0 && errno == EINTR);
  // Also done after a failed receive. If data is still queued, the selection can then signal the
  // event again.
  detail::ReenableSelection(fd);
  if (n < 0) return FailTransfer(fd);
  // The data has already been taken from the socket at this point, so an address buffer that is
  // too small loses this datagram for the caller.
  if (from && !detail::FromPosix(peer, peerLength, from, fromLength)) return SOCKET_ERROR;
  return Succeed(static_cast<int>(n));
}

namespace {

// Shared body of getsockname and getpeername, which differ just in the system call passed in. Null
// address or length pointers are refused by FromPosix with WSAEFAULT.
template <class Call>
int NameOf(SOCKET s, sockaddr* address, int* length, Call call) {
  int fd = Descriptor(s);
  if (fd < 0) return SOCKET_ERROR;
  ::sockaddr_storage native;
  socklen_t nativeLength = sizeof(native);
  if (call(fd, reinterpret_cast<::sockaddr*>(&native), &nativeLength) < 0) return FailErrno();
  if (!detail::FromPosix(native, nativeLength, address, length)) return SOCKET_ERROR;
  return Succeed(0);
}

}  // namespace

int getsockname(SOCKET s, sockaddr* address, int* length) {
  return NameOf(s, address, length, ::getsockname);
}

int getpeername(SOCKET s, sockaddr* address, int* length) {
  return NameOf(s, address, length, ::getpeername);
}

}  // namespace winsock
