/*
 * Turns a class's registration data into a tree of script keys and applies that tree to the
 * registry, writing it or removing it. ClassScript builds the tree, ModuleReplacements supplies
 * the values for its percent names, and ApplyRegistryScript hands each top-level key to a
 * ScriptRunner, which recurses through the subkeys. Registering and unregistering build the script
 * in the same way, so both need the same ClassRegistration if the removal is to find what was
 * written. Names and texts stay unexpanded until the runner reaches them.
 */
#include "platform/com/registrar.h"

#include <string_view>

#include "platform/guid/guid.h"

namespace platform {

namespace {


HRESULT FromWin32(LONG rc) { return HRESULT_FROM_WIN32(static_cast<DWORD>(rc)); }

// Copies text to out, replacing each %NAME% by its value: with MODULETYPE set to InprocServer32,
// "%MODULETYPE%" becomes "InprocServer32", and "50%%" becomes "50%". Inserted values are not
// scanned again, so a percent sign in a module path survives. An unpaired percent sign or an
// unknown name gives false and leaves out partly filled, so callers must drop it then.
bool Expand(const std::u16string& text, const Replacements& replacements, std::u16string& out) {
  out.clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') {
      out += text[i];
      continue;
    }
    size_t end = text.find(u'%', i + 1);
    if (end == std::u16string::npos) return false;
    std::u16string_view name(text.data() + i + 1, end - i - 1);
    if (name.empty()) {
      out += u'%';
    } else {
      bool found = false;
      for (const auto& [key, value] : replacements) {
        if (key == name) {
          out += value;
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    // Moves to the closing percent sign; the loop's increment then steps past it.
    i = end;
  }
  return true;
}

class ScriptRunner {
 public:
  ScriptRunner(const Replacements& replacements, REGSAM view)
      : replacements_(replacements), view_(view) {}

  // Writes the key's values first, then its subkeys depth first, each created relative to the open
  // parent handle. A failure stops the walk but does not undo the keys already written.
  HRESULT Register(HKEY parent, const ScriptKey& key) {
    std::u16string name;
    if (!Expand(key.name, replacements_, name)) return E_INVALIDARG;
    // Deleting first keeps values and subkeys of an earlier registration from surviving. On a
    // first registration the key is missing, which is no error.
    if (key.mode == ScriptKeyMode::ForceRemove) {
      LONG rc = registry::RegDeleteTreeW(parent, name.c_str(), view_);
      if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return FromWin32(rc);
    }
    HKEY handle = nullptr;
    // This opens the key if it exists already, so a Normal or NoRemove key keeps entries that the
    // script does not name.
    LONG rc = registry::RegCreateKeyExW(parent, name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_WRITE | view_, nullptr, &handle, nullptr);
    if (rc != ERROR_SUCCESS) return FromWin32(rc);
    HRESULT hr = S_OK;
    for (const auto& value : key.values) {
      hr = SetValue(handle, value);
      if (FAILED(hr)) break;
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < key.subkeys.size(); ++i) {
      hr = Register(handle, key.subkeys[i]);
    }
    RegCloseKey(handle);
    return hr;
  }

  // Works from the leaves upwards: the script's subkeys go first, and only then can the key be
  // judged empty. A ForceRemove key is deleted whole, without visiting its script subkeys.
  HRESULT Unregister(HKEY parent, const ScriptKey& key) {
    std::u16string name;
    if (!Expand(key.name, replacements_, name)) return E_INVALIDARG;
    if (key.mode == ScriptKeyMode::ForceRemove) return Delete(parent, name);
    HKEY handle = nullptr;
    LONG rc = registry::RegOpenKeyExW(parent, name.c_str(), 0, KEY_READ | KEY_WRITE | view_, &handle);
    if (rc == ERROR_FILE_NOT_FOUND) return S_OK;
    if (rc != ERROR_SUCCESS) return FromWin32(rc);
    HRESULT hr = S_OK;
    for (const auto& subkey : key.subkeys) {
      HRESULT sub = Unregister(handle, subkey);
      if (FAILED(sub) && SUCCEEDED(hr)) hr = sub;
    }
    // Must follow the loop, so that subkeys just removed no longer count, and precede the close,
    // because it queries the handle. If the query fails, the key counts as not empty and stays.
    bool empty = HasNoSubkeys(handle);
    RegCloseKey(handle);
    if (FAILED(hr) || key.mode == ScriptKeyMode::NoRemove || !empty) return hr;
    return Delete(parent, name);
  }

 private:
  HRESULT SetValue(HKEY handle, const ScriptValue& value) {
    std::u16string name;
    if (!Expand(value.name, replacements_, name)) return E_INVALIDARG;
    LONG rc;
    if (value.type == REG_DWORD) {
      rc = RegSetValueExW(handle, name.c_str(), 0, REG_DWORD,
                          reinterpret_cast<const BYTE*>(&value.number), sizeof(DWORD));
    } else {
      std::u16string text;
      if (!Expand(value.text, replacements_, text)) return E_INVALIDARG;
      // The registry wants the size in bytes with the terminator: the 4 characters of "Both" are
      // stored as 10 bytes.
      rc = RegSetValueExW(handle, name.c_str(), 0, value.type,
                          reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
    }
    return rc == ERROR_SUCCESS ? S_OK : FromWin32(rc);
  }

  HRESULT Delete(HKEY parent, const std::u16string& name) {
    LONG rc = registry::RegDeleteTreeW(parent, name.c_str(), view_);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) return S_OK;
    return FromWin32(rc);
  }

  static bool HasNoSubkeys(HKEY handle) {
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    return subkeys == 0;
  }

  // Held by reference, so the replacements must outlive the runner.
  const Replacements& replacements_;
  REGSAM view_;
};

ScriptValue Text(std::u16string name, std::u16string text) {
  return ScriptValue{std::move(name), REG_SZ, std::move(text), 0};
}

ScriptKey KeyWithDefault(std::u16string name, std::u16string text) {
  ScriptKey key{std::move(name), ScriptKeyMode::Normal, {}, {}};
  key.values.push_back(Text(u"", std::move(text)));
  return key;
}

// Script texts are expanded, so literal percent signs in the registration data are doubled.
std::u16string Literal(const char16_t* text) {
  std::u16string out;
  for (const char16_t* p = text; *p; ++p) {
    out += *p;
    // Expand turns the pair back into one sign: "100% pure" is held in the script as "100%% pure"
    // and written as "100% pure".
    if (*p == u'%') out += u'%';
  }
  return out;
}

}  // namespace

HRESULT ApplyRegistryScript(const RegistryScript& script, const Replacements& replacements,
                            BOOL bRegister, REGSAM view) {
  ScriptRunner runner(replacements, view);
  HRESULT first = S_OK;
  for (const auto& key : script.keys) {
    HRESULT hr = bRegister ? runner.Register(script.root, key) : runner.Unregister(script.root, key);
    if (FAILED(hr)) {
      if (bRegister) return hr;
      if (SUCCEEDED(first)) first = hr;
    }
  }
  return first;
}

// r.clsid must not be null, as it is dereferenced at once. GUID texts hold no percent signs and so
// go in without Literal.
RegistryScript ClassScript(const ClassRegistration& r) {
  const std::u16string clsid = GuidToString<char16_t>(*r.clsid);
  const std::u16string description = r.description ? Literal(r.description) : u"";
  RegistryScript script;
  auto progIdKey = [&](const char16_t* progId) {
    ScriptKey key{Literal(progId), ScriptKeyMode::Normal, {}, {}};
    if (r.description) key.values.push_back(Text(u"", description));
    key.subkeys.push_back(KeyWithDefault(u"CLSID", clsid));
    return key;
  };
  if (r.progId) script.keys.push_back(progIdKey(r.progId));
  if (r.versionIndependentProgId) {
    ScriptKey key = progIdKey(r.versionIndependentProgId);
    if (r.progId) key.subkeys.push_back(KeyWithDefault(u"CurVer", Literal(r.progId)));
    script.keys.push_back(std::move(key));
  }
  ScriptKey classKey{clsid, ScriptKeyMode::ForceRemove, {}, {}};
  if (r.description) classKey.values.push_back(Text(u"", description));
  if (r.appId) classKey.values.push_back(Text(u"AppID", GuidToString<char16_t>(*r.appId)));
  if (r.progId) classKey.subkeys.push_back(KeyWithDefault(u"ProgID", Literal(r.progId)));
  if (r.versionIndependentProgId) {
    classKey.subkeys.push_back(
        KeyWithDefault(u"VersionIndependentProgID", Literal(r.versionIndependentProgId)));
  }
  if (r.programmable) {
    classKey.subkeys.push_back(ScriptKey{u"Programmable", ScriptKeyMode::ForceRemove, {}, {}});
  }
  // These two texts skip Literal on purpose: their percent names must reach Expand intact, so that
  // one script serves both server kinds.
  ScriptKey server = KeyWithDefault(u"%MODULETYPE%", u"%MODULE%");
  if (r.threadingModel) server.values.push_back(Text(u"ThreadingModel", Literal(r.threadingModel)));
  classKey.subkeys.push_back(std::move(server));
  if (r.typeLib) classKey.subkeys.push_back(KeyWithDefault(u"TypeLib", GuidToString<char16_t>(*r.typeLib)));
  // The CLSID key is shared by every registered class, so NoRemove keeps it while the runner goes
  // below it to delete this class's key.
  ScriptKey clsidRoot{u"CLSID", ScriptKeyMode::NoRemove, {}, {}};
  clsidRoot.subkeys.push_back(std::move(classKey));
  script.keys.push_back(std::move(clsidRoot));
  return script;
}

Replacements ModuleReplacements(const CAtlModule& module, ServerKind kind) {
  return {{u"MODULE", module.ModulePath()},
          {u"MODULETYPE",
           kind == ServerKind::LocalServer ? u"LocalServer32" : u"InprocServer32"}};
}

HRESULT RegisterClassEntries(const ClassRegistration& registration, const CAtlModule& module,
                             ServerKind kind) {
  return ApplyRegistryScript(ClassScript(registration), ModuleReplacements(module, kind), TRUE,
                             module.RegistryView());
}

// The class key is ForceRemove, so its server subkey goes with it whichever kind is passed.
HRESULT UnregisterClassEntries(const ClassRegistration& registration, const CAtlModule& module,
                               ServerKind kind) {
  return ApplyRegistryScript(ClassScript(registration), ModuleReplacements(module, kind), FALSE,
                             module.RegistryView());
}

HRESULT UpdateClassRegistration(const CAtlModule& module, const ClassRegistration& registration,
                                BOOL bRegister) {
  return bRegister ? RegisterClassEntries(registration, module, module.RegisteringKind())
                   : UnregisterClassEntries(registration, module, module.RegisteringKind());
}

}  // namespace platform
