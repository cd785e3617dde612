// The present COM-port devices, as the port map records them.
#include "platform/serial/setupapi.h"

#include <string>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/registry/registry.h"
#include "platform/time/last_error.h"

// Holds the instance identifiers found by one SetupDiGetClassDevsW call, a snapshot that the later
// calls index. That call walks the subkeys of the COM-port class key and keeps the devices whose
// Enum key exists too. SetupDiEnumDeviceInfo stores a position in Reserved, and the
// SetupDiGetDeviceInstanceId functions use it to find the identifier, so a data block belongs with
// the set that filled it. The caller owns the set until SetupDiDestroyDeviceInfoList deletes it.
struct DeviceInfoSet {
  std::vector<std::string> instanceIds;
};

namespace {

constexpr char kComPortClass[] =
    "SYSTEM\\CurrentControlSet\\Control\\DeviceClasses\\{86E0D1E0-8089-11D0-9CE4-08003E301F73}";

// The name is relative to classKey. A subkey without a readable "DeviceInstance" string gives an
// empty result, which the caller skips.
std::string ReadInstance(HKEY classKey, const char* name) {
  HKEY key = nullptr;
  if (platform::registry::RegOpenKeyExA(classKey, name, 0, KEY_READ | KEY_WOW64_64KEY, &key) !=
      ERROR_SUCCESS) {
    return {};
  }
  char buffer[1024];
  DWORD size = sizeof(buffer) - 1;
  DWORD type = 0;
  LONG rc = RegQueryValueExA(key, "DeviceInstance", nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return {};
  // The query has put the byte count in size, at most 1023, so the terminator fits.
  buffer[size] = '\0';
  return buffer;
}

// The existence of the Enum key is the whole test: once it is deleted the device is no longer
// listed, even if its interface record remains.
bool Present(const std::string& instanceId) {
  std::string path = "SYSTEM\\CurrentControlSet\\Enum\\" + instanceId;
  HKEY key = nullptr;
  if (platform::registry::RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0,
                                        KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(key);
  return true;
}

// Only null and INVALID_DEVINFO_HANDLE are recognised; another pointer is used as it stands, so a
// set must not be passed on after it is destroyed.
DeviceInfoSet* Check(HDEVINFO set) {
  if (!set || set == INVALID_DEVINFO_HANDLE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return set;
}

}  // namespace

HDEVINFO SetupDiGetClassDevsW(const GUID* interfaceClass, const char16_t*, HWND, DWORD flags) {
  if (!interfaceClass) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_DEVINFO_HANDLE;
  }
  // Both bits are needed: 0x12 passes, 0x02 or 0x10 alone does not. Other bits have no effect.
  if (!(flags & DIGCF_DEVICEINTERFACE) || !(flags & DIGCF_PRESENT)) {
    SetLastError(ERROR_INVALID_FLAGS);
    return INVALID_DEVINFO_HANDLE;
  }
  auto* set = new DeviceInfoSet;
  HKEY classKey = nullptr;
  // Another interface class, or a class key that cannot be opened, gives an empty set and not an
  // error. The caller then meets ERROR_NO_MORE_ITEMS at index 0 and still has to destroy the set.
  if (*interfaceClass == GUID_DEVINTERFACE_COMPORT &&
      platform::registry::RegOpenKeyExA(HKEY_LOCAL_MACHINE, kComPortClass, 0,
                                        KEY_READ | KEY_WOW64_64KEY, &classKey) == ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[1024];
      DWORD size = sizeof(name);
      if (RegEnumKeyExA(classKey, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
          ERROR_SUCCESS) {
        break;
      }
      std::string id = ReadInstance(classKey, name);
      if (!id.empty() && Present(id)) set->instanceIds.push_back(id);
    }
    RegCloseKey(classKey);
  }
  SetLastError(ERROR_SUCCESS);
  return set;
}

BOOL SetupDiEnumDeviceInfo(HDEVINFO set, DWORD index, PSP_DEVINFO_DATA data) {
  DeviceInfoSet* devices = Check(set);
  if (!devices) return FALSE;
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA)) {
    SetLastError(ERROR_INVALID_USER_BUFFER);
    return FALSE;
  }
  if (index >= devices->instanceIds.size()) {
    SetLastError(ERROR_NO_MORE_ITEMS);
    return FALSE;
  }
  data->ClassGuid = GUID_DEVCLASS_PORTS;
  // DevInst counts from 1 and Reserved from 0, so the first device gets 1 and 0. Only Reserved is
  // read back by InstanceId.
  data->DevInst = index + 1;
  data->Reserved = index;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

template <class C>
BOOL InstanceId(HDEVINFO set, PSP_DEVINFO_DATA data, C* id, DWORD size, LPDWORD required) {
  DeviceInfoSet* devices = Check(set);
  if (!devices) return FALSE;
  // Reserved lies in the caller's memory, so it is checked against the set before it is used as an
  // index.
  if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA) ||
      data->Reserved >= devices->instanceIds.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::basic_string<C> text = platform::ToTString<C>(devices->instanceIds[data->Reserved]);
  DWORD needed = static_cast<DWORD>(text.size() + 1);
  // The size is stored before the buffer is tested, so a call with a null id and size 0 can ask
  // for it. It counts characters of C, not bytes: "ACPI\PNP0501\1" has 14 and needs 15 in both the
  // A and W forms.
  if (required) *required = needed;
  if (!id || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(text.c_str(), text.c_str() + needed, id);
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

}  // namespace

BOOL SetupDiGetDeviceInstanceIdW(HDEVINFO set, PSP_DEVINFO_DATA data, char16_t* id, DWORD size,
                                 LPDWORD required) {
  return InstanceId(set, data, id, size, required);
}

BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA data, char* id, DWORD size,
                                 LPDWORD required) {
  return InstanceId(set, data, id, size, required);
}

BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set) {
  DeviceInfoSet* devices = Check(set);
  if (!devices) return FALSE;
  delete devices;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
