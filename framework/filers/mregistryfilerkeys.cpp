/*
 * Walks from the hive through the base, brand and main keys to the group key, closing each parent
 * once the open of its child has been tried, so the caller receives one handle to close. The hive
 * and the group names are looked up afresh on each walk; SetRootKey and PushGroup therefore take
 * effect with the next OpenGroupKey.
 */
#include "framework/filers/mregistryfilerkeys.h"

namespace {

constexpr REGSAM kWriteRights = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;

HKEY CreateKey(HKEY parent, const TCHAR* name, REGSAM rights) {
  HKEY key = nullptr;
  // RegCreateKeyEx opens the key if it exists and creates it otherwise.
  if (RegCreateKeyEx(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, rights, nullptr, &key,
                     nullptr) != ERROR_SUCCESS) {
    return nullptr;
  }
  return key;
}

// Tries the write rights first, then read access alone, as a non-administrator may still
// pass through existing keys.
HKEY CreateKeyForWriting(HKEY parent, const TCHAR* name) {
  HKEY key = CreateKey(parent, name, kWriteRights);
  return key != nullptr ? key : CreateKey(parent, name, KEY_READ);
}

const TCHAR* BaseKeyName(HKEY hive) {
#if defined(QUORIN_VIEW32) && QUORIN_VIEW32
  (void)hive;
  return _T("Software");
#else
  return hive == HKEY_LOCAL_MACHINE ? _T("Software\\Wow6432Node") : _T("Software");
#endif
}

}  // namespace

bool MRegistryFilerKeys::SetRootKey(int root) {
  if (root == 0) {
    m_hive = HKEY_CURRENT_USER;
  } else if (root == 1) {
    m_hive = HKEY_LOCAL_MACHINE;
  } else {
    return false;
  }
  return true;
}

HKEY MRegistryFilerKeys::OpenMainKey(bool write) const {
  HKEY base = nullptr;
  const TCHAR* baseName = BaseKeyName(m_hive);
  if (!write || RegOpenKeyEx(m_hive, baseName, 0, kWriteRights, &base) != ERROR_SUCCESS) {
    if (RegOpenKeyEx(m_hive, baseName, 0, KEY_READ, &base) != ERROR_SUCCESS) return nullptr;
  }
  HKEY brand = write ? CreateKeyForWriting(base, _T("Quorin")) : CreateKey(base, _T("Quorin"), KEY_READ);
  RegCloseKey(base);
  if (brand == nullptr) return nullptr;
  // Read access is no substitute here: values are written in this key or below it, so a refusal
  // fails the whole open.
  HKEY main = CreateKey(brand, m_mainKey, write ? kWriteRights : KEY_READ);
  RegCloseKey(brand);
  return main;
}

HKEY MRegistryFilerKeys::OpenGroupKey(bool write) const {
  HKEY main = OpenMainKey(write);
  if (main == nullptr || m_groups.empty()) return main;
  MString path;
  for (const MString& name : m_groups) {
    if (path.GetLength() > 0) path += _T("\\");
    path += name;
  }
  // Groups A and B form the path A\B, and this one call creates both levels if they are missing.
  HKEY group = CreateKey(main, path, write ? kWriteRights : KEY_READ);
  RegCloseKey(main);
  return group;
}
