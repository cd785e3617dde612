// MThreadWin32: the plain thread base of the gesture recogniser and its button threads, on the
// framework's thread base (MThreadBase: the thread, its stop event and its join). Its thread
// sleeps on the stop and a wake event with a wait time: the wake event runs OnWake, an elapsed
// wait time OnTimeout; stop wins when both are set; a failed wait pauses before the next. Other threads set the wake event (after
// clearing the acknowledge event when they need a confirmation, which the derived class's
// OnWake sets). The thread is in the multithreaded apartment.
//
// The wait time runs from the moment it is set (SetWaitTime), on the thread's clock, and starts
// again after each time-out that did not set a new one. A thread is never killed: a start or
// stop that does not complete within its time-out is logged and the thread joined. A derived
// class stops the thread in its own destructor, so that OnWake and OnTimeout never run on a
// part already destroyed.
#pragma once

#include <atomic>

#include "framework/core/mthreadbase.h"
#include "framework/driverfw/mthreadclock.h"
#include "platform/sync/critical_section.h"
#include "platform/types/wintypes.h"

class MThreadWin32 : private MThreadBase {
 public:
  // clock: the time base of the waits (not owned; null: the system clock).
  explicit MThreadWin32(IThreadClock* clock = nullptr);
  // The derived class has stopped the thread; closes the events.
  ~MThreadWin32() override;

  // Creates the thread and waits up to timeout ms for it to start. True when a thread runs
  // (also one that ran already); false when it could not be made or did not start in time
  // (it is then stopped and joined).
  bool Start(DWORD timeout);
  // Asks the thread to stop and waits for its end (beyond timeout ms when it must); nothing
  // without a thread. On the thread itself it only asks: the thread ends when its handler
  // returns, and the next Start or Stop joins it.
  void Stop(DWORD timeout);
  bool IsRunning();

  // The thread's next timed wait ends ms from now (INFINITE: no time-out).
  void SetWaitTime(DWORD milliseconds);

 protected:
  // The thread body: signals its start, then waits for stop, wake or the time-out.
  void Run() override;
  virtual void OnWake() = 0;
  virtual void OnTimeout() = 0;

  HANDLE GetAcknowledgeEvent() const { return m_acknowledge; }
  HANDLE GetWakeEvent() const { return m_wake; }
  IThreadClock& GetClock() const { return m_clock; }

 private:
  bool OnStart() override;
  void OnExit() override;
  void Join(DWORD timeout);

  CRITICAL_SECTION m_section;
  HANDLE m_acknowledge;
  HANDLE m_started;  // auto reset: the loop has begun
  HANDLE m_wake;
  IThreadClock& m_clock;
  bool m_comInitialised = false;  // on the thread
  std::atomic<DWORD> m_waitTime{INFINITE};
  std::atomic<ULONGLONG> m_deadline{kNoDeadline};
};
