// MThreadSafeFifo: a first-in first-out queue shared between threads. Its capacity grows by the
// growth step when a push finds the queue full and never shrinks (Clear frees it); the storage
// underneath grows geometrically, so that a backlog costs linear time whatever the step. A
// manual-reset event is signalled exactly while the queue holds an element, so a consumer can
// wait for it among other handles; it is created when its handle is first asked for. Producers
// hold the input view, consumers the output view.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "framework/core/mexception.h"
#include "framework/core/mmutex.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/sync/wait.h"
#include "platform/types/wintypes.h"

template <class T>
class MThreadSafeFifoInput {
 public:
  virtual ~MThreadSafeFifoInput() = default;
  // Appends a copy of item; raises MErrorOutOfMemory (queue unchanged) when the ring cannot grow.
  virtual void Push(const T& item) = 0;
  // Discards the ring and every element in it.
  virtual void Clear() = 0;
};

template <class T>
class MThreadSafeFifoOutput {
 public:
  virtual ~MThreadSafeFifoOutput() = default;
  // A copy of the oldest element; false when empty.
  virtual bool Peek(T& item) = 0;
  // Moves the oldest element out; false when empty.
  virtual bool Pop(T& item) = 0;
  // True when the event is not signalled, that is when the queue holds no element.
  virtual bool IsEmpty() = 0;
  virtual ULONG GetCount() = 0;
  // True when the event is signalled within the time-out (0 only tests).
  virtual bool WaitForData(DWORD milliseconds) = 0;
  // The manual-reset event, for a wait on several handles.
  virtual HANDLE GetEvent() = 0;
};

template <class T>
class MThreadSafeFifo : public MThreadSafeFifoInput<T>, public MThreadSafeFifoOutput<T> {
 public:
  // growBy: elements added to the capacity when a push finds the queue full (0 counts as 1).
  explicit MThreadSafeFifo(ULONG growBy = 1) : m_growBy(growBy == 0 ? 1 : growBy) {}
  ~MThreadSafeFifo() override {
    if (m_event != nullptr) CloseHandle(m_event);
    Release(m_ring, m_slots, m_head, Count());
  }
  MThreadSafeFifo(const MThreadSafeFifo&) = delete;
  MThreadSafeFifo& operator=(const MThreadSafeFifo&) = delete;

  void Push(const T& item) override {
    MMutexLock lock(m_mutex);
    const ULONG count = Count();
    if (count == m_capacity) Grow();
    new (std::addressof(m_ring[Slot(count)])) T(item);
    m_count.store(count + 1, std::memory_order_release);
    if (count == 0) Signal();  // already signalled while elements are held
  }

  void Clear() override {
    MMutexLock lock(m_mutex);
    Release(m_ring, m_slots, m_head, Count());
    m_ring = nullptr;
    m_slots = 0;
    m_head = 0;
    m_capacity = 0;
    m_count.store(0, std::memory_order_release);
    if (m_event != nullptr) ResetEvent(m_event);
  }

  bool Peek(T& item) override {
    MMutexLock lock(m_mutex);
    if (Count() == 0) return false;
    item = m_ring[m_head];
    return true;
  }

  // The slot is emptied, so the ring keeps no reference to what it handed out.
  bool Pop(T& item) override {
    MMutexLock lock(m_mutex);
    const ULONG count = Count();
    if (count == 0) return false;
    item = std::move(m_ring[m_head]);
    m_ring[m_head].~T();
    if (++m_head == m_slots) m_head = 0;
    m_count.store(count - 1, std::memory_order_release);
    if (count == 1 && m_event != nullptr) ResetEvent(m_event);
    return true;
  }

  bool IsEmpty() override {
    MMutexLock lock(m_mutex);
    return Count() == 0;
  }

  ULONG GetCount() override {
    MMutexLock lock(m_mutex);
    return Count();
  }

  // Takes none of the queue's locks while it waits: a producer must be able to push while a
  // consumer waits.
  bool WaitForData(DWORD milliseconds) override {
    const auto held = [this] { return m_count.load() > 0; };
    if (held()) return true;
    if (milliseconds == 0) return false;
    std::unique_lock<std::mutex> lock(m_waitMutex);
    m_waiters.fetch_add(1);
    bool arrived = true;
    if (milliseconds == INFINITE) {
      m_arrived.wait(lock, held);
    } else {
      arrived = m_arrived.wait_for(lock, std::chrono::milliseconds(milliseconds), held);
    }
    m_waiters.fetch_sub(1);
    return arrived;
  }

  HANDLE GetEvent() override {
    MMutexLock lock(m_mutex);
    if (m_event == nullptr) {
      m_event = CreateEvent(nullptr, TRUE, Count() > 0 ? TRUE : FALSE, nullptr);
    }
    return m_event;
  }

  ULONG GetCapacity() {
    MMutexLock lock(m_mutex);
    return m_capacity;
  }

  // New storage of n elements holding the queue oldest first. Nothing happens when n is the
  // capacity or below the count. Raises MErrorOutOfMemory, queue unchanged.
  void SetCapacity(ULONG n) {
    MMutexLock lock(m_mutex);
    if (n == m_capacity || n < Count()) return;
    Reallocate(n);
    m_capacity = n;
  }

  // The queue's lock, for owners that make several operations one step (it is recursive).
  MMutex& GetMutex() { return m_mutex; }

 private:
  // Under m_mutex, or in the destructor.
  ULONG Count() const { return m_count.load(std::memory_order_relaxed); }

  std::size_t Slot(ULONG index) const {
    std::size_t slot = static_cast<std::size_t>(m_head) + index;
    return slot >= m_slots ? slot - m_slots : slot;
  }

  // The capacity by one growth step; the storage at least by half of what it holds.
  void Grow() {
    const std::size_t grown = static_cast<std::size_t>(m_capacity) + m_growBy;
    if (grown > std::numeric_limits<ULONG>::max()) ThrowOutOfMemory();
    if (grown > m_slots) {
      const std::size_t geometric = 2 * static_cast<std::size_t>(m_slots);
      Reallocate(static_cast<ULONG>(
          std::min<std::size_t>(std::max(grown, geometric), std::numeric_limits<ULONG>::max())));
    }
    m_capacity = static_cast<ULONG>(grown);
  }

  // Storage of `slots` elements (at least the count) with the queue from slot 0.
  void Reallocate(ULONG slots) {
    const ULONG count = Count();
    T* ring = nullptr;
    try {
      ring = std::allocator<T>().allocate(slots);
    } catch (const std::bad_alloc&) {
      ThrowOutOfMemory();
    }
    ULONG moved = 0;
    try {
      for (; moved < count; ++moved) {
        new (std::addressof(ring[moved])) T(std::move_if_noexcept(m_ring[Slot(moved)]));
      }
    } catch (...) {
      Release(ring, slots, 0, moved);
      throw;
    }
    Release(m_ring, m_slots, m_head, count);
    m_ring = ring;
    m_slots = slots;
    m_head = 0;
  }

  // Destroys the count elements from head and frees the storage.
  static void Release(T* ring, ULONG slots, ULONG head, ULONG count) {
    if (ring == nullptr) return;
    for (ULONG i = 0; i < count; ++i) {
      ring[head].~T();
      if (++head == slots) head = 0;
    }
    std::allocator<T>().deallocate(ring, slots);
  }

  // The queue has become non-empty: the event is set and waiting consumers woken.
  // The fence orders the count stored before m_waiters is read, and a waiter counts itself
  // before it reads the count: either the waiter sees the element or it is seen.
  void Signal() {
    if (m_event != nullptr) SetEvent(m_event);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (m_waiters.load(std::memory_order_relaxed) == 0) return;
    { std::lock_guard<std::mutex> wake(m_waitMutex); }  // a waiter now waits or sees the count
    m_arrived.notify_all();
  }

  T* m_ring = nullptr;   // m_slots elements, m_count of them constructed from m_head on
  ULONG m_slots = 0;
  ULONG m_head = 0;
  ULONG m_capacity = 0;  // the capacity as the growth step makes it, at most m_slots
  ULONG m_growBy;
  std::atomic<ULONG> m_count{0};  // written under m_mutex; read without it by WaitForData
  MMutex m_mutex;
  HANDLE m_event = nullptr;
  std::mutex m_waitMutex;
  std::condition_variable m_arrived;
  std::atomic<int> m_waiters{0};  // consumers inside WaitForData's wait
};
