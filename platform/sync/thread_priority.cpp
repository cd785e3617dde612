/*
 * Maps a fixed set of priority levels to nice values and applies them to a single kernel thread.
 * The setter resolves the handle, finds the level's offset, then calls setpriority and records the
 * level under WaitLock(). The getter returns that recorded level and does not ask the kernel.
 */
#include "platform/sync/thread_priority.h"

#include <algorithm>
#include <cerrno>
#include <sys/resource.h>

#include "platform/sync/thread_object.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// The process's nice value when the library was loaded: the level of THREAD_PRIORITY_NORMAL.
const int g_normal_nice = getpriority(PRIO_PROCESS, 0);

struct Level {
  int priority;
  int nice_offset;
};

constexpr Level kLevels[] = {
    {THREAD_PRIORITY_IDLE, 19},          {THREAD_PRIORITY_LOWEST, 10},
    {THREAD_PRIORITY_BELOW_NORMAL, 5},   {THREAD_PRIORITY_NORMAL, 0},
    {THREAD_PRIORITY_ABOVE_NORMAL, -5},  {THREAD_PRIORITY_HIGHEST, -10},
    {THREAD_PRIORITY_TIME_CRITICAL, -20},
};

const Level* FindLevel(int priority) {
  auto it = std::find_if(std::begin(kLevels), std::end(kLevels),
                         [priority](const Level& level) { return level.priority == priority; });
  return it == std::end(kLevels) ? nullptr : it;
}

}  // namespace

BOOL SetThreadPriority(HANDLE handle, int priority) {
  auto thread = platform::LookupHandleAs<platform::ThreadObject>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const Level* level = FindLevel(priority);
  if (!level) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // With a normal nice of 5, LOWEST gives 15, while IDLE gives 24 and is clamped to 19.
  const int nice = std::clamp(g_normal_nice + level->nice_offset, -20, 19);
  // Under the lock an unended thread cannot finish, so its id is not yet free for reuse.
  std::lock_guard lock(platform::WaitLock());
  // On Linux, PRIO_PROCESS with a kernel thread id changes that thread alone. An ended thread
  // skips the call but still records the level.
  if (!thread->ended() && setpriority(PRIO_PROCESS, thread->id(), nice) != 0) {
    SetLastError(errno == ESRCH ? ERROR_INVALID_HANDLE : ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A refused change has returned above, so the old level stays recorded.
  thread->set_priority(priority);
  return TRUE;
}

int GetThreadPriority(HANDLE handle) {
  auto thread = platform::LookupHandleAs<platform::ThreadObject>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard lock(platform::WaitLock());
  return thread->priority();
}
