// The FIFO notification thread: it tells its receiver, once per period and again and again,
// that the FIFO holds elements, and never while it is empty or after its stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "api/QuorinApi/facets/mfifonotificationthread.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"

using namespace pipelinetest;
using Clock = std::chrono::steady_clock;

namespace {

// The tests run the notification thread against the real clock, with a receiver that stamps each
// call on that thread while the test thread reads copies under a mutex. Spacing is checked through
// the gaps between stamps, with some slack for scheduling. Silence is checked by sleeping for
// several periods and comparing counts.
class Receiver {
 public:
  void OnFifoNotEmpty() {
    {
      std::lock_guard lock(m_mutex);
      m_times.push_back(Clock::now());
    }
    // Sleeps after the lock is released, so Times stays readable during a slow call. The stamp is
    // taken before the sleep, so gaps run from start to start.
    if (busy.count() > 0) std::this_thread::sleep_for(busy);
  }
  std::vector<Clock::time_point> Times() {
    std::lock_guard lock(m_mutex);
    return m_times;
  }
  bool WaitFor(size_t n) {
    return Eventually([&] { return Times().size() >= n; });
  }

  // Set this before the thread starts, since it is read there without the lock.
  std::chrono::milliseconds busy{0};

 private:
  std::mutex m_mutex;
  std::vector<Clock::time_point> m_times;
};

// Truncates to whole milliseconds, so a gap of 34.9 ms counts as 34.
long Ms(Clock::duration d) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

TEST(FifoNotificationThread, PeriodIsTheTruncatedInverseOfTheRate) {
  const struct {
    double rate;
    // In milliseconds: a rate of 3 gives 1000 / 3 = 333.3, cut to 333.
    DWORD period;
  } cases[] = {{10.0, 100}, {25.0, 40}, {3.0, 333}, {1000.0, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(MFifoNotificationThread<int>::PeriodOf(c.rate), c.period) << c.rate;
  }
}

TEST(FifoNotificationThread, AnEmptyFifoIsNeverReported) {
  MThreadSafeFifo<int> fifo;
  Receiver receiver;
  RecordingErrorHandler handler;
  MFifoNotificationThread<int> thread(&fifo, [&] { receiver.OnFifoNotEmpty(); }, &handler);
  thread.SetRate(100.0);
  thread.Start();
  // At rate 100 the period is 10 ms, so this spans about eight checks.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  thread.Stop();
  EXPECT_TRUE(receiver.Times().empty());
}

TEST(FifoNotificationThread, AnUndrainedFifoIsReportedEveryPeriodUntilTheStop) {
  MThreadSafeFifo<int> fifo;
  Receiver receiver;
  RecordingErrorHandler handler;
  MFifoNotificationThread<int> thread(&fifo, [&] { receiver.OnFifoNotEmpty(); }, &handler);
  thread.SetRate(25.0);
  thread.Start();
  const auto pushed = Clock::now();
  fifo.Push(1);
  ASSERT_TRUE(receiver.WaitFor(4));
  const auto times = receiver.Times();
  EXPECT_LT(Ms(times[0] - pushed), 1000) << "the first check is not delayed by a period";
  for (size_t i = 1; i < 4; ++i) {
    // Rate 25 means a 40 ms period; the bound leaves 5 ms of slack.
    EXPECT_GE(Ms(times[i] - times[i - 1]), 35) << "checks are one period apart";
  }
  thread.Stop();
  const size_t atStop = receiver.Times().size();
  // Two and a half periods, long enough for a thread that was still running to report again.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(receiver.Times().size(), atStop) << "no notification after the stop";
  EXPECT_EQ(fifo.GetCount(), 1u) << "the cycles stay in the FIFO";
  EXPECT_TRUE(handler.Errors().empty());
}

TEST(FifoNotificationThread, AReceiverSlowerThanThePeriodIsCalledAgainAtOnce) {
  MThreadSafeFifo<int> fifo;
  fifo.Push(1);
  Receiver receiver;
  receiver.busy = std::chrono::milliseconds(250);
  RecordingErrorHandler handler;
  MFifoNotificationThread<int> thread(&fifo, [&] { receiver.OnFifoNotEmpty(); }, &handler);
  thread.Start();  // rate 10: a period of 100 ms
  ASSERT_TRUE(receiver.WaitFor(3));
  const auto times = receiver.Times();
  for (size_t i = 1; i < 3; ++i) {
    // The 250 ms call has already used up the 100 ms period. Waiting another full period would
    // make the gap about 350 ms, above the limit of 340.
    EXPECT_LT(Ms(times[i] - times[i - 1]), 250 + 90) << "no further wait after a slow call";
  }
  thread.Stop();
}

TEST(FifoNotificationThread, DrainingTheFifoEndsTheNotifications) {
  MThreadSafeFifo<int> fifo;
  Receiver receiver;
  RecordingErrorHandler handler;
  MFifoNotificationThread<int> thread(&fifo, [&] { receiver.OnFifoNotEmpty(); }, &handler);
  thread.SetRate(100.0);
  thread.Start();
  fifo.Push(1);
  ASSERT_TRUE(receiver.WaitFor(2));
  int item = 0;
  ASSERT_TRUE(fifo.Pop(item));
  // A check made just before the Pop may still be delivering its call, so it gets three periods to
  // finish before the count is taken.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const size_t drained = receiver.Times().size();
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(receiver.Times().size(), drained);
  thread.Stop();
}
