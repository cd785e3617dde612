// Counters and sleeps: the performance counter at 10 MHz, millisecond ticks since boot.
// All of them run on one platform clock: the monotonic clock, or in manual mode (for tests) a
// clock that stands still until a test advances it. In manual mode Sleep(n) advances the clock
// by n itself and returns at once, so the time a sleeping thread waits passes for every thread.
#pragma once

#include "platform/types/wintypes.h"

// Monotonic counter in units of 100 ns; always succeeds.
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
// 10 000 000 counts per second.
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);

// Milliseconds since boot; the 32-bit form wraps after about 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Sleeps at least `milliseconds` (INFINITE: for ever); 0 gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
// As Sleep; there are no asynchronous procedure calls, so it always returns 0.
DWORD SleepEx(DWORD milliseconds, BOOL alertable);

namespace platform {

// Switches manual mode on or off. Switched on, the clock keeps the value it has and moves only
// through AdvanceManualClock and Sleep; switched off, it reads the monotonic clock again.
void SetManualClock(bool on);
bool IsManualClock();
// Moves the manual clock on (nothing in real mode) and then calls every listener.
void AdvanceManualClock(DWORD milliseconds);
// `listener` is called, on the advancing thread and without any lock held, after each advance
// of the manual clock; it stays registered for the life of the process.
void AddManualClockListener(void (*listener)());

}  // namespace platform
