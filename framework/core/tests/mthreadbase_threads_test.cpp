// Purpose: the plain thread base: Start returns once the thread runs, OnStart can refuse Run,
// Join waits no longer than its time-out and never from the thread itself, RequestStop reaches
// Run through the stop event, and a joined thread starts again.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "framework/core/mthreadbase.h"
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

}  // namespace
