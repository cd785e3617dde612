// The QuorinApi library: its object map, its module registration (the AppID keys) and its
// exports.
#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "api/QuorinApi/root/ccomquorinapi.h"
#include "api/QuorinApi/root/ccomquorinapidiagnostics.h"
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

namespace {

HRESULT UpdateModuleRegistry(BOOL bRegister) {
  char16_t appId[39];
  StringFromGUID2(kQuorinApiAppId, appId, 39);
  platform::ScriptKey id{appId, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinApi"}}, {}};
  platform::ScriptKey dll{u"QuorinApi.DLL", platform::ScriptKeyMode::Normal,
                          {{u"AppID", REG_SZ, appId}}, {}};
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT, {{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {id, dll}}}};
  return platform::ApplyRegistryScript(
      script,
      platform::ModuleReplacements(platform::ThisModule(), platform::ThisModule().RegisteringKind()),
      bRegister, platform::ThisModule().RegistryView());
}

const bool g_moduleStep = (platform::ThisModule().AddRegistrationStep(&UpdateModuleRegistry), true);

}  // namespace

OBJECT_ENTRY_AUTO(CLSID_CCoMLocaliserTriggerParameters, CCoMLocaliserTriggerParameters)
OBJECT_ENTRY_AUTO(CLSID_CCoMLocaliserTriggerProperties, CCoMLocaliserTriggerProperties)
OBJECT_ENTRY_AUTO(CLSID_CCoMQuorinApi, CCoMQuorinApi)
OBJECT_ENTRY_AUTO(CLSID_CCoMQuorinApiDiagnostics, CCoMQuorinApiDiagnostics)
QUORIN_DLL_EXPORTS(InprocServer)
