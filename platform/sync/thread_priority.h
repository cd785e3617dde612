// Thread priorities, as nice values of the kernel thread relative to the process's own.
// Raising a priority takes privilege: without it SetThreadPriority fails with
// ERROR_ACCESS_DENIED (so does a return to a higher level once lowered).
#pragma once

#include "platform/sync/handle.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// FALSE with ERROR_INVALID_PARAMETER for another level, ERROR_INVALID_HANDLE for a handle
// that is no thread, ERROR_ACCESS_DENIED when the system refuses.
BOOL SetThreadPriority(HANDLE thread, int priority);
// The level last set (THREAD_PRIORITY_NORMAL at first); THREAD_PRIORITY_ERROR_RETURN with
// ERROR_INVALID_HANDLE for a handle that is no thread.
int GetThreadPriority(HANDLE thread);
