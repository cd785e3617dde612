// MThreadWin32: start and stop, wake and time-outs on a stepped clock.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "framework/driverfw/mthreadwin32.h"
#include "framework/driverfw/tests/support/steppedclock.h"
#include "framework/driverfw/tests/support/testdriver.h"
#include "platform/sync/event.h"

namespace {

// Counts handler calls under a mutex, so the test's thread can wait until its worker has handled a
// wake or a time-out.
class Counting : public MThreadWin32 {
 public:
  explicit Counting(IThreadClock* clock) : MThreadWin32(clock) {}
  // The worker must end here, before the mutex and counters its handlers use are destroyed.
  ~Counting() override { Stop(INFINITE); }

  bool WaitFor(int wakes, int timeouts) {
    std::unique_lock lock(m_mutex);
    // The counts are lower bounds, and kWait is real time, which the stepped clock does not
    // affect.
    return m_changed.wait_for(lock, drivertest::kWait,
                              [&] { return m_wakes >= wakes && m_timeouts >= timeouts; });
  }
  int Timeouts() {
    std::lock_guard lock(m_mutex);
    return m_timeouts;
  }
  void Wake() { SetEvent(GetWakeEvent()); }

 protected:
  void OnWake() override { Count(m_wakes); }
  void OnTimeout() override { Count(m_timeouts); }

 private:
  void Count(int& counter) {
    std::lock_guard lock(m_mutex);
    ++counter;
    m_changed.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  int m_wakes = 0;
  int m_timeouts = 0;
};

TEST(ThreadWin32, StartTwiceAndStopWithoutThread) {
  drivertest::SteppedClock clock;
  Counting thread(&clock);
  thread.Stop(100);  // nothing runs
  ASSERT_TRUE(thread.Start(INFINITE));
  // Starting a thread that already runs also answers true.
  EXPECT_TRUE(thread.Start(INFINITE));
  EXPECT_TRUE(thread.IsRunning());
  thread.Wake();
  EXPECT_TRUE(thread.WaitFor(1, 0));
  thread.Stop(INFINITE);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.Start(INFINITE)) << "a stopped thread starts again";
}

TEST(ThreadWin32, TimeOutRepeatsEveryWaitTime) {
  drivertest::SteppedClock clock;
  Counting thread(&clock);
  ASSERT_TRUE(thread.Start(INFINITE));
  thread.SetWaitTime(100);
  thread.Wake();  // the thread takes up the new wait
  ASSERT_TRUE(thread.WaitFor(1, 0));
  clock.Advance(100);
  ASSERT_TRUE(thread.WaitFor(1, 1));
  clock.Advance(100);
  ASSERT_TRUE(thread.WaitFor(1, 2));
  // From here on no time-out may come. The step of 1000 would reach a deadline 100 ahead, and the
  // third wake shows that the thread still runs after it, so the count must remain 2.
  thread.SetWaitTime(INFINITE);
  thread.Wake();
  ASSERT_TRUE(thread.WaitFor(2, 2));
  clock.Advance(1000);
  thread.Wake();
  ASSERT_TRUE(thread.WaitFor(3, 2));
  EXPECT_EQ(thread.Timeouts(), 2);
}

// A handler that stops its own thread: the thread ends when the handler returns, and it can be
// started again.
class SelfStopping : public MThreadWin32 {
 public:
  SelfStopping() : MThreadWin32(nullptr) {}
  ~SelfStopping() override { Stop(INFINITE); }
  void Wake() { SetEvent(GetWakeEvent()); }

 protected:
  // This runs on the thread being stopped, where an endless wait for its own end could never
  // return.
  void OnWake() override { Stop(INFINITE); }
  void OnTimeout() override {}
};

TEST(ThreadWin32, AHandlerThatStopsItsOwnThreadEndsItWithoutWaitingForItself) {
  SelfStopping thread;
  ASSERT_TRUE(thread.Start(INFINITE));
  thread.Wake();
  // Polled, because Wake only signals the event and the thread ends some time later.
  EXPECT_TRUE(drivertest::Eventually([&] { return !thread.IsRunning(); }));
  EXPECT_TRUE(thread.Start(INFINITE)) << "the ended thread is joined by the next start";
  EXPECT_TRUE(thread.IsRunning());
}

}  // namespace
