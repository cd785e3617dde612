// The thread bases of the Arvo driver's own threads. cThreadBase, on the plain thread base,
// starts a thread with a start handshake and runs OnStart, Run and OnExit in it; its joins wait
// at most MThreadBase::kJoinTimeoutMs and never on the thread itself. cWorkerThread turns Run into a loop
// that calls OnEvent at every wake-up (an auto-reset event: several wakes before a wait give one)
// and at every lapse of its wait time. Their companions: a scoped lock and an event wrapper.
#pragma once

#include <atomic>

#include "framework/core/mthreadbase.h"
#include "platform/sync/critical_section.h"
#include "platform/sync/event.h"
#include "platform/sync/thread.h"
#include "platform/sync/wait.h"

class cThreadBase : public MThreadBase {
 public:
  cThreadBase() : MThreadBase("cThreadBase") {}

  virtual void Stop() = 0;

  // False when the thread runs already; otherwise creates it (stackSize 0: the default) and
  // returns, once the new thread has recorded its id, whether it was created.
  bool Start(SIZE_T stackSize) { return MThreadBase::Start(stackSize); }
  // Waits for the thread's end: whether it ended (true for a thread never started).
  bool WaitForExit() { return Join() == JoinResult::kJoined; }

 protected:
  void Run() override {}
};

class cWorkerThread : public cThreadBase {
 public:
  cWorkerThread();
  // StopAndWait, then the wake event is closed.
  ~cWorkerThread() override;

  // True at once when the thread is alive; otherwise starts it and waits until it started.
  bool StartAndWait();
  // Ends the loop (through the wake event) and waits for the thread.
  void Stop() override;
  // True when the thread is not alive; otherwise as Stop.
  bool StopAndWait();
  void Wake() { SetEvent(m_wake); }
  // Takes effect at the next wait; INFINITE: wake-ups only.
  void SetWaitTime(DWORD milliseconds) { m_waitTime.store(milliseconds); }
  // Whether the thread is alive (a zero-time wait on its handle times out).
  bool IsAlive() const;

 protected:
  // One unit of work, after a wake-up or a time-out alike.
  virtual void OnEvent() = 0;
  void Run() override;

 private:
  HANDLE m_wake;  // auto reset
  std::atomic<DWORD> m_waitTime{INFINITE};
  std::atomic<bool> m_keepRunning{true};
};

// Enters a critical section at construction when asked to; leaves it on Release or at the end,
// only if it entered.
class cScopedLock {
 public:
  explicit cScopedLock(CRITICAL_SECTION& section, bool enter = true) : m_section(section) {
    if (enter) Enter();
  }
  ~cScopedLock() { Release(); }
  cScopedLock(const cScopedLock&) = delete;
  cScopedLock& operator=(const cScopedLock&) = delete;

  void Enter() {
    if (m_entered) return;
    EnterCriticalSection(&m_section);
    m_entered = true;
  }
  void Release() {
    if (!m_entered) return;
    m_entered = false;
    LeaveCriticalSection(&m_section);
  }

 private:
  CRITICAL_SECTION& m_section;
  bool m_entered = false;
};

// A manual-reset event, not signalled when made.
class cEvent {
 public:
  cEvent() : m_handle(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~cEvent() { Close(); }
  cEvent(const cEvent&) = delete;
  cEvent& operator=(const cEvent&) = delete;

  void Set() { SetEvent(m_handle); }
  void Reset() { ResetEvent(m_handle); }
  void Close() {
    if (m_handle) CloseHandle(m_handle);
    m_handle = nullptr;
  }
  // Whether the event was signalled within the time-out.
  bool Wait(DWORD milliseconds) { return WaitForSingleObject(m_handle, milliseconds) == WAIT_OBJECT_0; }
  HANDLE Handle() const { return m_handle; }

 private:
  HANDLE m_handle;
};
