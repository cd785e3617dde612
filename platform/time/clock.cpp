/*
 * Serves the performance counter, the tick counts and Sleep from one count of 100 ns units, read
 * either from CLOCK_MONOTONIC or from a stored atomic value. AdvanceManualClock moves the stored
 * value and then runs the registered listeners. Sleep goes through it in manual mode, so a sleep
 * reaches the listeners too.
 */
#include "platform/time/clock.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constexpr LONGLONG kCountsPerSecond = 10'000'000;

// The manual clock in 100 ns counts; manual mode is on while g_manual is set.
std::atomic<bool> g_manual{false};
std::atomic<LONGLONG> g_manualCounts{0};

struct Listeners {
  std::mutex mutex;
  std::vector<void (*)()> list;
};

Listeners& TheListeners() {
  static Listeners* const listeners = new Listeners;  // outlives every static destructor
  return *listeners;
}

timespec Monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}


LONGLONG RealCounts() {
  timespec ts = Monotonic();
  return static_cast<LONGLONG>(ts.tv_sec) * kCountsPerSecond + ts.tv_nsec / 100;
}

LONGLONG Counts() { return g_manual.load() ? g_manualCounts.load() : RealCounts(); }

}  // namespace

namespace platform {

void SetManualClock(bool on) {
  // The count is stored before the flag goes on, so a reader that sees manual mode finds a current
  // count. Switching on twice keeps the advanced value.
  if (on && !g_manual.load()) g_manualCounts.store(RealCounts());
  g_manual.store(on);
}

bool IsManualClock() { return g_manual.load(); }

void AdvanceManualClock(DWORD milliseconds) {
  if (!g_manual.load()) return;
  g_manualCounts.fetch_add(static_cast<LONGLONG>(milliseconds) * (kCountsPerSecond / 1000));
  std::vector<void (*)()> listeners;
  {
    // The list is copied so that listeners run unlocked; one that registers another would
    // otherwise deadlock on this mutex.
    std::lock_guard lock(TheListeners().mutex);
    listeners = TheListeners().list;
  }
  for (auto listener : listeners) listener();
}

void AddManualClockListener(void (*listener)()) {
  std::lock_guard lock(TheListeners().mutex);
  TheListeners().list.push_back(listener);
}

}  // namespace platform

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = Counts();
  return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = kCountsPerSecond;
  return TRUE;
}

DWORD GetTickCount() { return static_cast<DWORD>(GetTickCount64()); }

ULONGLONG GetTickCount64() { return static_cast<ULONGLONG>(Counts() / (kCountsPerSecond / 1000)); }

void Sleep(DWORD milliseconds) {
  // 0 and INFINITE fall through: neither moves the manual clock, and INFINITE really blocks.
  if (g_manual.load() && milliseconds != 0 && milliseconds != INFINITE) {
    sched_yield();
    platform::AdvanceManualClock(milliseconds);
    return;
  }
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec deadline = Monotonic();
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1'000'000L;
  // tv_nsec must stay below one second: 1500 ms after 10.7 s gives 11 s and 1,200,000,000 ns,
  // carried to 12.2 s.
  if (deadline.tv_nsec >= 1'000'000'000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1'000'000'000L;
  }
  // The deadline is absolute, so resuming after a signal does not lengthen the sleep.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
}

DWORD SleepEx(DWORD milliseconds, BOOL /*alertable*/) {
  Sleep(milliseconds);
  return 0;
}
