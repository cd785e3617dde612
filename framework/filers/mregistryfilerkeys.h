// The key layout shared by the registry filers: below the hive, the base key "Software" (under
// HKEY_LOCAL_MACHINE in 64-bit modules "Software\Wow6432Node", the key of the 32-bit view), the
// brand key "Quorin", the main key given to the filer and the names of the open groups. Every
// operation opens the keys it needs and closes them again; no handle is kept.
#pragma once

#include <vector>

#include "framework/core/mstring.h"
#include "platform/registry/registry.h"

class MRegistryFilerKeys {
 public:
  explicit MRegistryFilerKeys(const MString& mainKey) : m_mainKey(mainKey) {}

  // 0: HKEY_CURRENT_USER, 1: HKEY_LOCAL_MACHINE; any other number is refused.
  bool SetRootKey(int root);
  void PushGroup(const MString& name) { m_groups.push_back(name); }
  void PopGroup() {
    if (!m_groups.empty()) m_groups.pop_back();
  }

  // The key of the innermost open group (the main key when none is open), opened for reading
  // or for writing; null on any failure. The caller closes it.
  HKEY OpenGroupKey(bool write) const;

 private:
  HKEY OpenMainKey(bool write) const;

  std::vector<MString> m_groups;
  HKEY m_hive = HKEY_CURRENT_USER;
  MString m_mainKey;
};
