// The time base of MThreadWin32's timed waits: the system's monotonic clock, or a clock that a
// test steps. A deadline is a point on the clock in milliseconds.
#pragma once

#include "platform/types/wintypes.h"

inline constexpr ULONGLONG kNoDeadline = ~0ull;

class IThreadClock {
 public:
  virtual ULONGLONG Now() = 0;
  // Waits for any of the handles until the clock reaches deadline (kNoDeadline: no limit):
  // WAIT_OBJECT_0 + i as WaitForMultipleObjects gives it (the lowest signalled index),
  // WAIT_TIMEOUT at the deadline, or WaitForMultipleObjects' failures.
  virtual DWORD WaitUntil(DWORD count, const HANDLE* handles, ULONGLONG deadline) = 0;

 protected:
  ~IThreadClock() = default;
};

// GetTickCount64 and WaitForMultipleObjects.
IThreadClock& SystemThreadClock();
