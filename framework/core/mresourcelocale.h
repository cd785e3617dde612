// MResourceLocale: the module whose string table holds the texts of the current locale (a
// satellite resource module, or the module itself), and loading of its entries.
#pragma once

#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

class MResourceLocale {
 public:
  // The entry id of the current resource module, loaded whole whatever its length. Raises
  // MResourceLocale.LoadStringResource:LoadString ("win32ErrorCode") for a missing or empty
  // entry.
  static MString LoadStringResource(int id);
  // The module LoadStringResource reads; null returns to the process's main module. The
  // exchange is atomic: readers on other threads see the old or the new module.
  static void SetResourceModule(HMODULE module);
  // The module set, or null when none is.
  static HMODULE GetResourceModule();
};
