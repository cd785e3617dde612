#include "platform/sync/waitable.h"

#include <algorithm>

#include "platform/types/assert.h"

namespace platform {

std::mutex& WaitLock() {
  static auto* lock = new std::mutex;  // never destroyed: threads may outlive main
  return *lock;
}

void Waitable::AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }

void Waitable::RemoveWaiter(Waiter* waiter) {
  const auto found = std::find(waiters_.begin(), waiters_.end(), waiter);
  QUORIN_ASSERT(found != waiters_.end());  // only a waiter added by AddWaiter leaves
  waiters_.erase(found);
}

void Waitable::WakeWaiters() {
  for (Waiter* waiter : waiters_) waiter->wake.notify_one();
}

}  // namespace platform
