// Kernel thread and process ids. A thread id may be reused once its thread has ended.
#pragma once

#include "platform/types/wintypes.h"

// The calling thread's kernel id (gettid), cached per thread: cheap enough for lock-free paths.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
