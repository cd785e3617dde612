// What Winsock keeps per socket that a POSIX descriptor does not, and address translation.
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/winsock/internal.h"

namespace winsock::detail {
namespace {

// Keeps a table from descriptor to socket state behind one lock and translates address records in
// both directions. StateOf hands out a copy, so a change takes effect when the caller passes it
// back through UpdateState.
std::mutex stateLock;
std::unordered_map<int, SocketState>& States() {
  static auto* states = new std::unordered_map<int, SocketState>;  // lives to process exit
  return *states;
}

}  // namespace

// Checks the range, not whether the descriptor is open; the system call finds that out, and EBADF
// becomes WSAENOTSOCK.
int Descriptor(SOCKET s) {
  if (s == INVALID_SOCKET || s > static_cast<SOCKET>(INT32_MAX)) {
    Fail(WSAENOTSOCK);
    return -1;
  }
  return static_cast<int>(s);
}

void Track(int fd) {
  std::lock_guard lock(stateLock);
  States()[fd] = SocketState{};
}

void Forget(int fd) {
  std::lock_guard lock(stateLock);
  States().erase(fd);
}

SocketState StateOf(int fd) {
  std::lock_guard lock(stateLock);
  auto it = States().find(fd);
  // An untracked descriptor reads as default state and is not added to the table.
  return it == States().end() ? SocketState{} : it->second;
}

void UpdateState(int fd, const SocketState& state) {
  std::lock_guard lock(stateLock);
  States()[fd] = state;
}

int ToPosixFamily(int family) {
  switch (family) {
    case AF_UNSPEC: return posix::kAfUnspec;
    case AF_INET: return posix::kAfInet;
    case AF_INET6: return posix::kAfInet6;
    default: return -1;
  }
}

int FromPosixFamily(int family) {
  if (family == posix::kAfInet) return AF_INET;
  if (family == posix::kAfInet6) return AF_INET6;
  if (family == posix::kAfUnspec) return AF_UNSPEC;
  // Unknown families pass through unchanged.
  return family;
}

bool ToPosix(const sockaddr* address, int length, ::sockaddr_storage* out,
             socklen_t* outLength) {
  // The family field must fit before it can be read; the full size is checked once the family is
  // known.
  if (!address || length < static_cast<int>(sizeof(ADDRESS_FAMILY))) return Fail(WSAEFAULT), false;
  std::memset(out, 0, sizeof(*out));
  int expected = 0;
  switch (address->sa_family) {
    case AF_INET: expected = sizeof(sockaddr_in); break;
    case AF_INET6: expected = sizeof(sockaddr_in6); break;
    default: return Fail(WSAEAFNOSUPPORT), false;
  }
  if (length < expected) return Fail(WSAEFAULT), false;
  // Port and address are in network order on both sides, so the bytes are copied and just the
  // family is replaced, for IPv6 23 by Linux's 10.
  std::memcpy(out, address, static_cast<size_t>(expected));
  out->ss_family = static_cast<sa_family_t>(ToPosixFamily(address->sa_family));
  *outLength = static_cast<socklen_t>(expected);
  return true;
}

bool FromPosix(const ::sockaddr_storage& address, socklen_t addressLength, sockaddr* out,
               int* length) {
  if (!out || !length) return Fail(WSAEFAULT), false;
  ::sockaddr_storage copy = address;
  copy.ss_family = static_cast<sa_family_t>(FromPosixFamily(address.ss_family));
  int full = static_cast<int>(addressLength);
  // Nothing is written when the room is too small, for example 4 bytes for a 16-byte IPv4 record.
  if (*length < full) return Fail(WSAEFAULT), false;
  std::memcpy(out, &copy, static_cast<size_t>(full));
  *length = full;
  return true;
}

}  // namespace winsock::detail
