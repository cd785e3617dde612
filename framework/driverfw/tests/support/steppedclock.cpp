/*
 * Turns deadlines into events: a timed wait appends its own event to the caller's handles and
 * lists it under its deadline, and Advance sets the listed events it reaches. One mutex guards the
 * time and the list, but is free during the wait itself, so Advance can run meanwhile.
 * WaitForWaiter lets a test see a wait listed before it steps the clock.
 */
#include "framework/driverfw/tests/support/steppedclock.h"

#include <algorithm>
#include <chrono>

#include "platform/sync/event.h"
#include "platform/sync/wait.h"

namespace drivertest {

ULONGLONG SteppedClock::Now() {
  std::lock_guard lock(m_mutex);
  return m_now;
}

DWORD SteppedClock::WaitUntil(DWORD count, const HANDLE* handles, ULONGLONG deadline) {
  if (deadline == kNoDeadline) return WaitForMultipleObjects(count, handles, FALSE, INFINITE);
  HANDLE timer = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  {
    std::lock_guard lock(m_mutex);
    if (deadline <= m_now) {
      SetEvent(timer);
    } else {
      m_timers.push_back(Timer{deadline, timer});
      m_waiters.notify_all();
    }
  }
  std::vector<HANDLE> all(handles, handles + count);
  all.push_back(timer);
  DWORD result = WaitForMultipleObjects(count + 1, all.data(), FALSE, INFINITE);
  {
    std::lock_guard lock(m_mutex);
    // Taken off the list before the handle is closed, so Advance finds only open events.
    std::erase_if(m_timers, [&](const Timer& t) { return t.event == timer; });
  }
  CloseHandle(timer);
  // The added event has index count, so with two handles WAIT_OBJECT_0 + 2 becomes WAIT_TIMEOUT; a
  // caller's handle signalled as well has a lower index and wins.
  return result == WAIT_OBJECT_0 + count ? WAIT_TIMEOUT : result;
}

void SteppedClock::Advance(ULONGLONG ms) {
  std::lock_guard lock(m_mutex);
  m_now += ms;
  for (const Timer& t : m_timers) {
    if (t.deadline <= m_now) SetEvent(t.event);
  }
}

bool SteppedClock::WaitForWaiter(ULONGLONG deadline, DWORD ms) {
  std::unique_lock lock(m_mutex);
  return m_waiters.wait_for(lock, std::chrono::milliseconds(ms), [&] {
    return std::any_of(m_timers.begin(), m_timers.end(),
                       [&](const Timer& t) { return t.deadline == deadline; });
  });
}

}  // namespace drivertest
