// MRingQueue: a first-in first-out queue for one thread (or an owner's lock) on a ring of
// reused slots. It grows geometrically when a push finds it full and keeps its slots until
// Clear, so a steady stream allocates nothing. A pop moves the element out and leaves a
// default-constructed one in its slot. Elements are default-constructible and movable; their
// moves must not raise.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

template <class T>
class MRingQueue {
 public:
  static constexpr std::size_t kFirstSlots = 8;

  MRingQueue() = default;
  MRingQueue(const MRingQueue&) = delete;
  MRingQueue& operator=(const MRingQueue&) = delete;

  bool IsEmpty() const { return m_count == 0; }
  std::size_t GetCount() const { return m_count; }
  std::size_t GetSlots() const { return m_slots; }

  // The oldest and the newest element; the queue holds one.
  T& Front() { return m_ring[m_head]; }
  T& Back() { return m_ring[Slot(m_count - 1)]; }

  // Raises std::bad_alloc (queue unchanged) when the ring cannot grow.
  void Push(T item) {
    if (m_count == m_slots) Grow();
    m_ring[Slot(m_count)] = std::move(item);
    ++m_count;
  }

  // The oldest element, moved out; the queue holds one.
  T Pop() {
    T item = std::move(m_ring[m_head]);
    m_ring[m_head] = T();
    if (++m_head == m_slots) m_head = 0;
    --m_count;
    return item;
  }

  // Destroys every element and frees the slots.
  void Clear() {
    m_ring.reset();
    m_slots = 0;
    m_head = 0;
    m_count = 0;
  }

 private:
  std::size_t Slot(std::size_t index) const {
    const std::size_t slot = m_head + index;
    return slot >= m_slots ? slot - m_slots : slot;
  }

  void Grow() {
    const std::size_t slots = m_slots == 0 ? kFirstSlots : 2 * m_slots;
    auto ring = std::make_unique<T[]>(slots);
    for (std::size_t i = 0; i < m_count; ++i) ring[i] = std::move(m_ring[Slot(i)]);
    m_ring = std::move(ring);
    m_slots = slots;
    m_head = 0;
  }

  std::unique_ptr<T[]> m_ring;
  std::size_t m_slots = 0;
  std::size_t m_head = 0;
  std::size_t m_count = 0;
};
