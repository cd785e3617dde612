/*
 * Turns typed reads and writes of logging values into registry calls on one key, which OpenMainKey
 * reaches level by level: base, brand, then the key named by m_key. Booleans and longs are read
 * through QueryDword, strings by ReadString itself, and the writers all end in SetValue. The
 * read-or-create methods join both halves: a reader that fails has already stored the default in
 * value, so value can go straight to the writer.
 */
#include "framework/core/mloggersettings.h"

#include <vector>

#include "platform/registry/registry.h"

namespace {

// The 64-bit view reaches the 32-bit modules' keys through the explicit Wow6432Node path; the
// 32-bit view is redirected there by the registry itself.
#if defined(QUORIN_VIEW32) && QUORIN_VIEW32
constexpr const TCHAR* kBaseKey = _T("Software");
#else
constexpr const TCHAR* kBaseKey = _T("Software\\Wow6432Node");
#endif
constexpr const TCHAR* kBrandKey = _T("Quorin");
// KEY_SET_VALUE is what RegSetValueEx needs on the main key; KEY_CREATE_SUB_KEY is for making the
// levels below.
constexpr REGSAM kWriteRights = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

// RegCreateKeyEx opens the key when it exists and creates it otherwise, so a missing level is not
// an error in itself. The caller closes the key returned.
HKEY CreateBelow(HKEY parent, const TCHAR* name, REGSAM rights) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr, &key,
                     &disposition) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Base and brand keys are opened with the write rights when allowed, else for reading; the
// main key needs the rights asked for. Null on failure.
HKEY OpenMainKey(const MString& mainKey, bool write) {
  const REGSAM wanted = write ? kWriteRights : KEY_READ;
  HKEY base = nullptr;
  // A writer refused the write rights tries again with KEY_READ, since the base is only a step on
  // the way; a reader has one attempt.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kBaseKey, 0, wanted, &base) != ERROR_SUCCESS &&
      (!write || RegOpenKeyEx(HKEY_LOCAL_MACHINE, kBaseKey, 0, KEY_READ, &base) != ERROR_SUCCESS)) {
    // Windows always has the base key; a fresh registry may not, so a writer creates it.
    if (!write || !(base = CreateBelow(HKEY_LOCAL_MACHINE, kBaseKey, wanted))) return nullptr;
  }
  HKEY brand = CreateBelow(base, kBrandKey, wanted);
  if (!brand && write) brand = CreateBelow(base, kBrandKey, KEY_READ);
  // Closed before brand is tested, so the failing path does not leak the base handle.
  RegCloseKey(base);
  if (!brand) return nullptr;
  // There is no fallback to reading here: a writer gets null rather than a handle on which
  // RegSetValueEx would fail.
  HKEY main = CreateBelow(brand, mainKey, wanted);
  RegCloseKey(brand);
  return main;
}

}  // namespace

bool MLoggerSettings::QueryDword(const TCHAR* name, DWORD& data) const {
  HKEY key = OpenMainKey(m_key, false);
  if (!key) return false;
  DWORD buffer = 0;
  DWORD size = sizeof(buffer);
  DWORD type = 0;
  // size goes in as the room available, 4 bytes. A longer value makes the query fail, and data is
  // then left untouched.
  const LONG status =
      RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&buffer), &size);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return false;
  data = buffer;
  return true;
}

bool MLoggerSettings::ReadBool(const TCHAR* name, bool& value, bool deflt) const {
  value = deflt;
  DWORD data = 0;
  if (!QueryDword(name, data)) return false;
  value = data != 0;
  return true;
}

bool MLoggerSettings::ReadLong(const TCHAR* name, LONG& value, LONG deflt) const {
  value = deflt;
  DWORD data = 0;
  if (!QueryDword(name, data)) return false;
  // The bits are kept as they are: a stored 0xFFFFFFFF reads as -1, and WriteLong stores -1 as the
  // same bits.
  value = static_cast<LONG>(data);
  return true;
}

bool MLoggerSettings::ReadString(const TCHAR* name, MString& value, const MString& deflt) const {
  value = deflt;
  HKEY key = OpenMainKey(m_key, false);
  if (!key) return false;
  DWORD size = 0;
  DWORD type = 0;
  // Without a buffer the query only reports the size of the data in bytes.
  bool ok = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    // Room for the data and a terminator, whatever the data holds.
    std::vector<TCHAR> text(size / sizeof(TCHAR) + 2, TCHAR(0));
    // size still holds the first answer and limits this call, so a value that has outgrown it in
    // between fails and the default stays.
    ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()),
                         &size) == ERROR_SUCCESS;
    if (ok) value = text.data();
  }
  RegCloseKey(key);
  return ok;
}

bool MLoggerSettings::SetValue(const TCHAR* name, DWORD type, const BYTE* data,
                               DWORD size) const {
  HKEY key = OpenMainKey(m_key, true);
  if (!key) return false;
  const LONG status = RegSetValueEx(key, name, 0, type, data, size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool MLoggerSettings::WriteBool(const TCHAR* name, bool value) const {
  return WriteLong(name, value ? 1 : 0);
}

bool MLoggerSettings::WriteLong(const TCHAR* name, LONG value) const {
  const DWORD data = static_cast<DWORD>(value);
  return SetValue(name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
}

bool MLoggerSettings::WriteString(const TCHAR* name, const MString& value) const {
  // The size is in bytes and counts the terminator, as REG_SZ data should: "abc" with a two-byte
  // TCHAR gives (3 + 1) * 2 = 8.
  const DWORD size = static_cast<DWORD>((value.GetLength() + 1) * sizeof(TCHAR));
  return SetValue(name, REG_SZ,
                  reinterpret_cast<const BYTE*>(static_cast<const TCHAR*>(value)), size);
}

void MLoggerSettings::ReadOrCreateBool(const TCHAR* name, bool& value, bool deflt) const {
  if (!ReadBool(name, value, deflt)) WriteBool(name, value);
}

void MLoggerSettings::ReadOrCreateLong(const TCHAR* name, LONG& value, LONG deflt) const {
  if (!ReadLong(name, value, deflt)) WriteLong(name, value);
}

void MLoggerSettings::ReadOrCreateString(const TCHAR* name, MString& value,
                                         const MString& deflt) const {
  if (!ReadString(name, value, deflt)) WriteString(name, value);
}
