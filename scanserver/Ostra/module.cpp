// The scan runtime's library: its class object, its module registration (the AppID keys) and
// the COM exports; the server program takes its command line.
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"
#include "scanserver/Ostra/ccomfiletransfer.h"

namespace {

HRESULT UpdateModuleRegistry(BOOL bRegister) {
  char16_t appId[39];
  StringFromGUID2(kOstraAppId, appId, 39);
  platform::ScriptKey id{appId, platform::ScriptKeyMode::Normal,
                         {{u"", REG_SZ, u"QuorinOstraNimba35"}}, {}};
  platform::ScriptKey program{u"QuorinOstraNimba35.exe", platform::ScriptKeyMode::Normal,
                              {{u"AppID", REG_SZ, appId}}, {}};
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT, {{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {id, program}}}};
  return platform::ApplyRegistryScript(
      script,
      platform::ModuleReplacements(platform::ThisModule(), platform::ThisModule().RegisteringKind()),
      bRegister, platform::ThisModule().RegistryView());
}

const bool g_moduleStep = (platform::ThisModule().AddRegistrationStep(&UpdateModuleRegistry), true);

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_CoMFileTransfer, CCoMFileTransfer)
QUORIN_DLL_EXPORTS(LocalServer)

// The module, for the server program's command line.
QUORIN_DLL_EXPORT CAtlModule* QuorinOstraModule() { return &platform::ThisModule(); }
