// MThreadSafeFifo: a first-in first-out queue shared between threads. The elements live in a
// ring that grows by the growth step when a push finds it full and never shrinks (Clear frees
// it). A manual-reset event is signalled exactly while the queue holds an element, so a consumer
// can wait for it alone or among other handles. Producers hold the input view, consumers the
// output view.
#pragma once

#include <new>
#include <type_traits>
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
  // Judged by the event: true when it is not signalled.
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
  // growBy: elements added when a push finds the ring full (0 counts as 1).
  explicit MThreadSafeFifo(ULONG growBy = 1)
      : m_growBy(growBy == 0 ? 1 : growBy), m_event(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~MThreadSafeFifo() override {
    CloseHandle(m_event);
    delete[] m_ring;
  }
  MThreadSafeFifo(const MThreadSafeFifo&) = delete;
  MThreadSafeFifo& operator=(const MThreadSafeFifo&) = delete;

  void Push(const T& item) override {
    MMutexLock lock(m_mutex);
    if (m_count == m_capacity) SetCapacity(m_capacity + m_growBy);
    ULONG index = m_head + m_count;
    if (index >= m_capacity) index -= m_capacity;
    m_ring[index] = item;
    if (++m_count == 1) SetEvent(m_event);  // already signalled while items are held
  }

  void Clear() override {
    MMutexLock lock(m_mutex);
    delete[] m_ring;
    m_ring = nullptr;
    m_count = 0;
    m_capacity = 0;
    m_head = 0;
    ResetEvent(m_event);
  }

  bool Peek(T& item) override {
    MMutexLock lock(m_mutex);
    if (m_count == 0) return false;
    item = m_ring[m_head];
    return true;
  }

  bool Pop(T& item) override {
    MMutexLock lock(m_mutex);
    if (m_count == 0) return false;
    item = std::move(m_ring[m_head]);
    m_ring[m_head] = T();  // the ring keeps no reference to what it handed out
    if (++m_head == m_capacity) m_head = 0;
    if (--m_count == 0) ResetEvent(m_event);
    return true;
  }

  bool IsEmpty() override {
    MMutexLock lock(m_mutex);
    return WaitForSingleObject(m_event, 0) != WAIT_OBJECT_0;
  }

  ULONG GetCount() override {
    MMutexLock lock(m_mutex);
    return m_count;
  }

  // Takes no lock: a producer must be able to push while a consumer waits.
  bool WaitForData(DWORD milliseconds) override {
    return WaitForSingleObject(m_event, milliseconds) == WAIT_OBJECT_0;
  }

  HANDLE GetEvent() override { return m_event; }

  ULONG GetCapacity() {
    MMutexLock lock(m_mutex);
    return m_capacity;
  }

  // New storage of n elements holding the queue oldest first from index 0. Nothing happens
  // when n is the capacity or below the count. Raises MErrorOutOfMemory, queue unchanged.
  void SetCapacity(ULONG n) {
    MMutexLock lock(m_mutex);
    if (n == m_capacity || n < m_count) return;
    T* ring = new (std::nothrow) T[n];
    if (ring == nullptr) ThrowOutOfMemory();
    try {
      for (ULONG i = 0, index = m_head; i < m_count; ++i) {
        if constexpr (std::is_nothrow_move_assignable_v<T>) {
          ring[i] = std::move(m_ring[index]);
        } else {
          ring[i] = m_ring[index];
        }
        if (++index == m_capacity) index = 0;
      }
    } catch (...) {
      delete[] ring;
      throw;
    }
    delete[] m_ring;
    m_ring = ring;
    m_head = 0;
    m_capacity = n;
  }

  // The queue's lock, for owners that make several operations one step (it is recursive).
  MMutex& GetMutex() { return m_mutex; }

 private:
  T* m_ring = nullptr;
  ULONG m_count = 0;
  ULONG m_capacity = 0;
  ULONG m_growBy;
  ULONG m_head = 0;
  MMutex m_mutex;
  HANDLE m_event;
};
