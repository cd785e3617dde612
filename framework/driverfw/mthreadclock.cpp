/*
 * Turns a wait to an absolute deadline into one or more relative waits on the handles, measured
 * with the system tick count.
 */
#include "framework/driverfw/mthreadclock.h"

#include <algorithm>

#include "platform/sync/wait.h"
#include "platform/time/clock.h"

namespace {

class SystemClock : public IThreadClock {
 public:
  ULONGLONG Now() override { return GetTickCount64(); }
  DWORD WaitUntil(DWORD count, const HANDLE* handles, ULONGLONG deadline) override {
    for (;;) {
      DWORD wait = INFINITE;
      if (deadline != kNoDeadline) {
        const ULONGLONG now = Now();
        // A longer remainder is cut to INFINITE - 1, because INFINITE itself would never time out;
        // the loop then waits for the rest.
        wait = now >= deadline
                   ? 0
                   : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, INFINITE - 1));
      }
      const DWORD result = WaitForMultipleObjects(count, handles, FALSE, wait);
      if (result != WAIT_TIMEOUT || Now() >= deadline) return result;
    }
  }
};

}  // namespace

IThreadClock& SystemThreadClock() {
  static SystemClock clock;
  return clock;
}
