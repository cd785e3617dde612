// The state-notification thread: states delivered in posting order, the caller's wait for
// their delivery, and the lifetick on a clock the test steps.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/interfaces/localiserdriver.h"
#include "framework/driverfw/tests/support/steppedclock.h"
#include "framework/driverfw/masyncchangestateforwarder.h"

namespace {

using namespace std::chrono_literals;

// Receives states on the forwarder's thread while the test thread reads them, so the list is
// touched only under m_lock.
class Owner {
 public:
  void ChangeState(LocaliserState state) {
    // Slept before taking the lock, so readers are not held up. Two posted states need at least 10
    // ms, which exposes a wait that ends too early.
    std::this_thread::sleep_for(5ms);  // a slow client
    std::lock_guard<std::mutex> lock(m_lock);
    delivered.push_back(state);
    m_changed.notify_all();
  }
  bool WaitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(m_lock);
    // The 5 s limit is real time, not the stepped clock. On timeout the result is false unless the
    // count has been reached.
    return m_changed.wait_for(lock, 5s, [&] { return delivered.size() >= count; });
  }
  std::vector<LocaliserState> Delivered() {
    std::lock_guard<std::mutex> lock(m_lock);
    return delivered;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LocaliserState> delivered;
};

class Forwarder : public MAsyncChangeStateForwarder<Owner, LocaliserState> {
 public:
  // 1000 is the period the tests step through. Disconnected is the state that repeats ten times
  // more slowly.
  Forwarder(Owner* owner, IThreadClock* clock)
      : MAsyncChangeStateForwarder(owner, 1000, LocaliserState_Disconnected, clock) {}
  // The thread calls the DeliverState override, so it must end while this derived object is still
  // whole. Stopping in the base destructor would be too late.
  ~Forwarder() override { Stop(INFINITE); }

 protected:
  void DeliverState(LocaliserState state) override { GetOwner()->ChangeState(state); }
};

class StateForwarder : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(forwarder.Start(INFINITE)); }
  // Waits until the posted states are delivered and the thread waits again.
  void Settle() { ASSERT_EQ(WaitForSingleObject(forwarder.GetIdleEvent(), 5000), WAIT_OBJECT_0); }

  // Members are destroyed in reverse order, so the forwarder must stay last: its thread uses both
  // the clock and the owner until it stops.
  drivertest::SteppedClock clock;
  Owner owner;
  Forwarder forwarder{&owner, &clock};
};

TEST_F(StateForwarder, DeliversInOrderAndTheWaitEndsAfterTheLast) {
  {
    // The inner scope matters: the wait object's destructor holds the test until both states are
    // delivered, and only then is the list compared.
    MWaitStateChanged wait(forwarder.GetIdleEvent());
    EXPECT_TRUE(forwarder.Post(LocaliserState_Idle));
    EXPECT_TRUE(forwarder.Post(LocaliserState_Running));
  }
  EXPECT_EQ(owner.Delivered(),
            (std::vector<LocaliserState>{LocaliserState_Idle, LocaliserState_Running}));
}

TEST_F(StateForwarder, TheLastStateIsDeliveredAgainEveryPeriod) {
  forwarder.Post(LocaliserState_Idle);
  Settle();
  ASSERT_TRUE(owner.WaitForCount(1));
  clock.Advance(999);
  // A real pause that gives the thread a chance to deliver a tick too early, which the next check
  // would catch.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(owner.Delivered().size(), 1u) << "not before the period";
  clock.Advance(1);
  ASSERT_TRUE(owner.WaitForCount(2));
  // Steps until the next tick (the thread sets its next wait after each tick).
  for (int i = 0; i < 200 && owner.Delivered().size() < 3; ++i) {
    clock.Advance(1000);
    std::this_thread::sleep_for(10ms);
  }
  // The loop gives up after 200 steps of 10 ms, about 2 s, so a missing tick fails here and does
  // not hang.
  ASSERT_GE(owner.Delivered().size(), 3u);
  for (LocaliserState state : owner.Delivered()) EXPECT_EQ(state, LocaliserState_Idle);
}

TEST_F(StateForwarder, DisconnectedTicksEveryTenPeriods) {
  forwarder.Post(LocaliserState_Disconnected);
  Settle();
  ASSERT_TRUE(owner.WaitForCount(1));
  // 9999 + 1 = 10000, ten times the period of 1000, so only the last step may cause a tick.
  clock.Advance(9999);
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(owner.Delivered().size(), 1u);
  clock.Advance(1);
  ASSERT_TRUE(owner.WaitForCount(2));
}

TEST_F(StateForwarder, NothingPostedMeansNoTick) {
  // Far beyond both the normal 1000 and the slow 10000, so either kind of tick would have shown.
  clock.Advance(100000);
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(owner.Delivered().empty()) << "the first wait is without limit";
}

}  // namespace
