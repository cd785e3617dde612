// The locked ring of 8-byte items.
#include "scanserver/KeskDscanner/link/klockedring.h"

// Moves two indices around a fixed vector, each step under the lock: equal indices mean empty, and
// a tail just behind the head means full. A capacity of 0 or 1 becomes 2, the smallest ring that
// can hold an item.
KLockedRing::KLockedRing(std::uint32_t capacity) : m_items(capacity > 1 ? capacity : 2) {}

bool KLockedRing::Push(const KRingItem& item) {
  cCriticalSectionLock lock(m_lock);
  // With 4 places, a tail of 3 wraps to 0.
  std::uint32_t next = (m_tail + 1) % static_cast<std::uint32_t>(m_items.size());
  if (next == m_head) return false;
  m_items[m_tail] = item;
  m_tail = next;
  return true;
}

bool KLockedRing::Pop(KRingItem* item) {
  cCriticalSectionLock lock(m_lock);
  if (m_head == m_tail) return false;
  *item = m_items[m_head];
  m_head = (m_head + 1) % static_cast<std::uint32_t>(m_items.size());
  return true;
}

bool KLockedRing::Contains(std::uint32_t key) const {
  cCriticalSectionLock lock(m_lock);
  for (std::uint32_t i = m_head; i != m_tail; i = (i + 1) % static_cast<std::uint32_t>(m_items.size())) {
    if (m_items[i].key == key) return true;
  }
  return false;
}
