// The device set-up interface lists the COM ports that the port map records, with their
// instance identifiers and "PortName" values where Windows keeps them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/registry/registry.h"
#include "platform/serial/port_map.h"
#include "platform/serial/setupapi.h"
#include "platform/time/last_error.h"

namespace {

// Checks that devices registered through the port map appear in the device set-up lists and
// disappear again. ListedInstances goes through a set as a client would: it enumerates until
// FALSE, asks for each identifier twice, first for the size and then for the text, and destroys
// the set. PortNameValue reads the registry directly, so the name is checked where it is stored.
// The tests share one registry, and the listing test expects its own devices to be the only ones
// there.
std::set<std::string> ListedInstances() {
  std::set<std::string> ids;
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  EXPECT_NE(set, INVALID_DEVINFO_HANDLE);
  SP_DEVINFO_DATA data{};
  data.cbSize = sizeof(data);
  DWORD i = 0;
  for (; SetupDiEnumDeviceInfo(set, i, &data); ++i) {
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &data, nullptr, 0, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::string id(required, '\0');
    EXPECT_TRUE(SetupDiGetDeviceInstanceIdA(set, &data, id.data(), required, nullptr));
    // The size counts the terminator: the USB identifier below has 29 characters and needs 30.
    // Left in the string, the extra '\0' would make the comparison with the expected set fail.
    id.resize(required - 1);
    EXPECT_TRUE(data.ClassGuid == GUID_DEVCLASS_PORTS);
    ids.insert(id);
  }
  // Any failure ends the loop, so this confirms that it stopped at the end of the list.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
  EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
  return ids;
}

std::string PortNameValue(const std::string& id) {
  // "System" is spelled otherwise than in the port map's paths, so this relies on key names being
  // compared without regard to case.
  std::string path = "System\\CurrentControlSet\\Enum\\" + id + "\\Device Parameters";
  char buffer[64] = {};
  DWORD size = sizeof(buffer);
  if (RegGetValueA(HKEY_LOCAL_MACHINE, path.c_str(), "PortName", RRF_RT_REG_SZ, nullptr, buffer,
                   &size) != ERROR_SUCCESS) {
    // A marker that no test registers as a port name keeps a failed lookup apart from an empty
    // value.
    return "<missing>";
  }
  return buffer;
}

TEST(SetupApi, ListsRegisteredPortsWithTheirPortNames) {
  const std::string usb = "USB\\VID_0403&PID_6001\\A600XYZ";
  const std::string acpi = "ACPI\\PNP0501\\1";
  const std::string printer = "ACPI\\PNP0400\\1";
  ASSERT_EQ(platform::serial::RegisterPort(usb, "COM7", "/dev/null-usb"), ERROR_SUCCESS);
  ASSERT_EQ(platform::serial::RegisterPort(acpi, "COM1", ""), ERROR_SUCCESS);
  // RegisterPort files each device under the COM-port class whatever its port name, so LPT1 is
  // expected in the list too.
  ASSERT_EQ(platform::serial::RegisterPort(printer, "LPT1", ""), ERROR_SUCCESS);
  EXPECT_EQ(ListedInstances(), (std::set<std::string>{usb, acpi, printer}));
  EXPECT_EQ(PortNameValue(usb), "COM7");
  EXPECT_EQ(PortNameValue(printer), "LPT1");
  EXPECT_EQ(platform::serial::DevicePathOf("com7"), "/dev/null-usb");
  // COM1 was registered without a device path: it is listed, yet has no map entry.
  EXPECT_EQ(platform::serial::DevicePathOf("COM1"), "");

  ASSERT_EQ(platform::serial::UnregisterPort(usb), ERROR_SUCCESS);
  // Removing one device must leave the records of the other two alone.
  EXPECT_EQ(ListedInstances(), (std::set<std::string>{acpi, printer}));
  EXPECT_EQ(platform::serial::DevicePathOf("COM7"), "");
  platform::serial::UnregisterPort(acpi);
  platform::serial::UnregisterPort(printer);
  EXPECT_TRUE(ListedInstances().empty());
}

TEST(SetupApi, Refusals) {
  EXPECT_EQ(SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
            INVALID_DEVINFO_HANDLE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(SetupDiGetClassDevsW(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr, DIGCF_PRESENT),
            INVALID_DEVINFO_HANDLE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
  // The contents of this set do not matter: cbSize is checked before the index, so even an empty
  // set gives the buffer error.
  HDEVINFO set = SetupDiGetClassDevsW(&GUID_DEVINTERFACE_COMPORT, nullptr, nullptr,
                                      DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
  SP_DEVINFO_DATA data{};
  data.cbSize = 3;
  EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_USER_BUFFER));
  SetupDiDestroyDeviceInfoList(set);
  EXPECT_FALSE(SetupDiDestroyDeviceInfoList(INVALID_DEVINFO_HANDLE));
}

}  // namespace
