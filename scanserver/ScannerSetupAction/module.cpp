// The custom action's library: its two entry points, which let no exception out, and the
// module handle kept from the library's load.
#include "framework/core/merrorformatter.h"
#include "framework/core/mexception.h"
#include "platform/com/objectmap.h"
#include "platform/resources/module.h"
#include "scanserver/ScannerSetupAction/mscannersetupaction.h"

namespace {

HMODULE OwnModule() {
  HMODULE module = nullptr;
  GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCSTR>(&OwnModule), &module);
  return module;
}

const HMODULE g_module = OwnModule();

}  // namespace

QUORIN_DLL_EXPORT UINT Install(MSIHANDLE install) {
  try {
    return MScannerSetupAction::Install(install);
  } catch (...) {
    return kActionSucceeded;
  }
}

QUORIN_DLL_EXPORT UINT Commit(MSIHANDLE install) {
  try {
    return MScannerSetupAction::Commit(install, g_module);
  } catch (const MException& chain) {
    const MString codes = MErrorFormatter::FormatCodes(chain);
    MScannerSetupAction::Log(install, "Commit failed: %s", static_cast<const char*>(codes));
  } catch (...) {
    MScannerSetupAction::Log(install, "Commit failed");
  }
  return ERROR_INSTALL_FAILURE;
}
