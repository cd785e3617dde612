// Modules loaded as data: resource data files read into memory, never mapped as code. One
// handle per canonical path, counted.
#pragma once

#include <memory>
#include <string>

#include "platform/resources/owned_table.h"
#include "platform/types/wintypes.h"

namespace platform::resources {

// The table of the resource data file at `path`; null with `error` set when the file cannot be
// read or is not a resource data file (ERROR_BAD_FORMAT).
std::shared_ptr<const OwnedTable> ReadResourceDataFile(const std::string& path, DWORD& error);

HMODULE LoadDataModule(const std::string& canonicalPath, DWORD& error);
// False when `module` is not a loaded data module.
bool FreeDataModule(HMODULE module);
// Null when `module` is not a loaded data module.
std::shared_ptr<const OwnedTable> DataModuleTable(HMODULE module);

}  // namespace platform::resources
