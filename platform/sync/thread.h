// Threads. A thread handle is waitable: it is signalled once the thread has ended and stays so.
#pragma once

#include <cstdint>

#include "platform/sync/handle.h"
#include "platform/sync/security_attributes.h"
#include "platform/sync/wait.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

// Starts `start(parameter)` on a new thread; its result is the thread's exit code.
// CREATE_SUSPENDED: the thread waits for ResumeThread. `stack_size` 0 gives the default.
// Stores the new thread's kernel id in *thread_id when not null. Null on failure
// (ERROR_INVALID_PARAMETER for a null routine, ERROR_NOT_ENOUGH_MEMORY).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creation_flags, LPDWORD thread_id);

// The run-time library's form: the handle as an integer, 0 on failure with errno set (EINVAL
// for a null routine, EAGAIN when no thread can be made).
std::uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned (*start)(void*),
                              void* arglist, unsigned init_flag, unsigned* thread_id);

// STILL_ACTIVE while the thread runs (or has not been resumed yet), then its exit code.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

// Ends the calling thread with `exit_code`, unwinding its stack.
[[noreturn]] void ExitThread(DWORD exit_code);

// A pseudo-handle that always means the calling thread; closing it does nothing.
inline HANDLE GetCurrentThread() { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-2)); }

// The kernel id of the thread; 0 (ERROR_INVALID_HANDLE) for a handle that is no thread.
DWORD GetThreadId(HANDLE thread);

// Lowers the suspend count; returns the count before, or 0xFFFFFFFF (ERROR_INVALID_HANDLE).
DWORD ResumeThread(HANDLE thread);
