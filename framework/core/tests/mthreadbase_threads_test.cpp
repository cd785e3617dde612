// Purpose: the plain thread base: Start returns once the thread runs, OnStart can refuse Run,
// Join waits no longer than its time-out and never from the thread itself, RequestStop reaches
// Run through the stop event, and a joined thread starts again; the wait loop's rule for a failed
// wait and the shutdown that waits past its deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "framework/core/mthreadbase.h"
#include "platform/sync/event.h"
#include "platform/sync/handle.h"
#include "platform/sync/wait.h"

namespace {

// Runs until its stop; records what it saw.
class StoppableThread : public MThreadBase {
 public:
  StoppableThread() : MThreadBase("StoppableThread") {}
  ~StoppableThread() override { Stop(); }

  std::atomic<bool> refuseStart{false};
  std::atomic<int> runs{0};
  std::atomic<int> exits{0};
  std::promise<JoinResult> joinFromItself;

 protected:
  bool OnStart() override { return !refuseStart.load(); }
  void Run() override {
    ++runs;
    joinFromItself.set_value(Join(0));
    WaitForSingleObject(GetStopEvent(), INFINITE);
  }
  void OnExit() override { ++exits; }
};

TEST(MThreadBase, JoinWaitsItsTimeOutThenTheStopEndsTheThread) {
  StoppableThread thread;
  EXPECT_EQ(thread.Join(), MThreadBase::JoinResult::kJoined);  // none started
  std::future<MThreadBase::JoinResult> fromItself = thread.joinFromItself.get_future();
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_FALSE(thread.Start());
  ASSERT_EQ(fromItself.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(fromItself.get(), MThreadBase::JoinResult::kOwnThread);
  EXPECT_EQ(thread.Join(50), MThreadBase::JoinResult::kTimedOut);  // it waits for its stop
  EXPECT_TRUE(thread.IsRunning());
  EXPECT_EQ(thread.Stop(), MThreadBase::JoinResult::kJoined);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetThreadId(), 0u);
  EXPECT_EQ(thread.runs.load(), 1);
  EXPECT_EQ(thread.exits.load(), 1);
}

TEST(MThreadBase, AJoinedThreadStartsAgainAndOnStartCanRefuseRun) {
  StoppableThread thread;
  thread.refuseStart = true;
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(thread.Join(), MThreadBase::JoinResult::kJoined);
  EXPECT_EQ(thread.runs.load(), 0);
  EXPECT_EQ(thread.exits.load(), 1);
  thread.refuseStart = false;
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(thread.Stop(), MThreadBase::JoinResult::kJoined);
  EXPECT_EQ(thread.runs.load(), 1);
  EXPECT_EQ(thread.exits.load(), 2);
  EXPECT_STREQ(thread.GetOwner(), "StoppableThread");
}

// Runs the wait loop over one event of its own; the wait's answers come from `answers` in turn
// (then the real wait), and the loop ends when onResult sees `endAt`.
class LoopThread : public MThreadBase {
 public:
  LoopThread() : MThreadBase("LoopThread"), event(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}
  ~LoopThread() override {
    Shutdown();
    CloseHandle(event);
  }

  HANDLE event;
  std::vector<DWORD> answers;
  bool stopBeforeLoop = false;
  DWORD endAt = WAIT_OBJECT_0;
  std::vector<DWORD> results;
  std::vector<std::chrono::steady_clock::time_point> failures;

 protected:
  void Run() override {
    if (stopBeforeLoop) RequestStop();
    std::size_t next = 0;
    RunWaitLoop(
        1,
        [&] { return next < answers.size() ? answers[next++] : WaitForSingleObject(event, 0); },
        [&](DWORD result) {
          results.push_back(result);
          return result != endAt;
        },
        [&] { failures.push_back(std::chrono::steady_clock::now()); });
  }
};

TEST(MThreadBase, TheWaitLoopHandsOnSignalsAndTimeOutsUntilItsOwnerEndsIt) {
  LoopThread thread;
  thread.answers = {WAIT_TIMEOUT, WAIT_TIMEOUT};  // then the real wait on the set event
  SetEvent(thread.event);
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(thread.Join(), MThreadBase::JoinResult::kJoined);
  EXPECT_EQ(thread.results, (std::vector<DWORD>{WAIT_TIMEOUT, WAIT_TIMEOUT, WAIT_OBJECT_0}));
  EXPECT_TRUE(thread.failures.empty());
}

TEST(MThreadBase, AFailedWaitIsReportedAndPausesInsteadOfWaitingAgainAtOnce) {
  LoopThread thread;
  thread.answers = {WAIT_FAILED, WAIT_ABANDONED_0, WAIT_OBJECT_0 + 1, WAIT_OBJECT_0};
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(thread.Join(), MThreadBase::JoinResult::kJoined);
  // An abandoned wait and an index beyond the loop's handles are failed waits too.
  ASSERT_EQ(thread.failures.size(), 3u);
  EXPECT_EQ(thread.results, std::vector<DWORD>{WAIT_OBJECT_0});
  for (std::size_t i = 1; i < thread.failures.size(); ++i) {
    EXPECT_GE(thread.failures[i] - thread.failures[i - 1],
              std::chrono::milliseconds(MThreadBase::kFailedWaitPauseMs));
  }
}

TEST(MThreadBase, AStopDuringTheFailedWaitsPauseEndsTheLoop) {
  LoopThread thread;
  thread.stopBeforeLoop = true;
  thread.answers = {WAIT_FAILED, WAIT_FAILED};
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(thread.Join(), MThreadBase::JoinResult::kJoined);
  EXPECT_EQ(thread.failures.size(), 1u);
  EXPECT_TRUE(thread.results.empty());
}

// Ends 50 ms after its stop.
class SlowToEndThread : public MThreadBase {
 public:
  SlowToEndThread() : MThreadBase("SlowToEndThread") {}
  ~SlowToEndThread() override { Shutdown(); }

 protected:
  void Run() override {
    WaitForSingleObject(GetStopEvent(), INFINITE);
    const HANDLE never = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    WaitForSingleObject(never, 50);
    CloseHandle(never);
  }
};

TEST(MThreadBase, ShutdownWaitsPastItsDeadlineForTheThreadsEnd) {
  SlowToEndThread thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_EQ(thread.Shutdown(0), MThreadBase::JoinResult::kTimedOut);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.Join(0), MThreadBase::JoinResult::kJoined);
}

}  // namespace
