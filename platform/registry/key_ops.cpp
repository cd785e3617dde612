/*
 * Carries out open, create, read, write and delete on keys by walking a hive's tree inside
 * callbacks that HiveStore runs under its lock. Target paths are built from the caller's KeyRef
 * before the lock is taken; the base key is resolved again inside each callback, because the hive
 * may have changed since the handle was opened. Lookup and insertion share one binary search, so
 * subkeys must stay sorted by CompareNames, while values form an unsorted list.
 */
#include "platform/registry/key_ops.h"

#include <algorithm>

#include "platform/registry/hive_store.h"
#include "platform/registry/names.h"
#include "platform/registry/wow64.h"

namespace platform::registry {
namespace {

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;
// Leaves out 0x00020000, which KEY_READ and KEY_WRITE both contain; testing against KEY_WRITE
// would make a plain read open count as a write.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

// Maximum-allowed shrinks to KEY_READ when the hive is not writable, but generic write and generic
// all are expanded in full, so that OpenKey refuses them. For example, 0x02000000 without write
// permission gives 0x00020019. The view bits are dropped and do not reach the handle.
REGSAM GrantedAccess(REGSAM sam, bool may_write) {
  REGSAM granted = sam & ~(KEY_WOW64_RES | kMaximumAllowed | kGenericAll | kGenericExecute |
                           kGenericWrite | kGenericRead);
  if (sam & kMaximumAllowed) granted |= may_write ? KEY_ALL_ACCESS : KEY_READ;
  if (sam & kGenericAll) granted |= KEY_ALL_ACCESS;
  if (sam & (kGenericRead | kGenericExecute)) granted |= KEY_READ;
  if (sam & kGenericWrite) granted |= KEY_WRITE;
  return granted;
}

// Gives the first subkey whose name is not less than `name`: the match if there is one, else the
// place where AddSubkey must insert to keep the order.
template <class Key>
auto SubkeyPosition(Key& key, std::u16string_view name) {
  return std::lower_bound(key.subkeys.begin(), key.subkeys.end(), name,
                          [](const HiveKey& k, std::u16string_view n) {
                            return CompareNames(k.name, n) < 0;
                          });
}

template <class Key>
Key* FindSubkey(Key& key, std::u16string_view name) {
  auto it = SubkeyPosition(key, name);
  // On a miss the position may be the next greater name, so the name has to be compared again.
  if (it == key.subkeys.end() || !NamesEqual(it->name, name)) return nullptr;
  return &key.subkeys[static_cast<size_t>(it - key.subkeys.begin())];
}

// Walks the first `count` components of `path`; null when one is missing. `names` (optional)
// collects the stored names.
template <class Key>
Key* Walk(Key& root, const std::vector<std::u16string>& path, size_t count,
          std::vector<std::u16string>* names = nullptr) {
  Key* key = &root;
  for (size_t i = 0; i < count && key; ++i) {
    key = FindSubkey(*key, path[i]);
    if (key && names) names->push_back(key->name);
  }
  return key;
}

// The key of `ref`: ERROR_KEY_DELETED when an opened key is gone or was replaced; a missing
// predefined key gives ERROR_SUCCESS and null.
template <class Key>
LONG Resolve(Key& root, const KeyRef& ref, Key** key) {
  *key = Walk(root, ref.path, ref.path.size());
  if (ref.predefined()) return ERROR_SUCCESS;
  // Ids come from the hive's counter, so a key deleted and created again at the same path has
  // another id, and an old handle does not reach it.
  if (!*key || (*key)->id != ref.id) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

// The insertion can move sibling keys, so earlier pointers into `parent.subkeys` must not be used
// after it.
HiveKey& AddSubkey(HiveData& hive, HiveKey& parent, const std::u16string& name) {
  auto it = SubkeyPosition(parent, name);
  it = parent.subkeys.insert(it, HiveKey{name, hive.next_id++, {}, {}});
  return *it;
}

// Creates what is missing of the first `count` components of `path`.
HiveKey* CreatePath(HiveData& hive, const std::vector<std::u16string>& path, size_t count,
                    std::vector<std::u16string>* names, bool* created) {
  HiveKey* key = &hive.root;
  for (size_t i = 0; i < count; ++i) {
    HiveKey* next = FindSubkey(*key, path[i]);
    if (!next) {
      next = &AddSubkey(hive, *key, path[i]);
      *created = true;
    }
    if (names) names->push_back(next->name);
    key = next;
  }
  return key;
}

// The path `subkey` names from `base` in the view of `sam`.
LONG TargetPath(const KeyRef& base, std::u16string_view subkey, REGSAM sam,
                std::vector<std::u16string>* path) {
  if ((sam & KEY_WOW64_RES) == KEY_WOW64_RES) return ERROR_INVALID_PARAMETER;
  std::vector<std::u16string> components;
  LONG rc = SplitKeyPath(subkey, &components);
  if (rc != ERROR_SUCCESS) return rc;
  *path = base.path;
  path->insert(path->end(), components.begin(), components.end());
  // The size of the base path marks where the components named by this call begin; only those may
  // be redirected.
  if (sam & KEY_WOW64_32KEY) RedirectTo32BitView(base.local_machine, base.path.size(), path);
  return ERROR_SUCCESS;
}

// `start` is not walked from, as `path` is already complete from the root. Resolving it first
// makes a deleted base give ERROR_KEY_DELETED instead of ERROR_FILE_NOT_FOUND.
LONG FindKey(const HiveKey& root, const KeyRef& base, const std::vector<std::u16string>& path,
             std::vector<std::u16string>* names, uint64_t* id) {
  const HiveKey* start = nullptr;
  LONG rc = Resolve(root, base, &start);
  if (rc != ERROR_SUCCESS) return rc;
  const HiveKey* key = Walk(root, path, path.size(), names);
  if (!key) return ERROR_FILE_NOT_FOUND;
  *id = key->id;
  return ERROR_SUCCESS;
}

}  // namespace

const HiveValue* FindValue(const HiveKey& key, std::u16string_view name) {
  for (const HiveValue& v : key.values) {
    if (NamesEqual(v.name, name)) return &v;
  }
  return nullptr;
}

// Replacing a value keeps the stored spelling of its name: storing "PATH" over "Path" leaves
// "Path". The bytes are copied before the list is touched.
void StoreValue(HiveKey& key, std::u16string_view name, DWORD type, const uint8_t* data,
                size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  for (HiveValue& v : key.values) {
    if (NamesEqual(v.name, name)) {
      v.type = type;
      v.data = std::move(bytes);
      return;
    }
  }
  key.values.push_back(HiveValue{std::u16string(name), type, std::move(bytes)});
}

// Tries a shared-lock read first and takes the exclusive lock only when the key is missing and
// `create` is set.
LONG OpenKey(const KeyRef& base, std::u16string_view subkey, REGSAM sam, bool create, KeyRef* out,
             DWORD* disposition) {
  std::vector<std::u16string> path;
  LONG rc = TargetPath(base, subkey, sam, &path);
  if (rc != ERROR_SUCCESS) return rc;
  HiveStore& store = base.Store();
  bool may_write = store.MayWrite();
  REGSAM granted = GrantedAccess(sam, may_write);
  bool writes = (granted & kWriteRights) != 0;

  KeyRef result{base.local_machine, {}, 0, granted};
  // Copying the id keeps a predefined key predefined (id 0), so reopening HKEY_CLASSES_ROOT with
  // an empty subkey succeeds even before its key exists.
  if (path.size() == base.path.size()) {  // the same key again
    result.path = base.path;
    result.id = base.id;
  }
  rc = store.Read([&](const HiveData& hive) {
    if (path.size() == base.path.size()) {
      const HiveKey* key = nullptr;
      return Resolve(hive.root, base, &key);
    }
    return FindKey(hive.root, base, path, &result.path, &result.id);
  });
  if (rc == ERROR_SUCCESS) {
    if (writes && !may_write) return ERROR_ACCESS_DENIED;
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    *out = std::move(result);
    return ERROR_SUCCESS;
  }
  if (rc != ERROR_FILE_NOT_FOUND || !create) return rc;
  if (!(base.access & KEY_CREATE_SUB_KEY) || !may_write) return ERROR_ACCESS_DENIED;
  // The limit counts the whole path from the hive's root, including the base and any component
  // added by redirection.
  if (path.size() > kMaxKeyDepth) return ERROR_INVALID_PARAMETER;

  bool created = false;
  // The lock was released after the read, so another process may have created the key meanwhile.
  // CreatePath then finds it, `created` stays false, nothing is written back and the disposition
  // says opened.
  rc = store.Write([&](HiveData& hive, bool* changed) {
    HiveKey* start = nullptr;
    LONG found = Resolve(hive.root, base, &start);
    if (found != ERROR_SUCCESS) return found;
    // The failed read may have left the names of the existing prefix here.
    result.path.clear();
    HiveKey* key = CreatePath(hive, path, path.size(), &result.path, &created);
    result.id = key->id;
    *changed = created;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *out = std::move(result);
  return ERROR_SUCCESS;
}

LONG ReadKey(const KeyRef& ref, REGSAM right, const std::function<LONG(const HiveKey&)>& fn) {
  if ((ref.access & right) != right) return ERROR_ACCESS_DENIED;
  return ref.Store().Read([&](const HiveData& hive) {
    const HiveKey* key = nullptr;
    LONG rc = Resolve(hive.root, ref, &key);
    if (rc != ERROR_SUCCESS) return rc;
    // Stands in for a predefined key not yet created, such as HKEY_CLASSES_ROOT in a new hive.
    static const HiveKey kEmpty;
    return fn(key ? *key : kEmpty);
  });
}

LONG WriteKey(const KeyRef& ref, REGSAM right, bool create_missing,
              const std::function<LONG(HiveKey&, bool* changed)>& fn) {
  if ((ref.access & right) != right) return ERROR_ACCESS_DENIED;
  return ref.Store().Write([&](HiveData& hive, bool* changed) {
    HiveKey* key = nullptr;
    LONG rc = Resolve(hive.root, ref, &key);
    if (rc != ERROR_SUCCESS) return rc;
    if (!key) {
      if (!create_missing) return ERROR_FILE_NOT_FOUND;
      // Sets *changed when it adds a key, so the new keys are saved even if `fn` changes nothing.
      // With `create_missing`, `fn` must therefore not reset *changed to false.
      key = CreatePath(hive, ref.path, ref.path.size(), nullptr, changed);
    }
    return fn(*key, changed);
  });
}

LONG DeleteKey(const KeyRef& base, std::u16string_view subkey, REGSAM view, bool tree) {
  std::vector<std::u16string> path;
  LONG rc = TargetPath(base, subkey, view, &path);
  if (rc != ERROR_SUCCESS) return rc;
  if (path.empty()) return ERROR_ACCESS_DENIED;  // a hive root
  return base.Store().Write([&](HiveData& hive, bool* changed) {
    HiveKey* start = nullptr;
    LONG found = Resolve(hive.root, base, &start);
    if (found != ERROR_SUCCESS) return found;
    // Hive roots were refused above, so this catches HKEY_CLASSES_ROOT with an empty subkey, whose
    // path has two components.
    if (path.size() == base.path.size() && base.predefined()) return ERROR_ACCESS_DENIED;
    HiveKey* parent = Walk(hive.root, path, path.size() - 1);
    HiveKey* key = parent ? FindSubkey(*parent, path.back()) : nullptr;
    if (!key) return ERROR_FILE_NOT_FOUND;
    if (!tree && !key->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // Subkeys are nested inside their parent, so erasing this one entry removes the whole subtree;
    // the remaining siblings stay sorted.
    parent->subkeys.erase(parent->subkeys.begin() + (key - parent->subkeys.data()));
    *changed = true;
    return ERROR_SUCCESS;
  });
}

LONG ClearKey(const KeyRef& ref) {
  // All three rights are needed: a handle opened with just KEY_WRITE gets ERROR_ACCESS_DENIED.
  LONG rc = WriteKey(ref, KEY_SET_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE, false,
                     [](HiveKey& key, bool* changed) {
                       *changed = !key.subkeys.empty() || !key.values.empty();
                       // *changed is worked out before this, since afterwards both lists are empty
                       // and the clearing would not be saved.
                       key.subkeys.clear();
                       key.values.clear();
                       return ERROR_SUCCESS;
                     });
  // A predefined key that does not exist yet is empty already.
  return rc == ERROR_FILE_NOT_FOUND && ref.predefined() ? ERROR_SUCCESS : rc;
}

}  // namespace platform::registry
