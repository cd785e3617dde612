// The scan runtime's library: its class objects, its module registration (the AppID keys),
// the COM exports and the program entry that the server program calls.
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "scanserver/Ostra/ccomfiletransfer.h"
#include "scanserver/Ostra/ccomscanserver.h"
#include "scanserver/Ostra/costraservicemodule.h"

namespace {

HRESULT UpdateModuleRegistry(BOOL bRegister) {
  return platform::ApplyRegistryScript(
      CServiceModule::AppIdScript(COstraServiceModule::kNames),
      platform::ModuleReplacements(platform::ThisModule(), platform::ThisModule().RegisteringKind()),
      bRegister, platform::ThisModule().RegistryView());
}

const bool g_moduleStep = (platform::ThisModule().AddRegistrationStep(&UpdateModuleRegistry), true);

// The service module exists before the program entry runs and serves this library's classes.
const bool g_moduleInitialised =
    (COstraServiceModule::Instance().Init(&platform::ThisModule()), true);

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_CoMFileTransfer, CCoMFileTransfer)
OBJECT_ENTRY_AUTO(CLSID_CoMScanServer, CCoMScanServer)
QUORIN_DLL_EXPORTS(LocalServer)

QUORIN_DLL_EXPORT int QuorinOstraMain(int argc, const char* const* argv) {
  return COstraServiceModule::Instance().Main(argc, argv);
}
