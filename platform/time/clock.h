// Counters and sleeps: the performance counter at 10 MHz, millisecond ticks since boot.
// All of them run on the monotonic clock.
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
