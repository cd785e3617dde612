/*
 * Maps key handles to KeyRefs. Predefined handles are recognised by value and built on the spot;
 * opened ones live in a process-wide table guarded by a mutex, from RegisterKey until ReleaseKey.
 */
#include "platform/registry/key_ref.h"

#include <mutex>
#include <unordered_map>

#include "platform/registry/hive_store.h"

namespace platform::registry {
namespace {

constexpr REGSAM kAllRights = KEY_ALL_ACCESS;

class KeyTable {
 public:
  HKEY Add(KeyRef ref) {
    std::lock_guard<std::mutex> guard(mutex_);
    uintptr_t value = next_;
    // Values only grow (0x10000, 0x10004, ...) and are not recycled on removal, so a closed handle
    // fails instead of naming a newer key.
    next_ += 4;
    keys_.emplace(value, std::move(ref));
    return reinterpret_cast<HKEY>(value);
  }
  // Copies the entry out under the lock, so the caller's KeyRef survives a Remove on another
  // thread.
  bool Find(HKEY key, KeyRef* ref) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = keys_.find(reinterpret_cast<uintptr_t>(key));
    if (it == keys_.end()) return false;
    *ref = it->second;
    return true;
  }
  bool Remove(HKEY key) {
    std::lock_guard<std::mutex> guard(mutex_);
    return keys_.erase(reinterpret_cast<uintptr_t>(key)) == 1;
  }

 private:
  std::mutex mutex_;
  uintptr_t next_ = 0x10000;
  std::unordered_map<uintptr_t, KeyRef> keys_;
};

KeyTable& Table() {
  // Never deleted, so handles still work while static objects are destroyed at exit.
  static KeyTable* table = new KeyTable;
  return *table;
}

}  // namespace

HiveStore& KeyRef::Store() const {
  return local_machine ? HiveStore::LocalMachine() : HiveStore::CurrentUser();
}

LONG LookupKey(HKEY key, KeyRef* ref) {
  // Full rights are given without asking whether the hive is writable; that is checked when a
  // write is attempted.
  if (key == HKEY_LOCAL_MACHINE) {
    *ref = KeyRef{true, {}, 0, kAllRights};
  } else if (key == HKEY_CLASSES_ROOT) {
    *ref = KeyRef{true, {u"Software", u"Classes"}, 0, kAllRights};
  } else if (key == HKEY_CURRENT_USER) {
    *ref = KeyRef{false, {}, 0, kAllRights};
  } else if (!Table().Find(key, ref)) {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

HKEY RegisterKey(KeyRef ref) { return Table().Add(std::move(ref)); }

LONG ReleaseKey(HKEY key) {
  if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER) {
    return ERROR_SUCCESS;
  }
  return Table().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace platform::registry
