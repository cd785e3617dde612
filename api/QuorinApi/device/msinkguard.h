// MSinkGuard: the link from an event sink to the object it forwards to. Event sinks are
// reference counted and may be called on the event source's threads after their owner has
// unsubscribed (the source fires from a snapshot of its sinks); the owner detaches the guard
// before it goes, which waits until the calls under way have returned, and later calls find
// no owner.
#pragma once

#include <shared_mutex>
#include <utility>

template <class Owner>
class MSinkGuard {
 public:
  explicit MSinkGuard(Owner* owner) : m_owner(owner) {}
  MSinkGuard(const MSinkGuard&) = delete;
  MSinkGuard& operator=(const MSinkGuard&) = delete;

  // call(owner)'s result, or absent without an owner. The owner must not detach from inside
  // call.
  template <class Call>
  auto Forward(Call call, decltype(call(std::declval<Owner&>())) absent) {
    std::shared_lock lock(m_mutex);
    return m_owner ? call(*m_owner) : absent;
  }

  // No call reaches the owner once this returns.
  void Detach() {
    std::unique_lock lock(m_mutex);
    m_owner = nullptr;
  }

 private:
  std::shared_mutex m_mutex;
  Owner* m_owner;
};
