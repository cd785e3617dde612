// The lock and event helpers of the scanner client: a scoped lock that counts its own entries
// into a (recursive) critical section, and a manual-reset event.
#pragma once

#include "framework/core/mmutex.h"
#include "platform/sync/event.h"
#include "platform/sync/wait.h"

class cCountedCriticalSectionLock {
 public:
  explicit cCountedCriticalSectionLock(cCriticalSection& section, bool lockNow = true)
      : m_section(section) {
    if (lockNow) Lock();
  }
  ~cCountedCriticalSectionLock() {
    while (m_count > 0) Unlock();
  }
  cCountedCriticalSectionLock(const cCountedCriticalSectionLock&) = delete;
  cCountedCriticalSectionLock& operator=(const cCountedCriticalSectionLock&) = delete;

  void Lock() {
    m_section.Enter();
    ++m_count;
  }
  // Leaves once when it has entered.
  void Unlock() {
    if (m_count == 0) return;
    --m_count;
    m_section.Leave();
  }

 private:
  cCriticalSection& m_section;
  int m_count = 0;
};

// Created non-signalled.
class cEvent {
 public:
  cEvent() : m_handle(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}
  ~cEvent() { CloseHandle(m_handle); }
  cEvent(const cEvent&) = delete;
  cEvent& operator=(const cEvent&) = delete;

  void Set() { SetEvent(m_handle); }
  void Reset() { ResetEvent(m_handle); }
  // Without a time limit.
  bool Wait() { return WaitForSingleObject(m_handle, INFINITE) == WAIT_OBJECT_0; }
  HANDLE GetHandle() const { return m_handle; }

 private:
  HANDLE m_handle;
};
