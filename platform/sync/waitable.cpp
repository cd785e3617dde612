#include "platform/sync/waitable.h"

#include <algorithm>

namespace platform {

std::mutex& WaitLock() {
  static auto* lock = new std::mutex;  // never destroyed: threads may outlive main
  return *lock;
}

void Waitable::AddWaiter(Waiter* waiter) { waiters_.push_back(waiter); }

void Waitable::RemoveWaiter(Waiter* waiter) {
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), waiter));
}

void Waitable::WakeWaiters() {
  for (Waiter* waiter : waiters_) waiter->wake.notify_one();
}

}  // namespace platform
