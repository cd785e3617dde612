// WSAStartup and WSACleanup: a process-wide count of the library's users.
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/winsock/internal.h"

namespace winsock {
namespace {

// Counts successful WSAStartup calls and lets WSACleanup take them back, so nested users share one
// started state. Changes happen under startupLock, while RequireStartup reads the atomic flag
// without taking the lock.
std::mutex startupLock;
int startupCount = 0;  // guarded by startupLock
std::atomic<bool> started{false};

constexpr WORD kHighVersion = 0x0202;  // 2.2

}  // namespace

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  // The major version is the low byte: 1.1 is granted as asked, while 3.0 is answered with 2.2.
  BYTE major = LOBYTE(versionRequested);
  BYTE minor = HIBYTE(versionRequested);
  // Refusals return their code directly and leave the count alone, so they need no WSACleanup.
  if (major < 1) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  bool above = major > 2 || (major == 2 && minor > 2);
  std::memset(data, 0, sizeof(*data));
  data->wVersion = above ? kHighVersion : versionRequested;
  data->wHighVersion = kHighVersion;
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  {
    std::lock_guard lock(startupLock);
    ++startupCount;
    started = true;
  }
  return 0;
}

int WSACleanup() {
  std::lock_guard lock(startupLock);
  if (startupCount == 0) return detail::Fail(WSANOTINITIALISED);
  if (--startupCount == 0) started = false;
  return detail::Succeed(0);
}

namespace detail {

bool RequireStartup() {
  if (started) return true;
  Fail(WSANOTINITIALISED);
  return false;
}

}  // namespace detail
}  // namespace winsock
