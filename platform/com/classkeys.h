// Reading the class registration under HKEY_CLASSES_ROOT (internal to the COM run time).
#pragma once

#include <optional>
#include <string>

#include "platform/resources/module.h"
#include "platform/types/wintypes.h"

namespace platform::com_detail {

// The REG_SZ value `name` (null: the default value) of HKEY_CLASSES_ROOT\path, looked up in the
// 64-bit view and then in the 32-bit view; nullopt when the key or the value is missing.
std::optional<std::u16string> ReadClassesText(const std::u16string& path,
                                              const char16_t* name = nullptr);

// True when HKEY_CLASSES_ROOT\path exists in either view.
bool ClassesKeyExists(const std::u16string& path);

std::u16string ClassKeyPath(REFCLSID clsid);

// The export `name` of `module` as a function of type F, or null.
template <class F>
F Export(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

}  // namespace platform::com_detail
