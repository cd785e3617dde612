// Registration scripts: the registry keys a module writes when it registers and removes when
// it unregisters (the role of ATL's .rgs scripts), as data.
//
// Key modes follow the registrar:
//   Normal       created on register; on unregister its script values and subkeys go, and the
//                key itself goes when no other subkey is left under it;
//   ForceRemove  deleted with everything below it before it is written, and on unregister;
//   NoRemove     created on register, never removed itself (only its script subkeys are).
// Texts and key names may hold replacements "%NAME%" ("%%" is a percent sign); the module gives
// MODULE (its file's full path) and MODULETYPE ("InprocServer32" or "LocalServer32"); callers
// add their own (FriendlyName, APPID, MODULEGUID, ...).
//
// A local server's module is loaded into the client's process (there is no cross-process
// marshalling), so its LocalServer32 default value names the server's shared library, the one
// that exports DllGetClassObject; HandleServerCommandLine registers that path.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/com/module.h"
#include "platform/registry/registry.h"

namespace platform {

enum class ScriptKeyMode { Normal, ForceRemove, NoRemove };

struct ScriptValue {
  std::u16string name;  // empty: the key's default value
  DWORD type = REG_SZ;  // REG_SZ (text) or REG_DWORD (number)
  std::u16string text;
  DWORD number = 0;
};

struct ScriptKey {
  std::u16string name;
  ScriptKeyMode mode = ScriptKeyMode::Normal;
  std::vector<ScriptValue> values;
  std::vector<ScriptKey> subkeys;
};

struct RegistryScript {
  HKEY root = HKEY_CLASSES_ROOT;
  std::vector<ScriptKey> keys;
};

using Replacements = std::vector<std::pair<std::u16string, std::u16string>>;

// Writes (bRegister TRUE) or removes the script's keys in `view` (KEY_WOW64_64KEY or
// KEY_WOW64_32KEY). Registering stops at the first failure; unregistering goes on and returns
// the first. Failures are HRESULT_FROM_WIN32 of a registry error, or E_INVALIDARG for an
// unknown replacement; keys already missing count as removed.
HRESULT ApplyRegistryScript(const RegistryScript& script, const Replacements& replacements,
                            BOOL bRegister, REGSAM view);

// What a standard class script holds. Null texts and GUIDs are left out of the script.
struct ClassRegistration {
  const CLSID* clsid = nullptr;
  const char16_t* progId = nullptr;                    // "Vendor.Class.1"
  const char16_t* versionIndependentProgId = nullptr;  // "Vendor.Class", CurVer = progId
  const char16_t* description = nullptr;               // the keys' default value
  const char16_t* threadingModel = nullptr;            // "free", "Apartment", "Both", ...
  const GUID* appId = nullptr;                         // value AppID on the class key
  const GUID* typeLib = nullptr;                       // subkey TypeLib
  bool programmable = true;                            // subkey Programmable
};

// The standard script of a class (percent signs in the registration texts are literal): the ProgID key (default description, subkey CLSID), the
// version-independent ProgID key (also CurVer), and under NoRemove CLSID the ForceRemove
// class key with ProgID, VersionIndependentProgID, Programmable, %MODULETYPE% (default
// %MODULE%, ThreadingModel), TypeLib and the AppID value.
RegistryScript ClassScript(const ClassRegistration& registration);

// MODULE and MODULETYPE for a module registering as `kind`.
Replacements ModuleReplacements(const CAtlModule& module, ServerKind kind);

// Writes or removes a class's standard entries with its module's replacements.
HRESULT RegisterClassEntries(const ClassRegistration& registration, const CAtlModule& module,
                             ServerKind kind);
HRESULT UnregisterClassEntries(const ClassRegistration& registration, const CAtlModule& module,
                               ServerKind kind);
// RegisterClassEntries or UnregisterClassEntries, with the kind the module is registering as.
HRESULT UpdateClassRegistration(const CAtlModule& module, const ClassRegistration& registration,
                                BOOL bRegister);

}  // namespace platform
