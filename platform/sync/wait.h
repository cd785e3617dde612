// Waiting for events, mutexes, semaphores and threads.
#pragma once

#include "platform/types/wintypes.h"

constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;
constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;
constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
constexpr DWORD WAIT_TIMEOUT = 258;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

// WAIT_OBJECT_0, WAIT_ABANDONED (a mutex whose owner ended), WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Waits for 1 to MAXIMUM_WAIT_OBJECTS objects.
// Wait for any: the lowest signalled index i wins and only that object is taken;
// WAIT_OBJECT_0 + i, or WAIT_ABANDONED_0 + i for an abandoned mutex.
// Wait for all: every object is taken at once, and none before all are signalled;
// WAIT_OBJECT_0, or WAIT_ABANDONED_0 + the lowest index of an abandoned mutex.
// WAIT_TIMEOUT when `milliseconds` (on the monotonic clock) pass first; 0 only tests.
// WAIT_FAILED with the last error ERROR_INVALID_PARAMETER (count out of range, the same
// object twice in a wait for all) or ERROR_INVALID_HANDLE.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all, DWORD milliseconds);
