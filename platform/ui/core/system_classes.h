// The classes every process has: dialogs and the standard and common controls.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/ui/core/manager.h"

namespace platform::ui {

struct SystemClass {
  const char16_t* name;
  WNDPROC proc;
  UINT style;
  int wndExtra;
  ATOM atom;  // 0: one is given
};

// Defined with the controls.
const std::vector<SystemClass>& SystemClasses();

// Under the lock: the class `name` (or `atom` when not 0) as `instance` sees it, or null.
std::shared_ptr<const WindowClass> FindClass(Manager& m, std::u16string_view name, ATOM atom,
                                             HINSTANCE instance);

}  // namespace platform::ui
