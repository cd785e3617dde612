// A thread clock that stands still until the test steps it: timed waits end when a step
// reaches their deadline, never by themselves.
#pragma once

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

 private:
  struct Timer {
    ULONGLONG deadline;
    HANDLE event;
  };

  std::mutex m_mutex;
  ULONGLONG m_now = 1000;
  std::vector<Timer> m_timers;
};

}  // namespace drivertest
