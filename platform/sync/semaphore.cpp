/*
 * Keeps a count that waits lower and releases raise, within 0 <= count_ <= maximum_. Creation
 * checks the counts before CreateNamedObject makes or opens a semaphore. ReleaseSemaphore checks
 * its arguments first and then changes the count under WaitLock().
 */
#include "platform/sync/semaphore.h"

#include "platform/sync/named_objects.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Every member is called with WaitLock() held.
class SemaphoreObject : public platform::Waitable {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

  bool IsSignalledFor(const platform::ThreadState&) const override { return count_ > 0; }

  bool Acquire(platform::ThreadState&) override {
    // Relies on IsSignalledFor having been true under the same hold of the lock; otherwise the
    // count could go below 0.
    --count_;
    return false;
  }

  // False when the count would pass the maximum.
  bool Release(LONG units, LONG* previous) {
    // Compares with the room left, because count_ + units could overflow. With a maximum of 5 and
    // a count of 3, releasing 3 is refused, while releasing 2 reports 3 as the previous count and
    // leaves 5.
    if (units > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += units;
    WakeWaiters();
    return true;
  }

 private:
  LONG count_;
  const LONG maximum_;
};

HANDLE CreateSemaphoreNamed(LONG initial_count, LONG maximum_count, const std::string& name) {
  // Checked before the name is looked up, so bad counts fail even when the semaphore already
  // exists.
  if (maximum_count <= 0 || initial_count < 0 || initial_count > maximum_count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return platform::CreateNamedObject(
      name, [&] { return std::make_shared<SemaphoreObject>(initial_count, maximum_count); },
      [](const platform::Waitable& object) {
        return dynamic_cast<const SemaphoreObject*>(&object) != nullptr;
      });
}

}  // namespace

HANDLE CreateSemaphoreA(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCSTR name) {
  return CreateSemaphoreNamed(initial_count, maximum_count, platform::ObjectName(name));
}

HANDLE CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initial_count, LONG maximum_count, LPCWSTR name) {
  return CreateSemaphoreNamed(initial_count, maximum_count, platform::ObjectName(name));
}

BOOL ReleaseSemaphore(HANDLE handle, LONG release_count, LONG* previous_count) {
  auto semaphore = platform::LookupHandleAs<SemaphoreObject>(handle);
  if (!semaphore) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (release_count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard lock(platform::WaitLock());
  if (!semaphore->Release(release_count, previous_count)) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  return TRUE;
}
