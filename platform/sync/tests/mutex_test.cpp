// Mutexes: recursive ownership, release by the owner only, abandonment when the owner ends, and
// waiters.
#include <gtest/gtest.h>

#include <atomic>

#include "platform/sync/event.h"
#include "platform/sync/mutex.h"
#include "platform/sync/tests/run_thread.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace {

// Probes the mutex with a zero-timeout wait on a second thread and returns that wait's result as
// the thread's exit code. A probe from the owning thread would prove nothing, since the owner may
// enter again. If the probe gets the mutex, it releases it before ending, so the mutex is left
// free and not abandoned.
DWORD TryFromOtherThread(HANDLE mutex) {
  TestThread other([mutex] {
    DWORD result = WaitForSingleObject(mutex, 0);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) ReleaseMutex(mutex);
    return result;
  });
  other.Join();
  DWORD code = 0;
  // Join must come first, because the exit code of a running thread is STILL_ACTIVE and not the
  // wait's result.
  GetExitCodeThread(other.handle(), &code);
  return code;
}

}  // namespace

TEST(Mutex, OwnedRecursivelyByOneThread) {
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  // Creation with TRUE counts as the first acquisition and this wait as the second, so two
  // releases are needed before another thread can get in. A third release fails.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner enters again";
  EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(TryFromOtherThread(mutex), WAIT_OBJECT_0);
  SetLastError(0);
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(mutex);
}

TEST(Mutex, OnlyTheOwnerReleases) {
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  std::atomic<DWORD> error{0};
  TestThread other([&] {
    if (!ReleaseMutex(mutex)) error = GetLastError();
    return 0u;
  });
  other.Join();
  EXPECT_EQ(error.load(), static_cast<DWORD>(ERROR_NOT_OWNER));
  EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Mutex, OwnerThreadEndingAbandonsIt) {
  HANDLE mutex = CreateMutex(nullptr, FALSE, nullptr);
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The thread returns while it still owns the mutex, which is what abandons it.
  TestThread owner([&] { return WaitForSingleObject(mutex, INFINITE); });
  owner.Join();
  const HANDLE both[] = {event, mutex};
  // The event is not signalled, so the mutex at index 1 ends the wait and the result is
  // WAIT_ABANDONED_0 + 1. The abandoned result still grants ownership, as the next probe shows.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_ABANDONED_0 + 1);
  EXPECT_EQ(TryFromOtherThread(mutex), WAIT_TIMEOUT) << "the waiter owns it now";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "abandoned only once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
  CloseHandle(event);
}

TEST(Mutex, ExitThreadAbandonsToo) {
  HANDLE mutex = CreateMutex(nullptr, FALSE, "quorin.test.abandoned");
  TestThread owner([&]() -> DWORD {
    // Waiting twice gives the owner a recursion count of 2 when it exits. The next owner must
    // start at 1, so its second release fails.
    WaitForSingleObject(mutex, INFINITE);
    WaitForSingleObject(mutex, INFINITE);
    ExitThread(0);
  });
  owner.Join();
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex)) << "the owner's recursion count does not pass on";
  CloseHandle(mutex);
}

TEST(Mutex, WaiterGetsItWhenTheOwnerReleases) {
  HANDLE mutex = CreateMutex(nullptr, TRUE, nullptr);
  HANDLE ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> owned_by_waiter{false};
  TestThread waiter([&] {
    SetEvent(ready);
    DWORD result = WaitForSingleObject(mutex, INFINITE);
    owned_by_waiter = true;
    ReleaseMutex(mutex);
    return result;
  });
  WaitForSingleObject(ready, INFINITE);
  // This holds however far the waiter has come: the test thread still owns the mutex, so the
  // waiter cannot get past its wait to set the flag.
  EXPECT_FALSE(owned_by_waiter.load());
  EXPECT_TRUE(ReleaseMutex(mutex));
  waiter.Join();
  EXPECT_TRUE(owned_by_waiter.load());
  DWORD code = 0;
  GetExitCodeThread(waiter.handle(), &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  CloseHandle(mutex);
  CloseHandle(ready);
}
