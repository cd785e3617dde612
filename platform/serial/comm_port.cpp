// Opening COM ports by name, and their reads and writes under COMMTIMEOUTS.
#include "platform/serial/comm_port.h"

#include <fcntl.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <set>

#include "platform/chars/utf.h"
#include "platform/serial/port_map.h"
#include "platform/time/last_error.h"

namespace platform::serial {
namespace {

// Guards the set of claimed devices, which are listed by resolved path.
std::mutex claimsLock;
std::set<std::string>& Claims() {
  static auto* claims = new std::set<std::string>;  // lives to process exit
  return *claims;
}

template <class T>
T Fail(DWORD error, T result) {
  SetLastError(error);
  return result;
}

// "COM3" from "COM3", "\\.\COM3" or "\\?\COM3"; empty for anything else.
std::string PortName(std::string name) {
  // Both prefixes are 4 characters long, so one cut serves either. The letter case of the
  // remaining name is kept as given.
  if (name.rfind("\\\\.\\", 0) == 0 || name.rfind("\\\\?\\", 0) == 0) name = name.substr(4);
  if (name.size() < 4 || strncasecmp(name.c_str(), "COM", 3) != 0) return {};
  for (size_t i = 3; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return {};
  }
  return name;
}

using Clock = std::chrono::steady_clock;

// Milliseconds left until `deadline` for poll; -1 without one.
int Left(bool limited, Clock::time_point deadline) {
  // poll takes -1 as waiting without limit. A remainder under one millisecond is cut to 0 and so
  // counts as expired, and longer waits are capped at INT_MAX because poll takes an int.
  if (!limited) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return 0;
  return left.count() > INT_MAX ? INT_MAX : static_cast<int>(left.count());
}

// Waits for `events`; 1 ready, 0 time-out, -1 failure (errno).
int WaitFor(int fd, short events, int ms) {
  ::pollfd entry{fd, events, 0};
  for (;;) {
    // poll also reports an error or hang-up as ready, so the caller must go back to read or write
    // to learn which it is.
    int n = ::poll(&entry, 1, ms);
    if (n >= 0 || errno != EINTR) return n < 0 ? -1 : n;
  }
}

}  // namespace

// Takes over both the descriptor and the claim on the device; the destructor gives them back.
CommPort::CommPort(int fd, std::string device) : fd_(fd), device_(std::move(device)) {}

CommPort::~CommPort() {
  ::close(fd_);
  // Released after the close, so that a new open in this process cannot win the claim while the
  // old descriptor still holds the device.
  Release(device_);
}

// The caller's shared pointer keeps the port, and with it the descriptor, alive for the length of
// the call.
std::shared_ptr<CommPort> PortOf(HANDLE handle) {
  auto port = LookupHandleAs<CommPort>(handle);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

// insert reports whether the name was new, so the test and the claim are one step under the lock.
bool Claim(const std::string& device) {
  std::lock_guard guard(claimsLock);
  return Claims().insert(device).second;
}

void Release(const std::string& device) {
  std::lock_guard guard(claimsLock);
  Claims().erase(device);
}

}  // namespace platform::serial

using platform::serial::CommPort;
using platform::serial::PortOf;

HANDLE OpenCommPortA(const char* name) {
  using namespace platform::serial;
  if (!name) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  std::string port = PortName(name);
  std::string path = port.empty() ? std::string() : DevicePathOf(port);
  if (path.empty()) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  // Claims use the resolved path, so two names that link to the same device collide.
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  std::string device = real;
  std::free(real);
  if (!Claim(device)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  // O_NONBLOCK makes reads and writes answer EAGAIN instead of blocking, which leaves the waiting
  // to poll and the time-outs. O_NOCTTY keeps the port from becoming the controlling terminal.
  int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // errno is turned into an error code before Release, which could change it. EBUSY is what a
    // terminal held exclusively elsewhere gives, so it reads as access denied, like a lost claim.
    DWORD error = errno == EBUSY ? ERROR_ACCESS_DENIED : platform::Win32ErrorFromErrno(errno);
    Release(device);
    return Fail(error, INVALID_HANDLE_VALUE);
  }
  // No CommPort exists yet to clean up, so the descriptor and the claim are given back by hand.
  if (::isatty(fd) == 0) {
    ::close(fd);
    Release(device);
    return Fail(ERROR_FILE_NOT_FOUND, INVALID_HANDLE_VALUE);
  }
  ::ioctl(fd, TIOCEXCL);
  // From here on the object owns the descriptor and the claim, and its destructor undoes both.
  auto object = std::make_shared<CommPort>(fd, device);
  HANDLE handle = platform::RegisterHandle(object);
  DCB dcb{};
  dcb.DCBlength = sizeof(DCB);
  // Seeds the stored DCB with the settings the line has now; GetCommState later starts from that
  // copy.
  GetCommState(handle, &dcb);
  object->dcb = dcb;
  SetLastError(ERROR_SUCCESS);
  return handle;
}

HANDLE OpenCommPortW(const char16_t* name) {
  using platform::serial::Fail;
  if (!name) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  // The UTF-8 temporary lives until the call returns, so the pointer stays valid throughout.
  return OpenCommPortA(platform::Utf16ToUtf8(name).c_str());
}

BOOL ReadCommPort(HANDLE handle, LPVOID buffer, DWORD toRead, LPDWORD read) {
  using namespace platform::serial;
  if (read) *read = 0;
  if (!buffer && toRead) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  COMMTIMEOUTS t;
  {
    std::lock_guard guard(port->lock);
    // The time-outs are copied so that the lock is not held while waiting. A change made during
    // the read applies from the next one.
    t = port->timeouts;
  }
  // This combination returns what has already arrived, without waiting.
  bool immediate = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                   t.ReadTotalTimeoutConstant == 0;
  // This one waits up to the constant for the first data, then returns with whatever that one read
  // delivered.
  bool firstByte = t.ReadIntervalTimeout == MAXDWORD &&
                   t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                   t.ReadTotalTimeoutConstant != MAXDWORD;
  unsigned long long total = 0;
  bool limited = false;
  if (firstByte) {
    total = t.ReadTotalTimeoutConstant;
    limited = true;
  } else if (!immediate && (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant)) {
    // The product is formed in 64 bits so that it cannot wrap. A multiplier of 10, 100 bytes and a
    // constant of 500 give 1500 ms for the whole read. If both are 0, there is no overall limit.
    total = static_cast<unsigned long long>(t.ReadTotalTimeoutMultiplier) * toRead +
            t.ReadTotalTimeoutConstant;
    limited = true;
  }
  DWORD interval = (immediate || firstByte) ? 0 : t.ReadIntervalTimeout;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total);
  DWORD done = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (done < toRead) {
    ssize_t n = ::read(port->fd(), out + done, toRead - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      if (firstByte) break;
      continue;
    }
    // A read of 0 bytes means the line has hung up, since an idle line answers EAGAIN. Bytes
    // received before the failure are still reported through read.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      if (read) *read = done;
      return Fail(n == 0 || errno == EIO ? static_cast<DWORD>(ERROR_GEN_FAILURE)
                                        : platform::Win32ErrorFromErrno(errno), FALSE);
    }
    if (errno == EINTR) continue;
    if (immediate || (firstByte && done > 0)) break;
    int ms = Left(limited, deadline);
    // The interval applies between bytes, so it shortens the wait only once something has arrived.
    // With 1200 ms left and an interval of 50, the wait is 50 ms; before the first byte it would
    // be 1200.
    if (interval && done > 0 && (ms < 0 || static_cast<DWORD>(ms) > interval)) {
      ms = static_cast<int>(interval > INT_MAX ? INT_MAX : interval);
    }
    if (ms == 0) break;
    int ready = WaitFor(port->fd(), POLLIN, ms);
    if (ready < 0) {
      if (read) *read = done;
      return Fail(platform::Win32ErrorFromErrno(errno), FALSE);
    }
    // A time-out is not an error: the call succeeds, and the caller sees it as a count below
    // toRead.
    if (ready == 0) break;
  }
  if (read) *read = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WriteCommPort(HANDLE handle, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
  using namespace platform::serial;
  if (written) *written = 0;
  if (!buffer && toWrite) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  auto port = PortOf(handle);
  if (!port) return FALSE;
  COMMTIMEOUTS t;
  {
    std::lock_guard guard(port->lock);
    t = port->timeouts;
  }
  unsigned long long total =
      static_cast<unsigned long long>(t.WriteTotalTimeoutMultiplier) * toWrite +
      t.WriteTotalTimeoutConstant;
  // Both write time-outs at 0 mean no limit, not an immediate return.
  bool limited = total != 0;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(total);
  DWORD done = 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  while (done < toWrite) {
    ssize_t n = ::write(port->fd(), in + done, toWrite - done);
    if (n > 0) {
      done += static_cast<DWORD>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) {
      if (written) *written = done;
      return Fail(errno == EIO ? static_cast<DWORD>(ERROR_GEN_FAILURE)
                               : platform::Win32ErrorFromErrno(errno), FALSE);
    }
    // Reached when the output queue is full. Running out of time ends the loop with success and a
    // smaller count in written.
    int ms = Left(limited, deadline);
    if (ms == 0) break;
    int ready = WaitFor(port->fd(), POLLOUT, ms);
    if (ready < 0) {
      if (written) *written = done;
      return Fail(platform::Win32ErrorFromErrno(errno), FALSE);
    }
    if (ready == 0) break;
  }
  if (written) *written = done;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
