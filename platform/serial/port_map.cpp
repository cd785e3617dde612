// The port map and device records in the registry.
#include "platform/serial/port_map.h"

#include <strings.h>

#include <vector>

#include "platform/registry/registry.h"

namespace platform::serial {
namespace {

// Writes, removes and searches the registry entries that make a serial port known. RegisterPort
// writes its values one after another through SetString and stops at the first failure.
// UnregisterPort reads the port name back before it deletes the records, because the port map is
// keyed by device path and has to be searched by name. DevicePathOf and UnregisterPort both work
// on the copy of the map that PortMap returns. Every open, create and tree deletion passes
// KEY_WOW64_64KEY, so they all address the same registry view.
constexpr char kPortMap[] = "HARDWARE\\DEVICEMAP\\SERIALCOMM";
constexpr char kEnum[] = "SYSTEM\\CurrentControlSet\\Enum\\";
constexpr char kComPortClass[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{86E0D1E0-8089-11D0-9CE4-08003E301F73}";

// A backslash would split the name into several keys, so each becomes '#': "ACPI\PNP0501\5" gives
// "##?#ACPI#PNP0501#5#{86e0d1e0-8089-11d0-9ce4-08003e301f73}". RegisterPort and UnregisterPort
// must build the same name, or the record would not be found for deletion.
std::string InterfaceKeyName(const std::string& instanceId) {
  std::string name = "##?#";
  for (char c : instanceId) name += c == '\\' ? '#' : c;
  return name + "#{86e0d1e0-8089-11d0-9ce4-08003e301f73}";
}

LONG SetString(const std::string& path, const char* name, const std::string& value) {
  HKEY key = nullptr;
  LONG rc = registry::RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0,
                                      KEY_WRITE | KEY_WOW64_64KEY, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // REG_SZ data include the terminator, hence the one byte more than size().
  rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>(value.size() + 1));
  RegCloseKey(key);
  return rc;
}

// An empty result stands for a missing value, one of another type, one too long for the buffer and
// one that is really empty; the caller cannot tell them apart.
std::string GetString(HKEY key, const char* name) {
  char buffer[1024];
  // One byte is held back so that the terminator written at buffer[size] stays in bounds; registry
  // strings may be stored without one.
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return {};
  }
  buffer[size] = '\0';
  return buffer;
}

// The port map's values as (device path, port name) pairs.
std::vector<std::pair<std::string, std::string>> PortMap() {
  std::vector<std::pair<std::string, std::string>> entries;
  HKEY key = nullptr;
  if (registry::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortMap, 0, KEY_READ | KEY_WOW64_64KEY,
                              &key) != ERROR_SUCCESS) {
    return entries;
  }
  for (DWORD i = 0;; ++i) {
    char name[1024];
    char data[256];
    // Both sizes are overwritten by each call with the lengths found, so they are set anew for
    // every value; otherwise a short entry would limit the next one.
    DWORD nameSize = sizeof(name);
    DWORD dataSize = sizeof(data) - 1;
    DWORD type = 0;
    LONG rc = RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                            reinterpret_cast<BYTE*>(data), &dataSize);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    if (rc != ERROR_SUCCESS || type != REG_SZ) continue;
    data[dataSize] = '\0';
    entries.emplace_back(name, data);
  }
  RegCloseKey(key);
  return entries;
}

}  // namespace

LONG RegisterPort(const std::string& instanceId, const std::string& portName,
                  const std::string& devicePath) {
  LONG rc = SetString(kEnum + instanceId + "\\Device Parameters", "PortName", portName);
  if (rc == ERROR_SUCCESS) rc = SetString(kEnum + instanceId, "ClassGUID",
                                          "{4D36E978-E325-11CE-BFC1-08002BE10318}");
  if (rc == ERROR_SUCCESS) {
    rc = SetString(std::string(kComPortClass) + "\\" + InterfaceKeyName(instanceId),
                   "DeviceInstance", instanceId);
  }
  // Without a device path the device is still listed by the set-up interface, but DevicePathOf
  // finds nothing for its name.
  if (rc == ERROR_SUCCESS && !devicePath.empty()) rc = SetString(kPortMap, devicePath.c_str(),
                                                                 portName);
  return rc;
}

LONG UnregisterPort(const std::string& instanceId) {
  std::string portName;
  HKEY key = nullptr;
  std::string parameters = kEnum + instanceId + "\\Device Parameters";
  // This has to come before the tree deletion below, which takes "Device Parameters" with it.
  if (registry::RegOpenKeyExA(HKEY_LOCAL_MACHINE, parameters.c_str(), 0,
                              KEY_READ | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
    portName = GetString(key, "PortName");
    RegCloseKey(key);
  }
  LONG rc = registry::RegDeleteTreeA(HKEY_LOCAL_MACHINE, (kEnum + instanceId).c_str(),
                                     KEY_WOW64_64KEY);
  std::string interfaceKey = std::string(kComPortClass) + "\\" + InterfaceKeyName(instanceId);
  LONG rc2 = registry::RegDeleteTreeA(HKEY_LOCAL_MACHINE, interfaceKey.c_str(), KEY_WOW64_64KEY);
  // Both deletions are tried whatever the first returns, and the earlier error is the one
  // reported.
  if (rc == ERROR_SUCCESS) rc = rc2;
  if (!portName.empty() && registry::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortMap, 0,
                                                   KEY_SET_VALUE | KEY_WOW64_64KEY,
                                                   &key) == ERROR_SUCCESS) {
    // PortMap has copied the entries and closed its own key, so deleting values here cannot shift
    // an enumeration in progress. Every entry with this port name goes, whatever its device path.
    for (const auto& [path, name] : PortMap()) {
      if (strcasecmp(name.c_str(), portName.c_str()) == 0) RegDeleteValueA(key, path.c_str());
    }
    RegCloseKey(key);
  }
  return rc;
}

std::string DevicePathOf(const std::string& portName) {
  for (const auto& [path, name] : PortMap()) {
    if (strcasecmp(name.c_str(), portName.c_str()) == 0) return path;
  }
  return {};
}

}  // namespace platform::serial
