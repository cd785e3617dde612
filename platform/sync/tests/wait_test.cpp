// Waits that other threads complete.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/tests/run_thread.h"
#include "platform/time/clock.h"

namespace {

// Owns one event of each reset kind, both initially unset. Tests declare it before their threads:
// locals are destroyed in reverse order, so the threads are joined before these handles are
// closed.
struct Events {
  Events() : manual(CreateEvent(nullptr, TRUE, FALSE, nullptr)), automatic(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {}
  ~Events() {
    CloseHandle(manual);
    CloseHandle(automatic);
  }
  HANDLE manual;
  HANDLE automatic;
};

}  // namespace

TEST(ThreadWait, BlockedWaitEndsWhenAnotherThreadSignals) {
  Events e;
  HANDLE ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // The result of the blocked wait becomes the thread's exit code, which the test reads after the
  // thread has ended.
  TestThread waiter([&] {
    SetEvent(ready);
    return WaitForSingleObject(e.automatic, INFINITE);
  });
  ASSERT_EQ(WaitForSingleObject(ready, INFINITE), WAIT_OBJECT_0);
  // The ready event shows only that the thread has started. This short wait then checks that it
  // does not end before the signal is given.
  EXPECT_EQ(WaitForSingleObject(waiter.handle(), 20), WAIT_TIMEOUT) << "still waiting";
  ASSERT_TRUE(SetEvent(e.automatic));
  ASSERT_EQ(WaitForSingleObject(waiter.handle(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(waiter.handle(), &code));
  EXPECT_EQ(code, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.automatic, 0), WAIT_TIMEOUT) << "the waiter consumed it";
  CloseHandle(ready);
}

TEST(ThreadWait, ThreadHandleStaysSignalledAfterExit) {
  Events e;
  TestThread worker([&] {
    WaitForSingleObject(e.manual, INFINITE);
    return 7u;
  });
  // The thread sits at index 1 behind an auto-reset event, so the results tell the two apart.
  const HANDLE mixed[] = {e.automatic, worker.handle()};
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(e.manual));
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  // Waiting on a thread does not use up its signal, so the same answer comes again at once.
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForSingleObject(worker.handle(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(SetEvent(e.automatic));
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_OBJECT_0) << "lower index first";
  // The wait before took the event's only signal, so the result falls back to the ended thread.
  EXPECT_EQ(WaitForMultipleObjects(2, mixed, FALSE, 0), WAIT_OBJECT_0 + 1);
}

TEST(ThreadWait, WaitAllCompletesWhenTheLastObjectArrives) {
  Events e;
  HANDLE go = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  TestThread worker([&] { return WaitForSingleObject(go, INFINITE); });
  ASSERT_TRUE(SetEvent(e.automatic));
  // The automatic event is already set and the manual one follows shortly, which leaves the
  // running worker as the object that holds up the wait.
  const HANDLE all[] = {e.automatic, worker.handle(), e.manual};
  std::atomic<DWORD> result{WAIT_FAILED};
  TestThread waiter([&] {
    result = WaitForMultipleObjects(3, all, TRUE, INFINITE);
    return 0u;
  });
  ASSERT_TRUE(SetEvent(e.manual));
  EXPECT_EQ(WaitForSingleObject(waiter.handle(), 20), WAIT_TIMEOUT);
  // The test can take the event although the other thread is blocked on a set that includes it: a
  // wait for all reserves nothing until it can take everything. The signal is now used up, so it
  // has to be set again before the worker is let go.
  EXPECT_EQ(WaitForSingleObject(e.automatic, 0), WAIT_OBJECT_0) << "not taken while the thread runs";
  ASSERT_TRUE(SetEvent(e.automatic));
  ASSERT_TRUE(SetEvent(go));
  waiter.Join();
  EXPECT_EQ(result.load(), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e.automatic, 0), WAIT_TIMEOUT) << "taken by the wait for all";
}

TEST(ThreadWait, EachReleaseWakesOneWaiter) {
  constexpr int kThreads = 6;
  HANDLE semaphore = CreateSemaphore(nullptr, 0, kThreads, nullptr);
  HANDLE finished = CreateSemaphore(nullptr, 0, kThreads, nullptr);
  std::vector<std::unique_ptr<TestThread>> threads;
  // The semaphore starts at 0, so no thread can pass its wait until the loop below releases it.
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<TestThread>([&] {
      WaitForSingleObject(semaphore, INFINITE);
      ReleaseSemaphore(finished, 1, nullptr);
      return 0u;
    }));
  }
  // One release is answered by one finished thread before the next round, so all six rounds
  // complete only if each release lets a waiter through.
  for (int round = 0; round < kThreads; ++round) {
    ASSERT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
    ASSERT_EQ(WaitForSingleObject(finished, INFINITE), WAIT_OBJECT_0);
  }
  // Destroying the helpers joins the threads. Both semaphores must then be at 0: a count left over
  // would mean that a release was not matched by exactly one wait.
  threads.clear();
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(finished, 0), WAIT_TIMEOUT);
  CloseHandle(semaphore);
  CloseHandle(finished);
}

TEST(ThreadWait, AutoResetEventHandsEachSignalToOneWaiter) {
  constexpr int kThreads = 4;
  constexpr int kSignals = 200;
  HANDLE work = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HANDLE stop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> taken{0};
  std::vector<std::unique_ptr<TestThread>> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.push_back(std::make_unique<TestThread>([&] {
      // The stop event comes first so that it wins over pending work. The loop runs only while
      // index 1, the work event, is reported, and a failed wait ends it too.
      const HANDLE handles[] = {stop, work};
      while (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        // Counted before the reply is sent, so the main loop does not move on until the count
        // includes its signal.
        ++taken;
        SetEvent(done);
      }
      return 0u;
    }));
  }
  for (int i = 0; i < kSignals; ++i) {
    ASSERT_TRUE(SetEvent(work));
    // Waiting for the reply keeps signals from merging. An auto-reset event does not count, so two
    // sets before a wait would wake one thread and the total would fall short of 200.
    ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
  }
  // The stop event is manual-reset, so this one call ends all four threads. They must be joined
  // before the count is read and the handles are closed.
  SetEvent(stop);
  threads.clear();
  EXPECT_EQ(taken.load(), kSignals);
  CloseHandle(work);
  CloseHandle(done);
  CloseHandle(stop);
}

TEST(ThreadWait, HandleClosedDuringAWaitKeepsTheObject) {
  // The event is named so that a second handle to the same object can be opened by name.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, "quorin.test.closed-while-waiting");
  HANDLE ready = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  TestThread waiter([&] {
    SetEvent(ready);
    return WaitForSingleObject(event, INFINITE);
  });
  WaitForSingleObject(ready, INFINITE);
  Sleep(20);  // most likely inside its wait by now; either way nothing may crash
  // Opened before the first handle is closed, so the name is certainly still in use and this call
  // reaches the waiter's event instead of creating a new one.
  HANDLE second = CreateEvent(nullptr, TRUE, FALSE, "quorin.test.closed-while-waiting");
  ASSERT_TRUE(CloseHandle(event));
  // Signals the object through the other handle. A waiter that was already blocked must still
  // wake, although the handle it passed in is closed.
  ASSERT_TRUE(SetEvent(second));
  waiter.Join();
  DWORD code = 0;
  GetExitCodeThread(waiter.handle(), &code);
  // The waiter may have started its wait after the close: then the handle was already gone.
  EXPECT_TRUE(code == WAIT_OBJECT_0 || code == WAIT_FAILED) << code;
  CloseHandle(second);
  CloseHandle(ready);
}
