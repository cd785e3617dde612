// MTypedPtrArray: an array of owned pointers to objects that are created on demand.
//
// Entries from the count up are null; an entry below the count may be null until GetAt
// creates its object. The capacity follows the growth rules exactly (GetCapacity); when Grow
// raises it, the pointer block behind may hold more entries than reported, so that Add stays
// amortised constant per element.
//
// No operation checks an index. Allocation failures raise MException holding
// MErrorOutOfMemory.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "framework/math/marray.h"

template <class T, class ARG = const T&>
class MTypedPtrArray {
 public:
  MTypedPtrArray() = default;
  MTypedPtrArray(const MTypedPtrArray& src) { *this = src; }
  virtual ~MTypedPtrArray() {
    RemoveAll();
    delete[] m_block;
  }

  virtual void SetGrowthFactor(float f) { m_growthFactor = f; }
  // Raises the capacity to max(n, capacity + grow-by), or to capacity x growth factor when
  // that is larger and the factor is above 1; new entries are null.
  virtual void Grow(int n) {
    const int target = NextCapacity(n);
    if (target > m_allocated) Reallocate(std::max<std::int64_t>(target, std::min<std::int64_t>(2LL * m_allocated, INT32_MAX)));
    m_capacity = target;
  }
  // Capacity exactly n: pointers kept, new entries null. Objects at n and above are deleted
  // and the count lowered to n, so that none is lost.
  void SetCapacity(int n) {
    if (n < 0) n = 0;
    if (n < m_count) SetSize(n);
    if (n != m_allocated) Reallocate(n);
    m_capacity = n;
  }
  // grow-by = n, or 1 when n is 0 or negative.
  int SetGrowBy(int n) {
    m_growBy = n > 0 ? n : 1;
    return m_growBy;
  }

  int GetSize() const { return m_count; }
  // A smaller count deletes the objects beyond it; a larger one adds null entries.
  void SetSize(int n) {
    if (n == m_count) return;
    if (n < m_count) {
      for (int i = n; i < m_count; ++i) DeleteEntry(i);
    } else if (m_capacity < n) {
      Grow(n);
    }
    m_count = n;
  }
  // The object of entry i; a null entry first receives a new default object.
  T& GetAt(int i) const {
    if (!m_block[i]) m_block[i] = NewObject();
    return *m_block[i];
  }
  T& GetOrCreate(int i) const { return GetAt(i); }
  T& operator[](int i) const { return GetAt(i); }

  // Appends a copy of v; returns its index.
  int Add(ARG v) {
    if (m_count == m_capacity) Grow(0);
    m_block[m_count] = NewObject(v);
    return m_count++;
  }
  // Appends a new default object; returns its index.
  int AddNew() {
    if (m_count == m_capacity) Grow(0);
    m_block[m_count] = NewObject();
    return m_count++;
  }
  void RemoveAt(int i) {
    delete m_block[i];
    for (int k = i + 1; k < m_count; ++k) m_block[k - 1] = m_block[k];
    m_block[m_count - 1] = nullptr;
    --m_count;
  }
  void RemoveLast() { RemoveAt(m_count - 1); }
  // Deletes every object; the pointer block stays.
  void RemoveAll() {
    for (int i = 0; i < m_count; ++i) DeleteEntry(i);
    m_count = 0;
  }

  // Deep copy: null entries stay null.
  MTypedPtrArray& operator=(const MTypedPtrArray& src) {
    if (&src == this) return *this;
    RemoveAll();
    delete[] m_block;
    m_block = nullptr;
    m_count = m_capacity = m_allocated = 0;
    m_growBy = src.m_growBy;
    m_growthFactor = src.m_growthFactor;
    if (src.m_capacity != 0) Reallocate(src.m_capacity);
    m_capacity = src.m_capacity;
    m_count = src.m_count;
    for (int i = 0; i < src.m_count; ++i) {
      if (!src.m_block[i]) continue;
      m_block[i] = NewObject();
      *m_block[i] = *src.m_block[i];
    }
    return *this;
  }

  int GetCapacity() const { return m_capacity; }
  int GetGrowBy() const { return m_growBy; }
  float GetGrowthFactor() const { return m_growthFactor; }

 private:
  template <class... A>
  static T* NewObject(A&&... args) {
    try {
      return new T(std::forward<A>(args)...);
    } catch (const std::bad_alloc&) {
      MArrayOutOfMemory();
    }
  }

  void DeleteEntry(int i) {
    delete m_block[i];
    m_block[i] = nullptr;
  }

  int NextCapacity(int n) const {
    std::int64_t target = std::max<std::int64_t>(n, std::int64_t{m_capacity} + m_growBy);
    if (m_growthFactor > 1.0f) {
      target = std::max(target, static_cast<std::int64_t>(m_capacity * double{m_growthFactor}));
    }
    if (target > INT32_MAX) target = INT32_MAX;
    if (target <= m_capacity) {
      if (m_capacity == INT32_MAX) MArrayOutOfMemory();
      target = INT32_MAX;
    }
    return static_cast<int>(target);
  }

  // A pointer block of `entries` entries; the first min(old, new) pointers kept, others null.
  void Reallocate(std::int64_t entries) {
    T** block = MArrayAllocate<T*>(entries);
    const std::int64_t keep = std::min<std::int64_t>(entries, m_allocated);
    std::copy(m_block, m_block + keep, block);
    std::fill(block + keep, block + entries, nullptr);
    delete[] m_block;
    m_block = block;
    m_allocated = static_cast<int>(entries);
  }

  T** m_block = nullptr;
  int m_count = 0;
  int m_capacity = 0;
  int m_growBy = 1;
  float m_growthFactor = 0.0f;
  int m_allocated = 0;  // entries of the pointer block, at least the capacity
};
