// Threads: exit codes, suspended starts, ExitThread, the run-time library form and handle
// lifetimes.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

#include "platform/sync/event.h"
#include "platform/sync/tests/run_thread.h"
#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"

namespace {

DWORD ExitCode(HANDLE thread) {
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  return code;
}

// Records that its destructor ran. The flag must outlive the thread that holds the object, so the
// test joins before reading it.
struct Unwound {
  bool* flag;
  ~Unwound() { *flag = true; }
};

}  // namespace

TEST(Thread, ExitCodeIsStillActiveUntilTheEnd) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<DWORD> inside_id{0};
  // The worker is held at the event so that its exit code and id can be checked while it is
  // certainly still running.
  TestThread worker([&] {
    inside_id = GetCurrentThreadId();
    WaitForSingleObject(go, INFINITE);
    return 42u;
  });
  EXPECT_EQ(ExitCode(worker.handle()), STILL_ACTIVE);
  EXPECT_NE(worker.id(), 0u);
  EXPECT_EQ(GetThreadId(worker.handle()), worker.id());
  SetEvent(go);
  worker.Join();
  EXPECT_EQ(ExitCode(worker.handle()), 42u);
  // The worker stores this id on its own thread, so it is compared only after the join.
  EXPECT_EQ(inside_id.load(), worker.id()) << "the id given is the thread's own kernel id";
  EXPECT_NE(worker.id(), GetCurrentThreadId());
  CloseHandle(go);
}

TEST(Thread, SuspendedThreadRunsOnlyWhenResumed) {
  std::atomic<bool> ran{false};
  TestThread worker(
      [&] {
        ran = true;
        return 1u;
      },
      CREATE_SUSPENDED);
  EXPECT_NE(GetThreadId(worker.handle()), 0u) << "the id is known before it runs";
  // The suspended thread's handle must not become signalled. The short timeout gives a thread that
  // wrongly started a chance to show itself through the flag.
  EXPECT_EQ(WaitForSingleObject(worker.handle(), 20), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  EXPECT_EQ(ExitCode(worker.handle()), STILL_ACTIVE);
  // The return value is the suspend count before the call: 1 here, which starts the thread. After
  // the thread has ended the count is 0 and stays there.
  EXPECT_EQ(ResumeThread(worker.handle()), 1u);
  worker.Join();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(worker.handle()), 0u);
}

TEST(Thread, ExitThreadEndsWithItsCodeAndUnwinds) {
  bool unwound = false;
  TestThread worker([&]() -> DWORD {
    // The guard sits on the stack of the exiting thread, so its destructor runs only if ExitThread
    // unwinds the stack instead of just stopping the thread.
    Unwound guard{&unwound};
    ExitThread(5);
  });
  worker.Join();
  EXPECT_EQ(ExitCode(worker.handle()), 5u);
  EXPECT_TRUE(unwound);
}

TEST(Thread, RunTimeLibraryFormGivesAnIntegerHandle) {
  unsigned id = 0;
  unsigned argument = 9;
  // The thread reads the argument through a pointer to a local variable, which stays valid because
  // the test waits for the thread before leaving. The result is 9 + 1 = 10.
  std::uintptr_t handle = _beginthreadex(nullptr, 64 * 1024, [](void* p) -> unsigned {
    return *static_cast<unsigned*>(p) + 1;
  }, &argument, 0, &id);
  ASSERT_NE(handle, 0u);
  auto thread = reinterpret_cast<HANDLE>(handle);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(ExitCode(thread), 10u);
  EXPECT_EQ(GetThreadId(thread), id);
  EXPECT_TRUE(CloseHandle(thread));

  // Both creation calls refuse a null start function but report it differently: this form returns
  // 0 and sets errno, while CreateThread returns null and sets the last error.
  errno = 0;
  EXPECT_EQ(_beginthreadex(nullptr, 0, nullptr, nullptr, 0, nullptr), 0u);
  EXPECT_EQ(errno, EINVAL);
  SetLastError(0);
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Thread, CurrentThreadPseudoHandle) {
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  EXPECT_EQ(ExitCode(GetCurrentThread()), STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
  // Closing the pseudo-handle reports success, but the handle must go on naming the calling
  // thread.
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId()) << "closing it did nothing";
  DWORD inside = 0;
  DWORD seen = 0;
  // The same pseudo-handle used on the worker must name the worker, since it stands for whichever
  // thread uses it.
  TestThread worker([&] {
    inside = GetCurrentThreadId();
    seen = GetThreadId(GetCurrentThread());
    return 0u;
  });
  worker.Join();
  EXPECT_EQ(seen, inside);
}

TEST(Thread, HandleOutlivesTheThreadAndTheThreadOutlivesItsHandle) {
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  HANDLE events[2] = {go, done};
  // A lambda without captures is needed to convert to a plain function pointer, so the two events
  // travel through the parameter. The array is a local of the test and must stay alive until the
  // thread has read both entries.
  HANDLE thread = CreateThread(nullptr, 0, [](LPVOID p) -> DWORD {
    auto events = static_cast<HANDLE*>(p);
    WaitForSingleObject(events[0], INFINITE);
    SetEvent(events[1]);
    return 3;
  }, events, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_TRUE(CloseHandle(thread)) << "closed while running";
  SetEvent(go);
  // The thread's handle is already closed, so this event is the only proof left that the thread
  // ran on. Waiting for it also delays the closing of both events until the thread has used them.
  EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  CloseHandle(go);
  CloseHandle(done);
}
