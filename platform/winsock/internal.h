// Shared pieces of the Winsock implementation: failure helpers, the library count, the state
// that POSIX does not keep for a socket, and the translation of address records.
#pragma once

#include "platform/winsock/posix.h"
// posix.h must come first.
#include "platform/winsock/winsock2.h"

#include <sys/socket.h>

namespace winsock::detail {

// Sets the last error and returns SOCKET_ERROR.
int Fail(int wsaError);
// Fail(WSAErrorFromErrno(errno)).
int FailErrno();
// Clears the last error and returns `result`.
template <class T>
T Succeed(T result) {
  WSASetLastError(0);
  return result;
}

// False, with WSANOTINITIALISED, before WSAStartup.
bool RequireStartup();

// The descriptor of `s`, or -1 (WSAENOTSOCK) for a value that cannot be one.
int Descriptor(SOCKET s);

// What Winsock keeps for a socket beyond the descriptor.
struct SocketState {
  bool connecting = false;  // a non-blocking connect is under way
  int pendingError = 0;     // errno of a failed connect, given once by SO_ERROR
  bool sendShut = false;    // shutdown(SD_SEND) or SD_BOTH
};

void Track(int fd);
void Forget(int fd);
SocketState StateOf(int fd);
void UpdateState(int fd, const SocketState& state);

// POSIX address from a Winsock record (family numbers translated); false (WSAEFAULT or
// WSAEAFNOSUPPORT set) when it is too short or of another family.
bool ToPosix(const sockaddr* address, int length, ::sockaddr_storage* out, socklen_t* outLength);
// Winsock record from a POSIX address, truncated to *length as Winsock does; *length becomes
// the full size. False (WSAEFAULT) when the room is smaller than the record.
bool FromPosix(const ::sockaddr_storage& address, socklen_t addressLength, sockaddr* out,
               int* length);
int ToPosixFamily(int family);

// Event selection: a closed socket leaves its selection; a transfer re-enables a resting one.
void EndSelection(int fd);
void ReenableSelection(int fd);
int FromPosixFamily(int family);

}  // namespace winsock::detail
