// Small helpers shared by the registry tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/files/root.h"
#include "platform/registry/registry.h"
#include "platform/testing/forkedchild.h"

namespace registry_test {

// Builds the path without creating or checking the file.
inline std::string HivePath(const char* name) {
  return platform::RootFolder() + "/registry/" + name;
}

// Creates the key if needed and returns the first error. Reporting by return code lets child
// processes and threads use it without test assertions.
inline LONG SetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  rc = RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4);
  RegCloseKey(key);
  return rc;
}

// Accepts REG_DWORD alone, and unlike SetDword it does not create a missing key.
inline LONG GetDword(HKEY root, const char16_t* path, const char16_t* name, DWORD* value) {
  DWORD size = 4;
  return RegGetValueW(root, path, name, RRF_RT_REG_DWORD, nullptr, value, &size);
}

using forkedchild::ExitCodeOf;

}  // namespace registry_test
