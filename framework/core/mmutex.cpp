/*
 * Both kinds of lock rest on Windows critical sections, which the owning thread may enter again.
 * MMutex reaches its section through an MMutexImp it owns and counts the nesting beside it, while
 * cCriticalSectionLock consults the section's flag at both ends of its scope.
 */
#include "framework/core/mmutex.h"

MMutexWinImp::MMutexWinImp() { InitializeCriticalSection(&m_section); }

MMutexWinImp::~MMutexWinImp() { DeleteCriticalSection(&m_section); }

bool MMutexWinImp::Lock() {
  EnterCriticalSection(&m_section);
  return true;
}

void MMutexWinImp::Unlock() { LeaveCriticalSection(&m_section); }

MMutex::MMutex() : m_imp(new MMutexWinImp) {}

MMutex::~MMutex() { delete m_imp; }

bool MMutex::Lock() {
  if (m_imp == nullptr) return true;
  const bool locked = m_imp->Lock();
  // Only the holder changes the count, so it needs no read-modify-write.
  if (locked) {
    m_lockCount.store(m_lockCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  }
  return locked;
}

void MMutex::Unlock() {
  if (m_imp == nullptr) return;
  // Only the holder changes the count, so it never goes below 0 while the lock is held.
  int count = m_lockCount.load(std::memory_order_relaxed);
  // Lowered before the release: afterwards another thread may hold the lock and be changing the
  // count itself.
  if (count > 0) m_lockCount.store(count - 1, std::memory_order_relaxed);
  m_imp->Unlock();
}

cCriticalSection::cCriticalSection() : m_initialised(false) {
  InitializeCriticalSection(&m_section);
  // Set last, once the section can be entered.
  m_initialised = true;
}

cCriticalSection::~cCriticalSection() {
  m_initialised = false;
  DeleteCriticalSection(&m_section);
}

void cCriticalSection::Enter() { EnterCriticalSection(&m_section); }

void cCriticalSection::Leave() { LeaveCriticalSection(&m_section); }

cCriticalSectionLock::cCriticalSectionLock(cCriticalSection& section) : m_section(section) {
  if (m_section.IsInitialised()) m_section.Enter();
}

cCriticalSectionLock::~cCriticalSectionLock() {
  // The flag is asked again here, so it must not change while a guard lives, or Enter and Leave no
  // longer pair up.
  if (m_section.IsInitialised()) m_section.Leave();
}
