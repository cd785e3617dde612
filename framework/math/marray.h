// MArray: an array of values stored in blocks of 8192 elements. Full blocks never move while
// the array grows, so addresses of elements in them stay valid; only the last block is ever
// replaced by a larger one.
//
// The capacity, the block count and the last-block fill follow the array's growth rules
// exactly (see GetCapacity and friends). Behind the last block's logical fill the array may
// hold more places than it reports, so that appending one element at a time moves each
// element a bounded number of times (amortised constant cost per append).
//
// No operation checks an index. Allocation failures raise MException holding
// MErrorOutOfMemory; the array then keeps its previous contents.
#pragma once

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "platform/types/wintypes.h"

// Raises MException holding MErrorOutOfMemory (no class, method or parameter added).
[[noreturn]] void MArrayOutOfMemory();

// new T[n] with allocation failure raised as MErrorOutOfMemory.
template <class T>
T* MArrayAllocate(std::int64_t n) {
  if (n < 0 || static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(T)) MArrayOutOfMemory();
  try {
    return new T[static_cast<std::size_t>(n)];
  } catch (const std::bad_alloc&) {
    MArrayOutOfMemory();
  }
}

// Resets an element to its type's initial state: its Reset() when it has one, else T().
template <class T>
void MArrayResetElement(T& element) {
  if constexpr (requires(T& t) { t.Reset(); }) {
    element.Reset();
  } else {
    element = T();
  }
}

template <class T, class ARG = const T&>
class MArray {
 public:
  static constexpr int kBlockSize = 8192;
  static constexpr int kBlockShift = 13;
  static constexpr int kBlockMask = kBlockSize - 1;

  MArray() = default;
  explicit MArray(int n) { SetSize(n); }
  MArray(int capacity, int growBy) {
    SetCapacity(capacity);
    SetGrowBy(growBy);
    m_count = 0;
  }
  MArray(const MArray& src) { Copy(src, true); }
  MArray(MArray&& src) noexcept { Swap(src); }
  MArray& operator=(const MArray& src) {
    Copy(src, true);
    return *this;
  }
  MArray& operator=(MArray&& src) noexcept {
    if (&src != this) {
      MArray tmp(std::move(*this));  // frees our storage when tmp goes
      Swap(src);
    }
    return *this;
  }
  virtual ~MArray() { FreeStorage(); }

  // grow-by = n; block-table grow-by = n / 8192 + 1, which is returned.
  virtual int SetGrowBy(int n) {
    m_growBy = n;
    m_tableGrowBy = n / kBlockSize + 1;
    return m_tableGrowBy;
  }
  // Makes room for n elements, or frees whole surplus blocks (the count is not changed).
  virtual void SetCapacity(int n) {
    if (n > m_capacity) {
      GrowCapacity(n);
    } else {
      ShrinkCapacity(n);
    }
  }
  // Frees every block and the table; grow settings stay.
  virtual void RemoveAll() {
    FreeStorage();
    m_blockCount = m_capacity = m_tableCapacity = m_count = m_lastFill = 0;
  }

  int GetSize() const { return m_count; }
  void SetSize(int n) {
    if (n > m_capacity) {
      const auto g = static_cast<std::int64_t>(m_growBy * m_growthFactor);
      if (g <= kBlockSize) m_growBy = static_cast<int>(g);
      m_tableGrowBy = m_growBy / kBlockSize + 1;
      std::int64_t target = std::int64_t{m_capacity} + std::min(m_growBy, kBlockSize);
      if (n > target) target = n;
      SetCapacity(static_cast<int>(std::min<std::int64_t>(target, INT32_MAX)));
    }
    m_count = n;
  }
  void Clear() { m_count = 0; }

  T GetAt(int i) const { return ElementAt(i); }
  T& ElementAt(int i) { return m_table[i >> kBlockShift].places[i & kBlockMask]; }
  const T& ElementAt(int i) const { return m_table[i >> kBlockShift].places[i & kBlockMask]; }
  T& operator[](int i) { return ElementAt(i); }
  const T& operator[](int i) const { return ElementAt(i); }

  int Add(ARG v) {
    const int i = m_count;
    if (i < PhysicalCapacity()) {
      SetSize(i + 1);
      ElementAt(i) = v;
    } else {
      T copy(v);  // v may live in the last block, which SetSize can replace
      SetSize(i + 1);
      ElementAt(i) = std::move(copy);
    }
    return i;
  }
  int AddNew() {
    const int i = m_count;
    SetSize(i + 1);
    MArrayResetElement(ElementAt(i));
    return i;
  }
  void EnsureCapacity(int n) {
    if (m_capacity < m_count + n) SetCapacity(m_count + n);
  }
  void Append(const MArray& src) {
    const int m = src.m_count;
    if (m_capacity < m_count + m) {
      const int target = m_count + std::max(m_growBy, m);
      if (m_capacity < target) SetCapacity(target);
    }
    for (int k = 0; k < m; ++k) AppendCopy(src.ElementAt(k));
  }
  // Replaces the contents by those of src, taking its grow-by. With `exact` the capacity is set
  // to src's count (freeing surplus blocks); otherwise it is only ensured.
  void Copy(const MArray& src, bool exact) {
    if (&src == this) return;
    m_growBy = src.m_growBy;
    m_tableGrowBy = src.m_tableGrowBy;
    SetSize(0);
    if (exact) {
      SetCapacity(src.m_count);
    } else {
      EnsureCapacity(src.m_count);
    }
    for (int k = 0; k < src.m_count; ++k) AppendCopy(src.ElementAt(k));
  }
  // Inserts n copies of v before element i.
  void InsertAt(int i, ARG v, int n = 1) {
    T value(v);
    EnsureCapacity(n);
    for (int k = 0; k < n; ++k) AppendCopy(value);
    for (int k = m_count - 1; k >= i + n; --k) ElementAt(k) = std::move(ElementAt(k - n));
    for (int k = i; k < i + n; ++k) ElementAt(k) = value;
  }
  void RemoveAt(int i) {
    for (int k = i + 1; k < m_count; ++k) ElementAt(k - 1) = std::move(ElementAt(k));
    --m_count;
  }
  void RemoveAt(int i, int n) {
    for (int k = i + n; k < m_count; ++k) ElementAt(k - n) = std::move(ElementAt(k));
    SetSize(m_count - n);
  }
  void Reverse() {
    for (int k = 0; k < m_count / 2; ++k) std::swap(ElementAt(k), ElementAt(m_count - 1 - k));
  }

  // Storage as the growth rules define it.
  int GetCapacity() const { return m_capacity; }
  int GetBlockCount() const { return m_blockCount; }
  int GetBlockTableCapacity() const { return m_tableCapacity; }
  int GetLastBlockFill() const { return m_lastFill; }
  int GetGrowBy() const { return m_growBy; }
  int GetBlockTableGrowBy() const { return m_tableGrowBy; }
  double GetGrowthFactor() const { return m_growthFactor; }

 private:
  struct Block {
    T* places;
    int allocated;  // places held; at least the block's logical size
  };

  void Swap(MArray& o) noexcept {
    std::swap(m_blockCount, o.m_blockCount);
    std::swap(m_capacity, o.m_capacity);
    std::swap(m_tableCapacity, o.m_tableCapacity);
    std::swap(m_count, o.m_count);
    std::swap(m_table, o.m_table);
    std::swap(m_growBy, o.m_growBy);
    std::swap(m_tableGrowBy, o.m_tableGrowBy);
    std::swap(m_lastFill, o.m_lastFill);
    std::swap(m_growthFactor, o.m_growthFactor);
  }

  void FreeStorage() {
    for (int b = 0; b < m_blockCount; ++b) delete[] m_table[b].places;
    delete[] m_table;
    m_table = nullptr;
  }

  int PhysicalCapacity() const {
    return m_blockCount == 0 ? 0 : (m_blockCount - 1) * kBlockSize + m_table[m_blockCount - 1].allocated;
  }

  // Appends one element without aliasing worries: the capacity has room for it.
  void AppendCopy(const T& v) {
    const int i = m_count;
    SetSize(i + 1);
    ElementAt(i) = v;
  }

  // The block table holds at least m entries (it never shrinks here).
  void EnsureTable(std::int64_t m) {
    if (m <= m_tableCapacity) return;
    const std::int64_t steps = (m - m_tableCapacity + m_tableGrowBy - 1) / m_tableGrowBy;
    ResizeTable(m_tableCapacity + m_tableGrowBy * steps);
  }
  void ResizeTable(std::int64_t entries) {
    Block* table = MArrayAllocate<Block>(entries);
    const int keep = static_cast<int>(std::min<std::int64_t>(entries, m_blockCount));
    for (int b = 0; b < keep; ++b) table[b] = m_table[b];
    for (std::int64_t b = keep; b < entries; ++b) table[b] = Block{nullptr, 0};
    delete[] m_table;
    m_table = table;
    m_tableCapacity = static_cast<int>(entries);
  }

  void AppendBlock(int places) {
    m_table[m_blockCount] = Block{MArrayAllocate<T>(places), places};
    ++m_blockCount;
    m_capacity += places;
    m_lastFill = places;
  }

  // The last block takes s places (s above its fill). Its storage is replaced only when it
  // holds fewer than s places; it is then at least doubled (up to a full block).
  void EnlargeLastBlock(int s) {
    Block& last = m_table[m_blockCount - 1];
    if (s > last.allocated) {
      const int allocated = std::max(s, std::min(2 * last.allocated, kBlockSize));
      T* places = MArrayAllocate<T>(allocated);
      for (int k = 0; k < m_lastFill; ++k) places[k] = std::move(last.places[k]);
      delete[] last.places;
      last = Block{places, allocated};
    }
    m_capacity += s - m_lastFill;
    m_lastFill = s;
  }

  void GrowCapacity(int n) {
    EnsureTable((std::int64_t{n} + kBlockSize - 1) / kBlockSize);
    int extra = n - m_capacity;
    if (m_blockCount > 0 && m_lastFill < kBlockSize) {
      const int s = static_cast<int>(std::min<std::int64_t>(std::int64_t{m_lastFill} + extra, kBlockSize));
      extra -= s - m_lastFill;
      EnlargeLastBlock(s);
    } else if (m_blockCount == 0) {
      const int places = std::min(extra, kBlockSize);
      extra -= places;
      AppendBlock(places);
    }
    while (extra > kBlockSize) {
      AppendBlock(kBlockSize);
      extra -= kBlockSize;
    }
    if (extra > 0) AppendBlock(extra);
  }

  // Frees whole blocks from the last one backwards, keeping n / 8192 + 1 of them.
  void ShrinkCapacity(int n) {
    const int keep = std::max(n, 0) / kBlockSize + 1;
    while (m_blockCount > keep) {
      --m_blockCount;
      m_capacity -= m_lastFill;
      delete[] m_table[m_blockCount].places;
      m_table[m_blockCount] = Block{nullptr, 0};
      m_lastFill = kBlockSize;
    }
    if (m_tableCapacity - m_blockCount > m_tableGrowBy) ResizeTable(m_blockCount);
  }

  int m_blockCount = 0;
  int m_capacity = 0;
  int m_tableCapacity = 0;
  int m_count = 0;
  Block* m_table = nullptr;
  int m_growBy = 1;
  int m_tableGrowBy = 1;
  int m_lastFill = 0;
  double m_growthFactor = 1.0;
};

// The comparable variant; here it differs from MArray by its type only.
template <class T, class ARG = const T&>
class MArrayEq : public MArray<T, ARG> {
 public:
  using MArray<T, ARG>::MArray;
};

// Signed 32-bit integers.
using MIntegerArray = MArrayEq<LONG, LONG>;

class MDoubleArray : public MArray<double, double> {
 public:
  using MArray<double, double>::MArray;
};
