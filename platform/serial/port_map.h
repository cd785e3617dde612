// The port map and the device records of serial ports, kept in the emulated registry as
// Windows keeps them, so that ports can be opened by "COMn" name and found through the device
// set-up interface (setupapi.h):
//   HKLM\HARDWARE\DEVICEMAP\SERIALCOMM: one value per port, named by its device path, whose
//     data is the port name ("COM7");
//   HKLM\SYSTEM\CurrentControlSet\Enum\<instance id>\Device Parameters, value "PortName";
//   HKLM\SYSTEM\CurrentControlSet\Control\DeviceClasses\{86E0D1E0-8089-11D0-9CE4-08003E301F73}
//     \##?#<instance id with # for \>#{86e0d1e0-...}, value "DeviceInstance": the device is a
//     present COM port.
// Tests and simulators register their pseudo-terminals here.
#pragma once

#include <string>

#include "platform/types/wintypes.h"

namespace platform::serial {

// Registers a present COM-port device: its records, and the port map entry from portName to
// devicePath when devicePath is not empty. ERROR_SUCCESS or the registry's error.
LONG RegisterPort(const std::string& instanceId, const std::string& portName,
                  const std::string& devicePath);
// Removes the device's records and its port map entry.
LONG UnregisterPort(const std::string& instanceId);
// The device path mapped to a "COMn" name (compared without regard to case), or empty.
std::string DevicePathOf(const std::string& portName);

}  // namespace platform::serial
