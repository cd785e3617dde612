/*
 * Tracks a mutex by its owner thread and a recursion count, both guarded by WaitLock(). Acquire
 * and Release move it between free and owned and tell the thread state what it owns. Abandon frees
 * it without the owner's Release and leaves a flag for the next Acquire to report.
 */
#include "platform/sync/mutex.h"

#include "platform/sync/mutex_object.h"
#include "platform/sync/named_objects.h"
#include "platform/sync/thread_state.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace platform {

bool MutexObject::IsSignalledFor(const ThreadState& thread) const {
  return owner_ == nullptr || owner_ == &thread;
}

bool MutexObject::Acquire(ThreadState& thread) {
  if (owner_ == &thread) {
    ++recursion_;
    return false;
  }
  owner_ = &thread;
  recursion_ = 1;
  thread.AddOwned(shared_from_this());
  // Read before it is cleared, so one acquirer is told of the abandonment and later ones are not.
  bool was_abandoned = abandoned_;
  abandoned_ = false;
  return was_abandoned;
}

bool MutexObject::Release(ThreadState& thread) {
  if (owner_ != &thread) return false;
  // After two acquisitions the count is 2: the first release leaves 1 and the owner in place, the
  // second reaches 0 and frees the mutex.
  if (--recursion_ == 0) {
    owner_ = nullptr;
    thread.RemoveOwned(this);
    WakeWaiters();
  }
  return true;
}

void MutexObject::Abandon() {
  owner_ = nullptr;
  recursion_ = 0;
  abandoned_ = true;
  WakeWaiters();
}

}  // namespace platform

namespace {

HANDLE CreateMutexNamed(BOOL initial_owner, const std::string& name) {
  return platform::CreateNamedObject(
      name,
      [&] {
        auto mutex = std::make_shared<platform::MutexObject>();
        // Runs only for a new mutex. For a named one the name table's lock is held here, so
        // WaitLock() must not be held by a caller creating a named object.
        if (initial_owner) {
          std::lock_guard lock(platform::WaitLock());
          mutex->Acquire(platform::CurrentThreadState());
        }
        return mutex;
      },
      [](const platform::Waitable& object) {
        return dynamic_cast<const platform::MutexObject*>(&object) != nullptr;
      });
}

}  // namespace

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCSTR name) {
  return CreateMutexNamed(initial_owner, platform::ObjectName(name));
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initial_owner, LPCWSTR name) {
  return CreateMutexNamed(initial_owner, platform::ObjectName(name));
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = platform::LookupHandleAs<platform::MutexObject>(handle);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::lock_guard lock(platform::WaitLock());
  if (!mutex->Release(platform::CurrentThreadState())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
