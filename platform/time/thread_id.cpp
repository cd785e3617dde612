#include "platform/time/thread_id.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

thread_local DWORD t_thread_id = 0;

// A forked child's only thread has a new id but inherits the parent thread's cache.
const int g_fork_reset = pthread_atfork(nullptr, nullptr, [] { t_thread_id = 0; });

}  // namespace

DWORD GetCurrentThreadId() {
  if (t_thread_id == 0) t_thread_id = static_cast<DWORD>(syscall(SYS_gettid));
  return t_thread_id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(getpid()); }
