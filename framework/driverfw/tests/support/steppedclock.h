// A thread clock that stands still until the test steps it: timed waits end when a step
// reaches their deadline, never by themselves.
#pragma once

#include <condition_variable>
#include <mutex>
#include <vector>

#include "framework/driverfw/mthreadclock.h"

namespace drivertest {

class SteppedClock : public IThreadClock {
 public:
  ULONGLONG Now() override;
  DWORD WaitUntil(DWORD count, const HANDLE* handles, ULONGLONG deadline) override;

  // Moves the clock on by ms and ends the waits whose deadline it reaches.
  void Advance(ULONGLONG ms);
  // Waits (up to ms of real time) until a thread waits for the given deadline; whether one
  // does. A test that steps the clock past a deadline only once the thread waits for it
  // knows which of the thread's waits the step ends.
  bool WaitForWaiter(ULONGLONG deadline, DWORD ms = 10000);

 private:
  struct Timer {
    ULONGLONG deadline;
    HANDLE event;
  };

  std::mutex m_mutex;
  std::condition_variable m_waiters;
  ULONGLONG m_now = 1000;
  std::vector<Timer> m_timers;
};

}  // namespace drivertest
