#include "platform/sync/handle.h"

#include <mutex>
#include <unordered_map>

#include "platform/sync/thread.h"
#include "platform/sync/thread_object.h"
#include "platform/sync/thread_state.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace platform {
namespace {

// Handle values count up in steps of 4 and are never reused, so a stale handle can never name
// a newer object; they stay far below the pseudo-handles at the top of the address range.
class HandleTable {
 public:
  HANDLE Add(std::shared_ptr<PlatformObject> object) {
    std::lock_guard lock(mutex_);
    next_ += 4;
    objects_.emplace(next_, std::move(object));
    return reinterpret_cast<HANDLE>(next_);
  }

  std::shared_ptr<PlatformObject> Find(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == objects_.end() ? nullptr : it->second;
  }

  // The object is handed back so that it is destroyed outside the table's lock.
  std::shared_ptr<PlatformObject> Remove(HANDLE handle) {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<PlatformObject> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

 private:
  std::mutex mutex_;
  std::uintptr_t next_ = 0;
  std::unordered_map<std::uintptr_t, std::shared_ptr<PlatformObject>> objects_;
};

// Never destroyed: threads that outlive main may still close handles.
HandleTable& Table() {
  static auto* table = new HandleTable;
  return *table;
}

}  // namespace

HANDLE RegisterHandle(std::shared_ptr<PlatformObject> object) { return Table().Add(std::move(object)); }

std::shared_ptr<PlatformObject> LookupHandle(HANDLE handle) {
  if (handle == GetCurrentThread()) return CurrentThreadState().Object();
  std::shared_ptr<PlatformObject> object = Table().Find(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

}  // namespace platform

BOOL CloseHandle(HANDLE handle) {
  if (handle == GetCurrentThread()) return TRUE;
  if (!platform::Table().Remove(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
