/*
 * Writes the library's registry entries through two routes. The ATL classes and the AppID keys are
 * described as scripts and handed to ApplyRegistryScript, while the scanner families come from one
 * fixed table and are written with direct registry calls. UpdateComponentsRegistry walks that
 * table and calls WriteFamily or RemoveFamily for each entry; WriteFamily builds the family's key
 * from the small helpers, which pass Win32 codes up so that the first failure ends the walk.
 * Nothing already written is rolled back.
 */
#include "api/KeskDScannerCtrls/keskdregistration.h"

#include <string>
#include <vector>

#include "api/interfaces/keskdscannerctrls.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"
#include "platform/registry/scoped_key.h"

namespace {

// One control of a family's page list: caption string id and icon id (QuorinCtrls' resources).
struct ComponentControl {
  // These stay text although two of them hold numbers, because SetControl joins all three into one
  // multi-string value.
  const char16_t* caption;
  const char16_t* progId;
  const char16_t* icon;
};

// The family name becomes the sub-key and the factory its SettingsFactory value. The two lists
// become separate sub-keys, and an item's place in its list decides its value name.
struct FamilyEntry {
  const char16_t* family;
  const char16_t* factory;
  std::vector<ComponentControl> measurement;
  std::vector<ComponentControl> diagnostics;
};

const char16_t kMeasCtrl[] = u"KeskDScannerCtrls.MeasSettingsCtrl.1";
const char16_t kRoiCtrl[] = u"KeskDScannerCtrls.RoiSettingsCtrl.1";
const char16_t kRoiG2Ctrl[] = u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1";
const char16_t kDiagCtrl[] = u"KeskDScannerCtrls.DiagnosticsCtrl.1";

const std::vector<FamilyEntry>& Families() {
  // Built on the first call rather than when the library loads. Only the first and third families
  // list a region-of-interest control, each a different one; the others get a single measurement
  // control.
  static const std::vector<FamilyEntry> families = {
      {u"ScannerFamilies.CoMKeskDScanner.1", kCoKeskDSettingsFactoryProgId,
       {{u"2004", kMeasCtrl, u"1007"}, {u"2005", kRoiCtrl, u"1008"}},
       {{u"2002", kDiagCtrl, u"1009"}}},
      {u"ScannerFamilies.CoMKeskCScanner.1", kCoKeskCSettingsFactoryProgId,
       {{u"2004", kMeasCtrl, u"1007"}},
       {{u"2002", kDiagCtrl, u"1009"}}},
      {u"ScannerFamilies.CoMKeskDG2Scanner.1", kCoKeskDG2SettingsFactoryProgId,
       {{u"2004", kMeasCtrl, u"1011"}, {u"2005", kRoiG2Ctrl, u"1008"}},
       {{u"2002", kDiagCtrl, u"1012"}}},
      {u"ScannerFamilies.CoMKeskCG2Scanner.1", kCoKeskCG2SettingsFactoryProgId,
       {{u"2004", kMeasCtrl, u"1011"}},
       {{u"2002", kDiagCtrl, u"1012"}}},
      {u"ScannerFamilies.CoMVintaDScanner.1", kCoVintaDSettingsFactoryProgId,
       {{u"2004", kMeasCtrl, u"1006"}},
       {{u"2002", kDiagCtrl, u"1002"}}},
  };
  return families;
}

// The 64-bit view, whatever the registrar's.
constexpr REGSAM kComponentsView = KEY_WOW64_64KEY;

using platform::registry::ScopedKey;

// Opens the key if it exists and otherwise creates it with its missing parents, so WriteFamily can
// ask for the SettingsObject key straight after deleting the whole family.
LONG CreateKey(HKEY parent, const std::u16string& name, ScopedKey* key) {
  return RegCreateKeyExW(parent, name.c_str(), 0, nullptr, 0, KEY_WRITE | kComponentsView, nullptr,
                         key->Receive(), nullptr);
}

// A null name sets the key's default value. The size is in bytes and counts the terminator:
// "Scanner" has 7 characters, so (7 + 1) * 2 = 16 bytes are stored.
LONG SetText(HKEY key, const char16_t* name, const std::u16string& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// The index must lie in 1 to 9, since the value name gets a single digit: 1 gives "Control1", but
// 10 would give a colon.
LONG SetControl(HKEY key, int index, const ComponentControl& control) {
  std::u16string data;
  for (const char16_t* item : {control.caption, control.progId, control.icon}) {
    data += item;
    data += u'\0';
  }
  // A multi-string value ends with an empty string, hence one more null after the last item's own.
  // For "2004", the 36-character kMeasCtrl and "1007" that makes 5 + 37 + 5 + 1 = 48 characters,
  // or 96 bytes.
  data += u'\0';
  const std::u16string name = u"Control" + std::u16string(1, static_cast<char16_t>(u'0' + index));
  return RegSetValueExW(key, name.c_str(), 0, REG_MULTI_SZ,
                        reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size() * sizeof(char16_t)));
}

// The sub-key is created even for an empty list. Numbering starts at 1, and the loop stops at the
// first value that cannot be written.
LONG WriteControls(HKEY settings, const char16_t* name, const std::vector<ComponentControl>& list) {
  ScopedKey key;
  LONG rc = CreateKey(settings, name, &key);
  for (size_t i = 0; rc == ERROR_SUCCESS && i < list.size(); ++i) {
    rc = SetControl(key, static_cast<int>(i) + 1, list[i]);
  }
  return rc;
}

LONG WriteFamily(const FamilyEntry& entry) {
  const std::u16string path = std::u16string(kComponentsKey) + entry.family;
  // Deleting first keeps old values from surviving, such as a Control2 left over from a longer
  // list. On a first registration there is nothing to delete, so "not found" is no failure.
  LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
  ScopedKey settings;
  rc = CreateKey(HKEY_LOCAL_MACHINE, path + u"\\SettingsObject", &settings);
  if (rc == ERROR_SUCCESS) rc = SetText(settings, nullptr, u"Scanner");
  if (rc == ERROR_SUCCESS) rc = SetText(settings, u"SettingsFactory", entry.factory);
  if (rc == ERROR_SUCCESS) rc = WriteControls(settings, u"MeasurementControls", entry.measurement);
  if (rc == ERROR_SUCCESS) rc = WriteControls(settings, u"DiagnosticsControls", entry.diagnostics);
  return rc;
}

// A missing key counts as removed, so unregistering twice still succeeds.
LONG RemoveFamily(const FamilyEntry& entry) {
  const std::u16string path = std::u16string(kComponentsKey) + entry.family;
  const LONG rc = RegDeleteTreeW(HKEY_LOCAL_MACHINE, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

}  // namespace

HRESULT UpdateAtlClassRegistry(const platform::ClassRegistration& registration, BOOL bRegister) {
  platform::RegistryScript script = platform::ClassScript(registration);
  // The module's replacement APPID is empty: the class keys carry an empty AppID value.
  platform::ScriptKey& classKey = script.keys.back().subkeys.front();
  // Relies on ClassScript putting the class key first under its last top-level key; with another
  // layout the value would land under the wrong key.
  classKey.values.push_back({u"AppID", REG_SZ, u""});
  CAtlModule& module = platform::ThisModule();
  return platform::ApplyRegistryScript(
      script, platform::ModuleReplacements(module, module.RegisteringKind()), bRegister,
      module.RegistryView());
}

HRESULT UpdateAppIdRegistry(BOOL bRegister) {
  const std::u16string appId = platform::GuidToString<char16_t>(kKeskDScannerCtrlsAppId);
  platform::ScriptKey id{appId, platform::ScriptKeyMode::Normal,
                         {{u"", REG_SZ, u"KeskDScannerCtrls"}}, {}};
  platform::ScriptKey file{u"KeskDScannerCtrls.DLL", platform::ScriptKeyMode::Normal,
                           {{u"AppID", REG_SZ, appId}}, {}};
  // NoRemove protects the AppID parent, which other libraries share: unregistering takes away just
  // the two keys below it.
  const platform::RegistryScript script{
      HKEY_CLASSES_ROOT, {{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {id, file}}}};
  return platform::ApplyRegistryScript(script, {}, bRegister, platform::ThisModule().RegistryView());
}

HRESULT UpdateComponentsRegistry(BOOL bRegister) {
  for (const FamilyEntry& entry : Families()) {
    const LONG rc = bRegister ? WriteFamily(entry) : RemoveFamily(entry);
    // Families handled before the failing one keep their new state, and later ones are not
    // touched.
    if (rc != ERROR_SUCCESS) return HRESULT_FROM_WIN32(rc);
  }
  return S_OK;
}
