// The waitable object behind a mutex handle: owned recursively by one thread at a time.
#pragma once

#include <memory>

#include "platform/sync/waitable.h"

namespace platform {

// Every member is called with WaitLock() held.
class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  bool IsSignalledFor(const ThreadState& thread) const override;
  bool Acquire(ThreadState& thread) override;

  // False when `thread` does not own the mutex.
  bool Release(ThreadState& thread);
  // The owner ended while holding the mutex: it becomes free, and its next acquirer is told.
  void Abandon();

 private:
  ThreadState* owner_ = nullptr;
  DWORD recursion_ = 0;
  bool abandoned_ = false;
};

}  // namespace platform
