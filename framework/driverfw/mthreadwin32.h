// MThreadWin32: the plain thread base of the gesture recogniser and its button threads. Its
// thread sleeps on a stop and a wake event with a wait time: the wake event runs OnWake, an
// elapsed wait time OnTimeout. Other threads set the wake event (after clearing the acknowledge
// event when they need a confirmation, which the derived class's OnWake sets).
//
// The wait time runs from the moment it is set (SetWaitTime), on the thread's clock, and starts
// again after each time-out that did not set a new one. A thread is never killed: a start or
// stop that does not complete within its time-out is logged and the thread joined.
#pragma once

#include <atomic>

#include "framework/driverfw/mthreadclock.h"
#include "platform/sync/critical_section.h"
#include "platform/types/wintypes.h"

class MThreadWin32 {
 public:
  // clock: the time base of the waits (not owned; null: the system clock).
  explicit MThreadWin32(IThreadClock* clock = nullptr);
  // Stops the thread without time limit and closes the events.
  virtual ~MThreadWin32();
  MThreadWin32(const MThreadWin32&) = delete;
  MThreadWin32& operator=(const MThreadWin32&) = delete;

  // Creates the thread and waits up to timeout ms for it to start. True when a thread runs
  // (also one that ran already); false when it could not be made or did not start in time
  // (it is then stopped and joined).
  bool Start(DWORD timeout);
  // Asks the thread to stop and waits for its end (beyond timeout ms when it must); nothing
  // without a thread.
  void Stop(DWORD timeout);
  bool IsRunning();

  // The thread's next timed wait ends ms from now (INFINITE: no time-out).
  void SetWaitTime(DWORD milliseconds);

 protected:
  // The thread body: signals its start, then waits for stop, wake or the time-out.
  virtual void Run();
  virtual void OnWake() = 0;
  virtual void OnTimeout() = 0;

  HANDLE GetAcknowledgeEvent() const { return m_acknowledge; }
  HANDLE GetWakeEvent() const { return m_wake; }
  IThreadClock& GetClock() const { return m_clock; }

 private:
  static DWORD Routine(void* object);
  void Join(DWORD timeout);

  CRITICAL_SECTION m_section;
  HANDLE m_thread = nullptr;
  HANDLE m_acknowledge;
  HANDLE m_startedOrFinished;
  HANDLE m_stop;
  HANDLE m_wake;
  IThreadClock& m_clock;
  std::atomic<DWORD> m_waitTime{INFINITE};
  std::atomic<ULONGLONG> m_deadline{kNoDeadline};
};
