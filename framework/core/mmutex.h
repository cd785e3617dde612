// The framework's locks: MMutex (recursive, with its scoped guard MMutexLock) and
// cCriticalSection (a critical section with an "initialised" flag, guard cCriticalSectionLock).
#pragma once

#include <atomic>

#include "platform/sync/critical_section.h"

class MMutexImp {
 public:
  virtual ~MMutexImp() = default;
  // True when the lock is held.
  virtual bool Lock() = 0;
  virtual void Unlock() = 0;
};

// A recursive critical section.
class MMutexWinImp : public MMutexImp {
 public:
  MMutexWinImp();
  ~MMutexWinImp() override;
  MMutexWinImp(const MMutexWinImp&) = delete;
  MMutexWinImp& operator=(const MMutexWinImp&) = delete;
  bool Lock() override;
  void Unlock() override;

 private:
  CRITICAL_SECTION m_section;
};

class MMutex {
 public:
  MMutex();
  ~MMutex();
  MMutex(const MMutex&) = delete;
  MMutex& operator=(const MMutex&) = delete;

  // The holding thread may lock again and must unlock as often.
  bool Lock();
  void Unlock();
  // Nesting depth of the holder; 0 means free. Read without locking.
  int GetLockCount() const { return m_lockCount.load(std::memory_order_relaxed); }

 private:
  MMutexImp* m_imp;
  std::atomic<int> m_lockCount{0};
};

class MMutexLock {
 public:
  explicit MMutexLock(MMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~MMutexLock() { m_mutex.Unlock(); }
  MMutexLock(const MMutexLock&) = delete;
  MMutexLock& operator=(const MMutexLock&) = delete;

 private:
  MMutex& m_mutex;
};

class cCriticalSection {
 public:
  cCriticalSection();
  ~cCriticalSection();
  cCriticalSection(const cCriticalSection&) = delete;
  cCriticalSection& operator=(const cCriticalSection&) = delete;

  bool IsInitialised() const { return m_initialised; }
  void Enter();
  void Leave();

 protected:
  // For owners that tear the section down early (and for tests of the guard).
  void SetInitialised(bool initialised) { m_initialised = initialised; }

 private:
  bool m_initialised;
  CRITICAL_SECTION m_section;
};

// Enters the section when its flag is set; leaves it at scope end when the flag is set.
class cCriticalSectionLock {
 public:
  explicit cCriticalSectionLock(cCriticalSection& section);
  ~cCriticalSectionLock();
  cCriticalSectionLock(const cCriticalSectionLock&) = delete;
  cCriticalSectionLock& operator=(const cCriticalSectionLock&) = delete;

 private:
  cCriticalSection& m_section;
};
