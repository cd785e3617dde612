// The delivery thread of the stores and the captured data: each wake-up hands over one item and
// the thread waits again, so a backlog drains in order; the index names the handle that woke
// it; a failing hand-over is logged and ends nothing; a failed wait is logged and paused on,
// and the thread still sees its stop; a Stop on the thread itself is refused; Start and Stop
// say whether they changed anything, and a stopped thread starts again.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "framework/core/mthreadsafefifo.h"
#include "platform/sync/event.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/postthread.h"
#include "scanserver/QuorinScannerServiceNimba35/capture/tests/support/fakes.h"

namespace {

using namespace std::chrono_literals;

const TCHAR kHandOverUnit[] = _T("DeliveryThreadTest");
const TCHAR kHandOverLocation[] = _T("DeliveryThreadTest::HandOver");

class DeliveryThread : public ::testing::Test {
 protected:
  ~DeliveryThread() override {
    thread.Stop();
    CloseHandle(other);
  }

  // Index 0 (the FIFO's event) hands over one queued item, a negative one failing; any other
  // index is recorded as its negative.
  void HandOver(DWORD index) {
    LONG item = -static_cast<LONG>(index);
    if (index == 0 && !fifo.Pop(item)) item = 0;
    if (index == 0 && item < 0) throw std::runtime_error("hand-over refused");
    std::lock_guard lock(mutex);
    handedOver.push_back(item);
    changed.notify_all();
  }
  // Waits up to 10 s for n calls; what they handed over.
  std::vector<LONG> HandedOver(size_t n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 10s, [&] { return handedOver.size() >= n; });
    return handedOver;
  }

  MThreadSafeFifo<LONG> fifo;
  HANDLE other = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<LONG> handedOver;
  PostThread thread{kHandOverUnit, kHandOverLocation, [this](DWORD index) { HandOver(index); }};
};

TEST_F(DeliveryThread, ABacklogIsHandedOverInOrderOneItemPerWakeUp) {
  constexpr LONG kBacklog = 1000;
  std::vector<LONG> expected;
  for (LONG i = 1; i <= kBacklog; ++i) {
    fifo.Push(i);
    expected.push_back(i);
  }
  ASSERT_TRUE(thread.Start({fifo.GetEvent(), other}));
  EXPECT_EQ(HandedOver(kBacklog), expected);
  // The second handle wakes the thread with index 1; no call came without an item.
  SetEvent(other);
  expected.push_back(-1);
  EXPECT_EQ(HandedOver(kBacklog + 1), expected);
  fifo.Push(kBacklog + 1);
  expected.push_back(kBacklog + 1);
  EXPECT_EQ(HandedOver(kBacklog + 2), expected);
}

TEST_F(DeliveryThread, AFailingHandOverIsLoggedAndTheNextItemStillComes) {
  fifo.Push(-5);
  fifo.Push(7);
  ASSERT_TRUE(thread.Start({fifo.GetEvent()}));
  EXPECT_EQ(HandedOver(1), std::vector<LONG>{7});
  const std::string log = ServiceLogText();
  EXPECT_NE(log.find("DeliveryThreadTest::HandOver"), std::string::npos) << log;
  EXPECT_NE(log.find("An unhandled exception has been caught."), std::string::npos) << log;
}

TEST_F(DeliveryThread, StartAndStopSayWhetherTheyChangedAnythingAndAStoppedThreadStartsAgain) {
  EXPECT_FALSE(thread.Stop());
  ASSERT_TRUE(thread.Start({fifo.GetEvent()}));
  EXPECT_FALSE(thread.Start({fifo.GetEvent()}));
  fifo.Push(1);
  EXPECT_EQ(HandedOver(1), std::vector<LONG>{1});
  EXPECT_TRUE(thread.Stop());
  EXPECT_FALSE(thread.Stop());
  // Pushed while stopped, handed over once the thread runs again.
  fifo.Push(2);
  ASSERT_TRUE(thread.Start({fifo.GetEvent()}));
  EXPECT_EQ(HandedOver(2), (std::vector<LONG>{1, 2}));
}

// The number of times text stands in the log.
size_t Occurrences(const std::string& log, const std::string& text) {
  size_t n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
  return n;
}

TEST_F(DeliveryThread, AFailedWaitIsLoggedPausedOnAndTheStopStillEndsTheThread) {
  HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  CloseHandle(closed);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(thread.Start({closed}));
  std::string log;
  for (int i = 0; i < 1000 && log.find("The wait failed") == std::string::npos; ++i) {
    log = ServiceLogText();
    std::this_thread::sleep_for(10ms);  // polls the log, bounded by the loop
  }
  ASSERT_NE(log.find("The wait failed"), std::string::npos) << log;
  EXPECT_TRUE(thread.Stop());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
  // One failure per pause at the most, not one per turn of a spinning loop.
  EXPECT_LE(Occurrences(ServiceLogText(), "The wait failed"),
            static_cast<size_t>(ms / MThreadBase::kFailedWaitPauseMs + 2));
}

TEST_F(DeliveryThread, AStopOnTheThreadItselfIsRefusedAndLogged) {
  std::promise<bool> stopped;
  PostThread* self = nullptr;
  PostThread own(kHandOverUnit, kHandOverLocation, [&](DWORD) { stopped.set_value(self->Stop()); });
  self = &own;
  std::future<bool> answer = stopped.get_future();
  ASSERT_TRUE(own.Start({other}));
  SetEvent(other);
  ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
  EXPECT_FALSE(answer.get());
  EXPECT_TRUE(own.Stop());
  EXPECT_NE(ServiceLogText().find("Stop on the thread itself"), std::string::npos);
}

}  // namespace
