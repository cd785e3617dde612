/*
 * Writes and reads a DWORD through the registry calls without a W or A suffix and without a view
 * flag, so the default view of this source file decides which keys they reach.
 */
#include "view32_module.h"

namespace view32 {

LONG SetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  RegCloseKey(key);
  return rc;
}

LONG GetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD* value) {
  DWORD size = 4;
  return RegGetValue(root, path, name, RRF_RT_REG_DWORD, nullptr, value, &size);
}

}  // namespace view32
