// The API's type library as the API's installation registers it, as far as the plate
// qualification wizard reads it: library {5858D28D-0963-40E2-B637-12797037810E} 1.0 for
// language 0x409, with the record Position2D {D77696EE-23E8-41A7-A5F8-B6223D2DA62A} of two
// doubles (16 bytes).
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace quorinctrls_test {

inline const char16_t kApiTypeLibraryKey[] = u"TypeLib\\{5858D28D-0963-40E2-B637-12797037810E}";

inline bool RegisterApiTypeLibrary() {
  const std::u16string version = std::u16string(kApiTypeLibraryKey) + u"\\1.0";
  const std::u16string record = version + u"\\Record\\{D77696EE-23E8-41A7-A5F8-B6223D2DA62A}";
  bool written = true;
  for (const std::u16string& path : {version + u"\\409", record}) {
    HKEY key = nullptr;
    written = written && RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                         &key, nullptr) == ERROR_SUCCESS;
    if (key && path == record) {
      const DWORD size = 16;
      written = written && RegSetValueExW(key, u"Size", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&size),
                                          sizeof size) == ERROR_SUCCESS;
    }
    if (key) RegCloseKey(key);
  }
  return written;
}

inline void UnregisterApiTypeLibrary() { RegDeleteTreeW(HKEY_CLASSES_ROOT, kApiTypeLibraryKey); }

}  // namespace quorinctrls_test
