/*
 * Finds the resource table behind a module handle, trying data modules first and code modules
 * second.
 */
#include "platform/resources/module_table.h"

#include "platform/resources/code_modules.h"
#include "platform/resources/data_modules.h"
#include "platform/types/winerror.h"

namespace platform::resources {

ModuleTable TableOfModule(HMODULE module) {
  ModuleTable result;
  if (!module) module = MainModule();
  // The shared pointer goes into the result so that the raw table pointer stays valid for the
  // caller.
  if ((result.keep = DataModuleTable(module))) {
    result.table = &result.keep->table();
  } else if (!IsCodeModule(module)) {
    result.error = ERROR_INVALID_HANDLE;
  } else if (!(result.table = CodeModuleTable(module))) {
    result.error = ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  return result;
}

}  // namespace platform::resources
