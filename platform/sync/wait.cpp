/*
 * Implements waits as a loop of test, block and retest. Handles are first resolved to shared
 * objects; from the first test to the return the thread then holds WaitLock(), giving it up only
 * while it sleeps on its own Waiter. The waiter is entered with the objects only once a test has
 * taken nothing and time remains.
 */
#include "platform/sync/wait.h"

#include <array>
#include <chrono>
#include <memory>

#include "platform/sync/thread_state.h"
#include "platform/sync/waitable.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace platform {
namespace {

using Objects = std::array<std::shared_ptr<Waitable>, MAXIMUM_WAIT_OBJECTS>;

// WAIT_TIMEOUT when nothing could be taken yet.
DWORD TakeFirst(const Objects& objects, DWORD count, ThreadState& self) {
  for (DWORD i = 0; i < count; ++i) {
    if (objects[i]->IsSignalledFor(self)) {
      return (objects[i]->Acquire(self) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + i;
    }
  }
  return WAIT_TIMEOUT;
}

// Tests every object before taking the first, so an unsuccessful test takes none. If objects 1 and
// 2 are abandoned mutexes, the result is WAIT_ABANDONED_0 + 1, because the later one does not
// replace it.
DWORD TakeAll(const Objects& objects, DWORD count, ThreadState& self) {
  for (DWORD i = 0; i < count; ++i) {
    if (!objects[i]->IsSignalledFor(self)) return WAIT_TIMEOUT;
  }
  DWORD result = WAIT_OBJECT_0;
  for (DWORD i = 0; i < count; ++i) {
    if (objects[i]->Acquire(self) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED_0 + i;
  }
  return result;
}

// Compares objects, not handles, so two handles to one object count as duplicates.
bool HasDuplicates(const Objects& objects, DWORD count) {
  for (DWORD i = 0; i < count; ++i) {
    for (DWORD j = i + 1; j < count; ++j) {
      if (objects[i] == objects[j]) return true;
    }
  }
  return false;
}

// Enters a waiter with every object for as long as it lives; under WaitLock().
class Registration {
 public:
  Registration(const Objects& objects, DWORD count, Waiter* waiter)
      : objects_(objects), count_(count), waiter_(waiter) {}
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;
  ~Registration() {
    if (!active_) return;
    for (DWORD i = 0; i < count_; ++i) objects_[i]->RemoveWaiter(waiter_);
  }

  void Enter() {
    if (active_) return;
    for (DWORD i = 0; i < count_; ++i) objects_[i]->AddWaiter(waiter_);
    active_ = true;
  }

 private:
  const Objects& objects_;
  const DWORD count_;
  Waiter* const waiter_;
  bool active_ = false;
};

DWORD Fail(LONG error) {
  SetLastError(static_cast<DWORD>(error));
  return WAIT_FAILED;
}

}  // namespace
}  // namespace platform

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds) {
  using namespace platform;
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
  Objects objects;
  for (DWORD i = 0; i < count; ++i) {
    objects[i] = LookupHandleAs<Waitable>(handles[i]);
    if (!objects[i]) return Fail(ERROR_INVALID_HANDLE);
  }
  if (wait_all && HasDuplicates(objects, count)) return Fail(ERROR_INVALID_PARAMETER);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  ThreadState& self = CurrentThreadState();
  std::unique_lock lock(WaitLock());
  Waiter waiter;
  // Declared after the lock and the waiter so that it is destroyed first: the waiter leaves every
  // object's list while the lock is still held and before it dies.
  Registration registration(objects, count, &waiter);
  for (;;) {
    // Comes before the deadline check, so a timeout of 0 can still take a signalled object. It is
    // repeated after each wake because another thread may have taken the object first, or the wake
    // may be spurious.
    DWORD result = wait_all ? TakeAll(objects, count, self) : TakeFirst(objects, count, self);
    if (result != WAIT_TIMEOUT) return result;
    if (milliseconds != INFINITE && std::chrono::steady_clock::now() >= deadline) return WAIT_TIMEOUT;
    registration.Enter();
    if (milliseconds == INFINITE) {
      waiter.wake.wait(lock);
    } else {
      waiter.wake.wait_until(lock, deadline);
    }
  }
}
