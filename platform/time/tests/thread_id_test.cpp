// Thread ids are the kernel's, a forked child sees its own, and the last error is per thread.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"

TEST(ThreadId, IsTheKernelId) {
  EXPECT_EQ(GetCurrentThreadId(), static_cast<DWORD>(syscall(SYS_gettid)));
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  // The main thread's id is the process id.
  DWORD other = 0;
  DWORD other_kernel = 0;
  std::thread t([&] {
    other = GetCurrentThreadId();
    other_kernel = static_cast<DWORD>(syscall(SYS_gettid));
  });
  t.join();
  EXPECT_EQ(other, other_kernel);
  EXPECT_NE(other, GetCurrentThreadId());
}

TEST(ThreadId, ForkedChildSeesItsOwnId) {
  DWORD parent = GetCurrentThreadId();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DWORD id = GetCurrentThreadId();
    _exit(id != parent && id == static_cast<DWORD>(getpid()) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(LastError, IsPerThread) {
  SetLastError(5);
  DWORD seen_in_thread = 1234;
  std::thread t([&] {
    seen_in_thread = GetLastError();
    SetLastError(87);
  });
  t.join();
  EXPECT_EQ(seen_in_thread, 0u);
  EXPECT_EQ(GetLastError(), 5u);
}
