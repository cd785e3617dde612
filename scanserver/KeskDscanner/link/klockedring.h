// A ring of 8-byte items under a critical section: items are appended at the tail and taken
// from the head; an item is known by its first 32-bit word.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/mmutex.h"

struct KRingItem {
  std::uint32_t key = 0;
  std::uint32_t value = 0;
};

class KLockedRing {
 public:
  // Holds capacity - 1 items (one place stays free to tell full from empty).
  explicit KLockedRing(std::uint32_t capacity);

  // False when full.
  bool Push(const KRingItem& item);
  // False when empty.
  bool Pop(KRingItem* item);
  // Whether an item from head to tail has the key as its first word.
  bool Contains(std::uint32_t key) const;

 private:
  mutable cCriticalSection m_lock;
  std::vector<KRingItem> m_items;
  std::uint32_t m_head = 0;
  std::uint32_t m_tail = 0;
};
