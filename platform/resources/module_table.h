// The resource table behind any module handle.
#pragma once

#include <memory>

#include "platform/resources/owned_table.h"
#include "platform/types/wintypes.h"

namespace platform::resources {

struct ModuleTable {
  const ResourceTable* table = nullptr;      // null: see error
  std::shared_ptr<const OwnedTable> keep;    // holds a data module's table while in use
  DWORD error = 0;
};

// Null means the program. ERROR_INVALID_HANDLE for an unknown handle,
// ERROR_RESOURCE_DATA_NOT_FOUND for a module without resources.
ModuleTable TableOfModule(HMODULE module);

}  // namespace platform::resources
