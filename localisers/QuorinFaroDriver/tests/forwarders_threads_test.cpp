// The FARO driver's forwarder threads on a stepped clock: states in posting order and the
// lifetick (every period while connected, ten periods while Disconnected, never before the
// first state); status messages and their clearing; spontaneous errors as root errors named
// by their codes.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/tests/support/steppedclock.h"
#include "localisers/QuorinFaroDriver/faroforwarders.h"
#include "platform/sync/wait.h"

namespace {

using testtext::Utf8;

// What the forwarders deliver, with the clock's time of each delivery.
class ForwardedTo : public IFaroForwarderOwner {
 public:
  // Only a reference to the clock is kept, so the clock must outlive this object.
  explicit ForwardedTo(drivertest::SteppedClock& clock) : m_clock(clock) {}

  // Called from the forwarder's thread. The time is read under the same lock as the state is
  // stored, so each pair belongs together.
  void ChangeState(LocaliserState state) override {
    Add([&] { states.emplace_back(state, m_clock.Now()); });
  }
  void OnStatusMessageInt(const MString& text) override {
    Add([&] { messages.emplace_back(Utf8(text), m_clock.Now()); });
  }
  void Fail(const MException& error) override {
    // Each name ends with a semicolon, so a chain with one error gives "name;" and a cause below
    // it would show as a second name. The text is put together before the lock is taken, which
    // keeps the locked part short.
    std::string names;
    for (int i = 0; i < error.GetCount(); ++i) names += Utf8(error.GetError(i)->GetName()) + ";";
    Add([&] { errors.push_back(names); });
  }

  template <class P>
  bool WaitFor(P done) {
    // The predicate runs with the mutex held and may read the vectors directly. The lock is gone
    // again on return, so a test that goes on to read them takes the mutex itself.
    std::unique_lock<std::mutex> lock(mutex);
    // These ten seconds are real time, not the stepped clock's. They only limit how long a failing
    // test hangs, and the result is then false.
    return changed.wait_for(lock, std::chrono::seconds(10), done);
  }

  // Guards the three vectors below, which the forwarder's thread fills while the test reads them.
  // It is public so that tests can hold it over several checks.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<LocaliserState, ULONGLONG>> states;
  std::vector<std::pair<std::string, ULONGLONG>> messages;
  std::vector<std::string> errors;

 private:
  template <class F>
  void Add(F add) {
    // The change and the notification happen under one lock, so a waiter cannot miss a delivery
    // between testing its predicate and going to sleep.
    std::lock_guard<std::mutex> lock(mutex);
    add();
    changed.notify_all();
  }
  drivertest::SteppedClock& m_clock;
};

class Forwarders : public testing::Test {
 protected:
  drivertest::SteppedClock clock_;
  // Declared after the clock because it is built from it. Each test creates its forwarder as a
  // local object, so the forwarder is gone before the owner it delivers to.
  ForwardedTo owner_{clock_};
};

// Waits until the state forwarder has delivered everything posted and set its next wait.
void Settle(MFaroAsyncChangeStateForwarder& forwarder) {
  // If the clock moved before the thread had set its next wait, the period would start from a
  // later time and the exact times that the tests expect would not hold.
  ASSERT_EQ(WaitForSingleObject(forwarder.GetIdleEvent(), 10000), WAIT_OBJECT_0);
}

TEST_F(Forwarders, StatesArriveInPostingOrder) {
  MFaroAsyncChangeStateForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  // Running and Idle each occur twice, so a forwarder that dropped a state seen before would
  // deliver fewer than seven.
  const std::vector<LocaliserState> posted{
      LocaliserState_Idle, LocaliserState_Running, LocaliserState_Interrupted, LocaliserState_Running,
      LocaliserState_Idle, LocaliserState_Disconnected, LocaliserState_Error};
  for (LocaliserState state : posted) forwarder.Post(state);
  // The clock stands still in this test, so no lifetick can add to the seven deliveries.
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.states.size() == posted.size(); }));
  // Declared after the forwarder and so released before it is destroyed. A delivery still under
  // way can then take the mutex instead of blocking on it.
  std::lock_guard<std::mutex> lock(owner_.mutex);
  for (size_t i = 0; i < posted.size(); ++i) EXPECT_EQ(owner_.states[i].first, posted[i]) << i;
  EXPECT_EQ(forwarder.GetCurrentState(), LocaliserState_Error);
}

TEST_F(Forwarders, NoLifetickBeforeTheFirstState) {
  MFaroAsyncChangeStateForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  const ULONGLONG start = clock_.Now();
  // Sixty periods pass without a state. A lifetick in this time would have put an entry before the
  // posted one.
  clock_.Advance(60000);
  forwarder.Post(LocaliserState_Idle);
  ASSERT_TRUE(owner_.WaitFor([&] { return !owner_.states.empty(); }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  ASSERT_EQ(owner_.states.size(), 1u);
  EXPECT_EQ(owner_.states[0], std::make_pair(LocaliserState_Idle, start + 60000))
      << "the posted state is the first delivery";
}

TEST_F(Forwarders, TheLifetickRepeatsTheStateEveryPeriodWhileConnected) {
  MFaroAsyncChangeStateForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  forwarder.Post(LocaliserState_Running);
  Settle(forwarder);
  const ULONGLONG posted = clock_.Now();
  // The step stops 1 ms short of the period. A tick that came too early would be recorded as
  // posted + 999 and fail the exact comparison below.
  clock_.Advance(999);
  clock_.Advance(1);
  // The second delivery must be in before the clock moves on. Otherwise one large step could cover
  // both periods and give only one tick, or one with the wrong time.
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.states.size() == 2; }));
  clock_.Advance(1000);
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.states.size() == 3; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.states[1], std::make_pair(LocaliserState_Running, posted + 1000));
  EXPECT_EQ(owner_.states[2], std::make_pair(LocaliserState_Running, posted + 2000));
}

TEST_F(Forwarders, WhileDisconnectedTheLifetickComesEveryTenPeriods) {
  MFaroAsyncChangeStateForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  forwarder.Post(LocaliserState_Disconnected);
  Settle(forwarder);
  const ULONGLONG posted = clock_.Now();
  // Nine steps of 1000, then 999 and 1, make 10000, which is ten periods. With single steps, a
  // tick at the normal rate would show up as an entry at posted + 1000.
  for (int i = 0; i < 9; ++i) clock_.Advance(1000);
  clock_.Advance(999);
  clock_.Advance(1);
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.states.size() == 2; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.states[1], std::make_pair(LocaliserState_Disconnected, posted + 10000));
}

TEST_F(Forwarders, APostStartsThePeriodAfresh) {
  MFaroAsyncChangeStateForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  forwarder.Post(LocaliserState_Idle);
  Settle(forwarder);
  // Part of the first period is used up before the second post, so the two possible starting
  // points can be told apart.
  clock_.Advance(600);
  forwarder.Post(LocaliserState_Running);
  Settle(forwarder);
  const ULONGLONG second = clock_.Now();
  clock_.Advance(600);  // 1200 after the first post, 600 after the second
  // 600 and 400 make one full period since the second post.
  clock_.Advance(400);
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.states.size() == 3; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  // Had the period run on from the first post, this entry would carry second + 400 instead of
  // second + 1000.
  EXPECT_EQ(owner_.states[2], std::make_pair(LocaliserState_Running, second + 1000));
}

TEST_F(Forwarders, AStatusMessageIsClearedAfterTheDelay) {
  MAsyncStatusMessageForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  ASSERT_TRUE(forwarder.Post(testtext::T("Homing")));
  // The text must be delivered before the clock is read and moved, since the delay until it is
  // cleared counts from its delivery.
  ASSERT_EQ(WaitForSingleObject(forwarder.GetDeliveredEvent(), 10000), WAIT_OBJECT_0);
  const ULONGLONG shown = clock_.Now();
  clock_.Advance(999);
  clock_.Advance(1);
  // The second entry is the empty text that clears the first.
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.messages.size() == 2; }));
  // The clear happens once: a further period brings nothing before the next message.
  clock_.Advance(5000);
  ASSERT_TRUE(forwarder.Post(testtext::T("Ready")));
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.messages.size() == 3; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.messages[0], std::make_pair(std::string("Homing"), shown));
  EXPECT_EQ(owner_.messages[1], std::make_pair(std::string(), shown + 1000));
  // 999, 1 and 5000 add up to the 6000 here. A repeated clear during the five further delays would
  // have taken this place in the list.
  EXPECT_EQ(owner_.messages[2], std::make_pair(std::string("Ready"), shown + 6000));
}

TEST_F(Forwarders, TheLatestStatusMessageIsTheLastShown) {
  MAsyncStatusMessageForwarder forwarder(&owner_, 1000, &clock_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  // Nothing waits between the posts, so a text may be replaced before the thread gets to it. One
  // to three deliveries are allowed, and only the last one is fixed.
  for (const char* text : {"one", "two", "three"}) forwarder.Post(testtext::T(text));
  ASSERT_TRUE(owner_.WaitFor(
      [&] { return !owner_.messages.empty() && owner_.messages.back().first == "three"; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_LE(owner_.messages.size(), 3u);
}

TEST_F(Forwarders, SpontaneousErrorsAreRootErrorsNamedByTheirCodes) {
  MAsyncErrorForwarder forwarder(&owner_);
  ASSERT_TRUE(forwarder.Start(INFINITE));
  // Codes 1 to 5 have names of their own. 7 and 0 stand for values outside that range, and both
  // must become Unknown.
  for (LONG code : {1, 2, 3, 4, 5, 7, 0}) forwarder.Post(code);
  ASSERT_TRUE(owner_.WaitFor([&] { return owner_.errors.size() == 7; }));
  std::lock_guard<std::mutex> lock(owner_.mutex);
  EXPECT_EQ(owner_.errors, (std::vector<std::string>{
                               "CCoMFaroDriver.SpontaneousError:ConnectionLost;",
                               "CCoMFaroDriver.SpontaneousError:PositionTimeout;",
                               "CCoMFaroDriver.SpontaneousError:OccupyArm;",
                               "CCoMFaroDriver.SpontaneousError:ReleaseArm;",
                               "CCoMFaroDriver.SpontaneousError:SyncError;",
                               "CCoMFaroDriver.SpontaneousError:Unknown;",
                               "CCoMFaroDriver.SpontaneousError:Unknown;"}));
}

TEST_F(Forwarders, APostWithoutAThreadIsKeptAndRefused) {
  MAsyncErrorForwarder forwarder(&owner_);
  // Start was not called, so no thread can deliver the code and Post reports this with false.
  EXPECT_FALSE(forwarder.Post(2));
  MFaroAsyncChangeStateForwarder states(&owner_, 1000, &clock_);
  EXPECT_FALSE(states.Post(LocaliserState_Idle));
  // A timeout of 0 only polls the event. It is not signalled, because the refused state is still
  // held for delivery.
  EXPECT_EQ(WaitForSingleObject(states.GetIdleEvent(), 0), WAIT_TIMEOUT) << "still to deliver";
}

}  // namespace
