// The QuorinApi library: its object map, its module registration (the AppID keys and the type
// library) and its exports.
#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "api/QuorinApi/root/ccomquorinapi.h"
#include "api/QuorinApi/root/ccomquorinapidiagnostics.h"
#include "api/interfaces/quorinapicycles.h"
#include "platform/com/objectmap.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

namespace {

// Describes the AppID branch as an in-memory tree and hands it to ApplyRegistryScript, where
// bRegister chooses between adding and removing. One description serves both directions, so a key
// added here is also covered by removal.
HRESULT UpdateModuleRegistry(BOOL bRegister) {
  char16_t appId[39];
  // A GUID in braces takes 38 characters, and the terminating null makes 39.
  StringFromGUID2(kQuorinApiAppId, appId, 39);
  platform::ScriptKey id{appId, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinApi"}}, {}};
  platform::ScriptKey dll{u"QuorinApi.DLL", platform::ScriptKeyMode::Normal,
                          {{u"AppID", REG_SZ, appId}}, {}};
  // AppID is shared by all COM servers on the machine, so it is marked NoRemove. Unregistering
  // deletes only the two Normal keys below it.
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT, {{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {id, dll}}}};
  return platform::ApplyRegistryScript(
      script,
      platform::ModuleReplacements(platform::ThisModule(), platform::ThisModule().RegisteringKind()),
      bRegister, platform::ThisModule().RegistryView());
}

// The type library's key: its name, the module for its language, and the description of
// each record that clients pass in arrays.
HRESULT UpdateTypeLibraryRegistry(BOOL bRegister) {
  platform::ScriptKey version{u"1.0", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinApi"}}, {}};
  // 409 is the hexadecimal language identifier of US English, the same 0x0409 that a client passes
  // when it looks the library up.
  version.subkeys.push_back({u"409", platform::ScriptKeyMode::Normal, {},
                             {{u"linux64", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"%MODULE%"}}, {}}}});
  version.subkeys.push_back({u"FLAGS", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"0"}}, {}});
  // The record's key name is its GUID, and Size is taken from the compiled structure, so the
  // registered size follows the structure if its layout changes.
  const platform::ScriptKey position2D{
      platform::GuidToString<char16_t>(RECORDID_Position2D), platform::ScriptKeyMode::Normal,
      {{u"", REG_SZ, u"Position2D"}, {u"Size", REG_DWORD, u"", sizeof(Position2D)}}, {}};
  version.subkeys.push_back({u"Record", platform::ScriptKeyMode::Normal, {}, {position2D}});
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT,
      {{u"TypeLib", platform::ScriptKeyMode::NoRemove, {},
        {{platform::GuidToString<char16_t>(LIBID_QuorinApi), platform::ScriptKeyMode::Normal, {}, {version}}}}}};
  return platform::ApplyRegistryScript(
      script,
      platform::ModuleReplacements(platform::ThisModule(), platform::ThisModule().RegisteringKind()),
      bRegister, platform::ThisModule().RegistryView());
}

// The comma expression yields true after adding the step, so the steps are added while the
// module's static objects are initialised, before a client can call DllRegisterServer. Within this
// file they are added in the order written.
const bool g_moduleStep = (platform::ThisModule().AddRegistrationStep(&UpdateModuleRegistry), true);
const bool g_typeLibraryStep = (platform::ThisModule().AddRegistrationStep(&UpdateTypeLibraryRegistry), true);

}  // namespace

// Ties each CLSID to the class that implements it. A class without an entry, such as the settings
// object that the root object hands out, is refused by DllGetClassObject.
OBJECT_ENTRY_AUTO(CLSID_CCoMLocaliserTriggerParameters, CCoMLocaliserTriggerParameters)
OBJECT_ENTRY_AUTO(CLSID_CCoMLocaliserTriggerProperties, CCoMLocaliserTriggerProperties)
OBJECT_ENTRY_AUTO(CLSID_CCoMQuorinApi, CCoMQuorinApi)
OBJECT_ENTRY_AUTO(CLSID_CCoMQuorinApiDiagnostics, CCoMQuorinApiDiagnostics)
QUORIN_DLL_EXPORTS(InprocServer)
