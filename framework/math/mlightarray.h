// MLightArray: an array of plain records in one contiguous block.
//
// The capacity follows the array's growth rules exactly (GetCapacity). When SetSize or Grow
// raises it, the block behind may hold more places than reported, so that raising the count
// one element at a time stays amortised constant per element. Places gained by a change of
// capacity hold default records, as in a newly allocated block.
//
// No operation checks an index. Allocation failures raise MException holding
// MErrorOutOfMemory; the array then keeps its previous contents.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>

#include "framework/math/marray.h"

template <class T, class ARG = const T&>
class MLightArray {
 public:
  MLightArray() = default;
  MLightArray(const MLightArray& src) { Copy(src, false); }
  MLightArray& operator=(const MLightArray& src) {
    Copy(src, false);
    return *this;
  }
  virtual ~MLightArray() { delete[] m_data; }

  // Nothing when src is this array. With `resize` and different counts the array is emptied
  // first; the capacity is raised to src's count when smaller; count and growth settings are
  // taken from src and the elements copied.
  virtual void Copy(const MLightArray& src, bool resize) {
    if (&src == this) return;
    if (resize && m_count != src.m_count) RemoveAll();
    if (m_capacity < src.m_count) SetCapacity(src.m_count);
    m_count = src.m_count;
    m_growBy = src.m_growBy;
    m_growthFactor = src.m_growthFactor;
    std::copy(src.m_data, src.m_data + src.m_count, m_data);
  }
  // grow-by = n, or 1 when n is 0 or negative; returns the value set.
  virtual int SetGrowBy(int n) {
    m_growBy = n > 0 ? n : 1;
    return m_growBy;
  }
  virtual void SetGrowthFactor(float f) { m_growthFactor = f; }
  // Capacity n: the first min(count, n) elements stay, the other places hold default records.
  // The count is not changed.
  virtual void SetCapacity(int n) { Reserve(n, false); }
  // Raises the capacity to max(n, capacity + grow-by), or to capacity x growth factor when
  // that is larger and the factor is above 1.
  virtual void Grow(int n) { Reserve(NextCapacity(n), true); }
  virtual void RemoveAll() {
    delete[] m_data;
    m_data = nullptr;
    m_count = m_capacity = m_allocated = 0;
  }

  int GetSize() const { return m_count; }
  // Raises the capacity to exactly n when it is smaller; count = n.
  void SetSize(int n) {
    if (m_capacity < n) Reserve(n, true);
    m_count = n;
  }
  T& ElementAt(int i) { return m_data[i]; }
  const T& ElementAt(int i) const { return m_data[i]; }
  T& operator[](int i) { return m_data[i]; }
  const T& operator[](int i) const { return m_data[i]; }
  T* GetData() { return m_data; }
  const T* GetData() const { return m_data; }

  int GetCapacity() const { return m_capacity; }
  int GetGrowBy() const { return m_growBy; }
  float GetGrowthFactor() const { return m_growthFactor; }

 private:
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

  // Sets the capacity to n. The block is replaced when it holds fewer than n places; with
  // `amortised` the new block has at least twice the old number of places.
  void Reserve(int n, bool amortised) {
    if (n == m_capacity) return;
    const int kept = std::max(0, std::min(m_count, n));
    if (n > m_allocated) {
      std::int64_t allocated = n;
      if (amortised) allocated = std::max<std::int64_t>(n, std::min<std::int64_t>(2LL * m_allocated, INT32_MAX));
      T* data = MArrayAllocate<T>(allocated);
      std::copy(m_data, m_data + kept, data);
      delete[] m_data;
      m_data = data;
      m_allocated = static_cast<int>(allocated);
    } else {
      std::fill(m_data + kept, m_data + std::max(kept, n), T());
    }
    m_capacity = n;
  }

  T* m_data = nullptr;
  int m_count = 0;
  int m_capacity = 0;
  int m_growBy = 1;
  float m_growthFactor = 0.0f;
  int m_allocated = 0;  // places of the block, at least the capacity
};

// The comparable variant; here it differs from MLightArray by its type only.
template <class T, class ARG = const T&>
class MLightArrayEq : public MLightArray<T, ARG> {
 public:
  using MLightArray<T, ARG>::MLightArray;
};
