/*
 * Reads class registrations under HKEY_CLASSES_ROOT, trying the 64-bit registry view before the
 * 32-bit one, so an entry in the first hides the same entry in the second.
 */
#include "platform/com/classkeys.h"

#include <vector>

#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace platform::com_detail {

namespace {

constexpr DWORD kViews[] = {RRF_SUBKEY_WOW6464KEY, RRF_SUBKEY_WOW6432KEY};

}  // namespace

std::optional<std::u16string> ReadClassesText(const std::u16string& path, const char16_t* name) {
  for (DWORD view : kViews) {
    DWORD size = 0;
    // Without a buffer this call only reports the size in bytes.
    LONG rc = platform::registry::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name,
                                               RRF_RT_REG_SZ | view, nullptr, nullptr, &size);
    if (rc != ERROR_SUCCESS) continue;
    // A size of 10 bytes gives 6 units, one spare; the zero fill guarantees a terminator.
    std::vector<char16_t> buffer(size / sizeof(char16_t) + 1, u'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(char16_t));
    rc = platform::registry::RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name,
                                          RRF_RT_REG_SZ | view, nullptr, buffer.data(), &bytes);
    // The value may have changed or vanished since it was measured; the next view is then tried.
    if (rc != ERROR_SUCCESS) continue;
    // Copies up to the first NUL, leaving out the terminator and the spare unit.
    return std::u16string(buffer.data());
  }
  return std::nullopt;
}

bool ClassesKeyExists(const std::u16string& path) {
  for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
    HKEY key = nullptr;
    if (platform::registry::RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ | view,
                                          &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      return true;
    }
  }
  return false;
}

std::u16string ClassKeyPath(REFCLSID clsid) {
  return u"CLSID\\" + platform::GuidToString<char16_t>(clsid);
}

}  // namespace platform::com_detail
