// The run-time status file of a service of the service stand-in (see winsvc.h), shared by the
// manager's calls and the dispatcher in the service's own process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/service/winsvc.h"

namespace platform {

// Set in the environment of a process that StartService runs: the name of its service.
inline constexpr char kServiceNameVariable[] = "QUORIN_SERVICE_NAME";

struct ServiceState {
  SERVICE_STATUS status{SERVICE_WIN32_OWN_PROCESS, SERVICE_STOPPED, 0, 0, 0, 0, 0};
  int pid = 0;                  // the service process, 0 when stopped
  std::uint64_t startTime = 0;  // its start time (ProcessStartTime), naming it for good
};

// <root>/Services/<name>.status, the name folded to lower case and escaped.
std::string ServiceStatusPath(const std::u16string& name);
// The recorded status as written; a missing or unreadable file is a stopped service.
ServiceState ReadServiceState(const std::u16string& name);
// Replaces the file atomically (0600, the folder 0700). False when it cannot be written.
bool WriteServiceState(const std::u16string& name, const ServiceState& state);
// Sends the stop request (SIGTERM) to the recorded process when it is still that process.
bool SignalServiceProcess(const ServiceState& state);

}  // namespace platform
