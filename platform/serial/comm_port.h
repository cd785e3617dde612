// The object behind a COM port handle.
#pragma once

#include <mutex>
#include <string>

#include "platform/serial/serial.h"

namespace platform::serial {

class CommPort : public PlatformObject {
 public:
  CommPort(int fd, std::string device);
  ~CommPort() override;
  CommPort(const CommPort&) = delete;
  CommPort& operator=(const CommPort&) = delete;

  int fd() const { return fd_; }

  // Settings kept with the port; guarded by the port's lock.
  std::mutex lock;
  COMMTIMEOUTS timeouts{};
  DCB dcb{};
  DWORD inQueue = 4096;
  DWORD outQueue = 4096;
  DWORD eventMask = 0;

 private:
  int fd_;
  std::string device_;
};

// The port behind a handle, or null (ERROR_INVALID_HANDLE).
std::shared_ptr<CommPort> PortOf(HANDLE handle);

// Claims a device for this process; false when it is claimed already.
bool Claim(const std::string& device);
void Release(const std::string& device);

}  // namespace platform::serial
