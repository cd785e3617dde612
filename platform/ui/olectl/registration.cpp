/*
 * Writes and deletes the registry entries that let COM find controls, property pages and their
 * type libraries. The register functions build key paths under HKEY_CLASSES_ROOT and hand them to
 * SetText or MakeKey one at a time, stopping at the first error; entries written before it stay.
 * The unregister functions delete whole key trees, so they need only the ids. On top of these, the
 * library functions combine the type library's entries with the registration of the module's
 * classes.
 */
#include "platform/ui/olectl/registration.h"

#include <string>

#include "platform/chars/utf.h"
#include "platform/guid/guid.h"
#include "platform/registry/registry.h"

namespace platform::olectl {

namespace {

// The braced text is 38 characters, so 40 leaves room for the terminator.
std::u16string Braced(REFGUID guid) {
  char16_t text[40] = {};
  StringFromGUID2(guid, text, 40);
  return text;
}

// Sets the REG_SZ value `name` (null: the default) of HKEY_CLASSES_ROOT\path, creating the key.
LONG SetText(const std::u16string& path, const char16_t* name, const std::u16string& value) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr);
  if (rc != ERROR_SUCCESS) return rc;
  // REG_SZ data is counted in bytes and includes the terminator: "1.0" is stored as 8 bytes.
  rc = RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                      static_cast<DWORD>((value.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return rc;
}

LONG MakeKey(const std::u16string& path) {
  HKEY key = nullptr;
  LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr);
  if (rc == ERROR_SUCCESS) RegCloseKey(key);
  return rc;
}

// A missing tree counts as deleted, which lets an unregistration be repeated.
LONG DeleteTree(const std::u16string& path) {
  const LONG rc = RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str());
  return rc == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : rc;
}

std::u16string Version(WORD major, WORD minor) {
  return platform::Utf8ToUtf16(std::to_string(major) + "." + std::to_string(minor));
}

HRESULT Result(LONG rc) { return rc == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(rc)); }

}  // namespace

HRESULT RegisterControlClass(const ControlClass& c) {
  if (!c.progId || !c.userTypeName || !c.modulePath) return E_INVALIDARG;
  const std::u16string key = u"CLSID\\" + Braced(c.clsid);
  const std::u16string path = c.modulePath;
  // The rows are written in order, and a null name means the key's default value. InprocServer32
  // appears twice because it holds two values; the last two rows sit under the ProgID, not the
  // CLSID, and lead from that name back to the class.
  const struct {
    std::u16string key;
    const char16_t* name;
    std::u16string value;
  } texts[] = {
      {key, nullptr, c.userTypeName},
      {key + u"\\InprocServer32", nullptr, path},
      {key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {key + u"\\ProgID", nullptr, c.progId},
      {key + u"\\Version", nullptr, Version(c.major, c.minor)},
      {key + u"\\TypeLib", nullptr, Braced(c.libid)},
      {key + u"\\MiscStatus", nullptr, u"0"},
      {key + u"\\MiscStatus\\1", nullptr, platform::Utf8ToUtf16(std::to_string(c.miscStatus))},
      {key + u"\\ToolboxBitmap32", nullptr,
       path + u", " + platform::Utf8ToUtf16(std::to_string(c.toolboxBitmapId))},
      {c.progId, nullptr, c.userTypeName},
      {std::u16string(c.progId) + u"\\CLSID", nullptr, Braced(c.clsid)},
  };
  for (const auto& t : texts) {
    if (const LONG rc = SetText(t.key, t.name, t.value); rc != ERROR_SUCCESS) return Result(rc);
  }
  for (const char16_t* empty : {u"\\Control", u"\\Programmable"}) {
    if (const LONG rc = MakeKey(key + empty); rc != ERROR_SUCCESS) return Result(rc);
  }
  return S_OK;
}

HRESULT UnregisterControlClass(const ControlClass& c) {
  if (!c.progId) return E_INVALIDARG;
  // The ProgID tree is deleted only after the CLSID tree is gone; a failure here leaves it in
  // place.
  if (const LONG rc = DeleteTree(u"CLSID\\" + Braced(c.clsid)); rc != ERROR_SUCCESS) return Result(rc);
  return Result(DeleteTree(c.progId));
}

HRESULT RegisterTypeLibrary(REFGUID libid, WORD major, WORD minor, const char16_t* name,
                            const char16_t* path) {
  if (!name || !path) return E_INVALIDARG;
  const std::u16string key = u"TypeLib\\" + Braced(libid) + u"\\" + Version(major, minor);
  std::u16string folder = path;
  const std::size_t slash = folder.find_last_of(u"/\\");
  // The path up to its last separator of either kind: "/opt/quorin/probe.so" gives "/opt/quorin",
  // and a bare file name gives an empty HELPDIR.
  folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
  // The first row spells out the pair type, and the list's element type is deduced from it alone.
  for (const auto& [sub, value] : {std::pair<std::u16string, std::u16string>{u"", name},
                                   {u"\\0\\win32", path},
                                   {u"\\FLAGS", u"0"},
                                   {u"\\HELPDIR", folder}}) {
    if (const LONG rc = SetText(key + sub, nullptr, value); rc != ERROR_SUCCESS) return Result(rc);
  }
  return S_OK;
}

HRESULT UnregisterTypeLibrary(REFGUID libid, WORD major, WORD minor) {
  // Deletes just this version's key; the {libid} key above it stays.
  return Result(DeleteTree(u"TypeLib\\" + Braced(libid) + u"\\" + Version(major, minor)));
}

HRESULT RegisterPageClass(const PageClass& p) {
  if (!p.progId || !p.userTypeName || !p.modulePath) return E_INVALIDARG;
  const std::u16string key = u"CLSID\\" + Braced(p.clsid);
  const struct {
    std::u16string key;
    const char16_t* name;
    std::u16string value;
  } texts[] = {
      {key, nullptr, p.userTypeName},
      {key + u"\\InprocServer32", nullptr, p.modulePath},
      {key + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
      {key + u"\\ProgID", nullptr, p.progId},
      {p.progId, nullptr, p.userTypeName},
      {std::u16string(p.progId) + u"\\CLSID", nullptr, Braced(p.clsid)},
  };
  for (const auto& t : texts) {
    if (const LONG rc = SetText(t.key, t.name, t.value); rc != ERROR_SUCCESS) return Result(rc);
  }
  return S_OK;
}

HRESULT UnregisterPageClass(const PageClass& p) {
  if (!p.progId) return E_INVALIDARG;
  if (const LONG rc = DeleteTree(u"CLSID\\" + Braced(p.clsid)); rc != ERROR_SUCCESS) return Result(rc);
  return Result(DeleteTree(p.progId));
}

HRESULT RegisterControlLibrary(CAtlModule& module, REFGUID libid, WORD major, WORD minor,
                               const char16_t* name) {
  // A failure becomes the self-registration code of its stage, so the underlying error is not
  // passed on. Without the type library the classes are not attempted.
  if (FAILED(RegisterTypeLibrary(libid, major, minor, name, module.ModulePath().c_str()))) {
    return SELFREG_E_TYPELIB;
  }
  return FAILED(module.RegisterServer(ServerKind::InprocServer)) ? SELFREG_E_CLASS : S_OK;
}

HRESULT UnregisterControlLibrary(CAtlModule& module, REFGUID libid, WORD major, WORD minor) {
  // A type library that is already missing is no failure, because DeleteTree reports it as
  // success; the classes are then still unregistered.
  if (FAILED(UnregisterTypeLibrary(libid, major, minor))) return SELFREG_E_TYPELIB;
  return FAILED(module.UnregisterServer(ServerKind::InprocServer)) ? SELFREG_E_CLASS : S_OK;
}

}  // namespace platform::olectl
