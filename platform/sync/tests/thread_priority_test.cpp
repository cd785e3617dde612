// Thread priorities: lowering, raising without privilege, setting through another thread's handle
// and bad levels.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include "platform/sync/tests/run_thread.h"
#include "platform/sync/thread_priority.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"

namespace {

// On Linux, PRIO_PROCESS with a kernel thread id reads the nice value of that one thread. A higher
// nice value means a lower priority.
int Nice(DWORD thread_id) { return getpriority(PRIO_PROCESS, thread_id); }

}  // namespace

TEST(ThreadPriority, LoweringWorksAndIsRemembered) {
  // The checks run on a worker so that the test's own thread keeps its priority, which an
  // unprivileged process might be unable to restore. Each failing step returns its own number as
  // the exit code, and 0 means that all of them passed.
  TestThread worker([] {
    const int normal = Nice(GetCurrentThreadId());
    if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_NORMAL) return 1u;
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL)) return 2u;
    if (GetThreadPriority(GetCurrentThread()) != THREAD_PRIORITY_BELOW_NORMAL) return 3u;
    const int below_normal = Nice(GetCurrentThreadId());
    // The nice value ends at 19. If the process already runs there it cannot go up, so an
    // unchanged value is accepted only in that case.
    if (below_normal <= normal && normal < 19) return 4u;
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_IDLE)) return 5u;
    if (Nice(GetCurrentThreadId()) < below_normal) return 6u;
    return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_IDLE ? 0u : 7u;
  });
  worker.Join();
  // The worker does not return 99, so this value remaining would show that the exit code was not
  // read.
  DWORD code = 99;
  GetExitCodeThread(worker.handle(), &code);
  EXPECT_EQ(code, 0u);
}

TEST(ThreadPriority, RaisingNeedsPrivilege) {
  TestThread worker([] {
    // Lowering first makes the next call a real raise, even when the process itself was started
    // with a low priority.
    if (!SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST)) return 1u;
    SetLastError(0);
    if (SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST)) {
      // Privileged (root or CAP_SYS_NICE): the level holds.
      return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_HIGHEST ? 0u : 2u;
    }
    if (GetLastError() != static_cast<DWORD>(ERROR_ACCESS_DENIED)) return 3u;
    // A refused raise must not change the remembered level, so the thread still reports the one
    // set before.
    return GetThreadPriority(GetCurrentThread()) == THREAD_PRIORITY_LOWEST ? 0u : 4u;
  });
  worker.Join();
  DWORD code = 99;
  GetExitCodeThread(worker.handle(), &code);
  EXPECT_EQ(code, 0u);
}

TEST(ThreadPriority, SetFromAnotherThreadThroughItsHandle) {
  // Starting suspended keeps the thread from ending before its priority has been set and read.
  TestThread worker([] { return 0u; }, CREATE_SUSPENDED);
  EXPECT_TRUE(SetThreadPriority(worker.handle(), THREAD_PRIORITY_LOWEST));
  EXPECT_EQ(GetThreadPriority(worker.handle()), THREAD_PRIORITY_LOWEST);
  // Without this the helper's destructor would wait forever, because it joins a thread that has
  // not been allowed to run.
  ResumeThread(worker.handle());
}

TEST(ThreadPriority, BadLevelsAndHandlesAreRefused) {
  // The valid levels are -2 to 2 and the two extremes -15 and 15. The list takes the values just
  // outside both ranges, and 7 from the gap between them.
  for (int level : {3, -3, 16, -16, 7}) {
    SetLastError(0);
    EXPECT_FALSE(SetThreadPriority(GetCurrentThread(), level)) << level;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  EXPECT_EQ(GetThreadPriority(GetCurrentThread()), THREAD_PRIORITY_NORMAL);
  SetLastError(0);
  EXPECT_FALSE(SetThreadPriority(nullptr, THREAD_PRIORITY_NORMAL));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetThreadPriority(nullptr), THREAD_PRIORITY_ERROR_RETURN);
}
