/*
 * Registers and unregisters a localiser driver's control library in three separate parts, each
 * with its own entry function. The components entry is written by direct registry calls that stop
 * at the first error. The AppID and class keys are instead described as scripts, which the
 * platform's registrar applies or takes back according to bRegister.
 */
#include "framework/controls/mdriverregistration.h"

#include <string>

#include "api/interfaces/quorinctrls.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace {

// Creating and deleting must both pass this flag, or a 32-bit process could delete in one registry
// view and write in the other.
constexpr REGSAM kComponentsView = KEY_WOW64_64KEY;

// Closes its key at the end of the scope, also on an early return. Pass it by pointer, since a
// copy would close the same handle again.
class RegKey {
 public:
  ~RegKey() {
    if (m_key) RegCloseKey(m_key);
  }
  HKEY* Receive() { return &m_key; }
  operator HKEY() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

LONG CreateComponentsKey(HKEY parent, const std::u16string& name, RegKey* key) {
  return RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_WRITE | kComponentsView,
                         nullptr, key->Receive(), nullptr);
}

// The size is in bytes and counts the terminator: "Localiser" gives (9 + 1) * 2 = 20. A null name
// sets the key's default value.
LONG SetString(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// REG_MULTI_SZ needs a null after each string and one more at the end: "a", "b" and "c" make 7
// characters, 14 bytes. An empty item would read as the end of the list.
LONG SetControlValue(HKEY key, std::size_t index, const MComponentControl& control) {
  std::u16string data;
  for (const char16_t* item : {control.caption, control.progId, control.icon}) {
    data += item;
    data += u'\0';
  }
  data += u'\0';
  const std::string number = std::to_string(index);
  const std::u16string name = u"Control" + std::u16string(number.begin(), number.end());
  return RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ,
                        reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size() * sizeof(char16_t)));
}

LONG WriteEntry(const MLocaliserComponents& components) {
  const std::u16string path = std::u16string(kComponentsKey) + components.driverProgId;
  LONG rc = platform::registry::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str(), kComponentsView);
  // Finding nothing to delete is normal on a first registration. Any other failure returns before
  // a key is created.
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
  RegKey settings;
  // RegCreateKeyExW also creates the missing keys on the way, here the driver's own key.
  rc = CreateComponentsKey(HKEY_LOCAL_MACHINE, path + u"\\SettingsObject", &settings);
  if (rc == ERROR_SUCCESS) rc = SetString(settings, nullptr, u"Localiser");
  if (rc == ERROR_SUCCESS) rc = SetString(settings, u"SettingsFactory", components.factoryProgId);
  for (const MComponentList& list : components.lists) {
    if (rc != ERROR_SUCCESS) break;
    RegKey key;
    // The list keys lie beneath SettingsObject, not beside it.
    rc = CreateComponentsKey(settings, list.name, &key);
    for (std::size_t i = 0; rc == ERROR_SUCCESS && i < list.controls.size(); ++i) {
      rc = SetControlValue(key, i + 1, list.controls[i]);
    }
  }
  return rc;
}

}  // namespace

HRESULT UpdateLocaliserComponentsRegistry(const MLocaliserComponents& components,
                                          BOOL bRegister) {
  if (bRegister) {
    const LONG rc = WriteEntry(components);
    return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(rc);
  }
  const std::u16string path = std::u16string(kComponentsKey) + components.driverProgId;
  const LONG rc = platform::registry::RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str(), kComponentsView);
  // An entry already gone counts as removed, so unregistering twice succeeds.
  return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(rc);
}

HRESULT UpdateDriverAppIdRegistry(const GUID& appId, const char16_t* name,
                                  const char16_t* fileName, BOOL bRegister) {
  const std::u16string id = platform::GuidToString<char16_t>(appId);
  platform::ScriptKey idKey{id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, name}}, {}};
  platform::ScriptKey fileKey{fileName, platform::ScriptKeyMode::Normal, {{u"AppID", REG_SZ, id}},
                              {}};
  // The AppID key is shared with other COM servers, hence NoRemove for it and Normal for the two
  // keys beneath.
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT,
      {{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, fileKey}}}};
  return platform::ApplyRegistryScript(script, {}, bRegister,
                                       platform::ThisModule().RegistryView());
}

HRESULT UpdateDriverAtlClassRegistry(const platform::ClassRegistration& registration,
                                     BOOL bRegister) {
  platform::RegistryScript script = platform::ClassScript(registration);
  // Relies on ClassScript putting the class's key first under the last root key.
  platform::ScriptKey& classKey = script.keys.back().subkeys.front();
  classKey.values.push_back({u"AppID", REG_SZ, u""});
  CAtlModule& module = platform::ThisModule();
  return platform::ApplyRegistryScript(
      script, platform::ModuleReplacements(module, module.RegisteringKind()), bRegister,
      module.RegistryView());
}
