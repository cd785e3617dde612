// Base of the objects a thread can wait for. One process-wide lock guards the state of every
// waitable object, so that a wait for several objects sees and takes them all at one instant.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/sync/handle.h"

namespace platform {

class ThreadState;

std::mutex& WaitLock();

// A thread blocked in a wait; objects wake it when they become signalled.
struct Waiter {
  std::condition_variable wake;
};

// Every member is called with WaitLock() held.
class Waitable : public PlatformObject {
 public:
  virtual bool IsSignalledFor(const ThreadState& thread) const = 0;
  // Takes the signalled object for `thread`: resets an auto-reset event, counts a semaphore
  // down, makes the thread a mutex's owner. True when the object was an abandoned mutex.
  virtual bool Acquire(ThreadState& thread) = 0;

  void AddWaiter(Waiter* waiter);
  void RemoveWaiter(Waiter* waiter);

 protected:
  void WakeWaiters();

 private:
  std::vector<Waiter*> waiters_;
};

}  // namespace platform
