// The scanner client's thread classes: start-up and stop hooks, the dispatch of several
// signalled events and of the idle time-out, a wait for the thread's end refused on the thread
// itself, the command pipe, the counted lock, the ring.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sync/event.h"
#include "platform/testing/testwait.h"
#include "scanserver/KeskDscanner/link/ccommandpipe.h"
#include "scanserver/KeskDscanner/link/cthreadevthandler.h"
#include "scanserver/KeskDscanner/link/klockedring.h"

namespace {

// Runs the thread classes on real threads and watches them from the test thread. A Worker
// registers its events in OnStart, notes each key it is served in OnEvent, and ends when key 9
// makes OnEvent return false. Stop signals that key and waits for the end, and the destructor
// calls it before closing the handles the thread waits on. The key list is shared between both
// threads and guarded by m_lock, while the time-outs are counted in an atomic.
class Worker : public cThreadEvtHandler {
 public:
  Worker() {
    a = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    b = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  }
  ~Worker() override {
    Stop();
    CloseHandle(a);
    CloseHandle(b);
    CloseHandle(stop);
  }
  bool Stop() override {
    // A thread that never ran or has ended gives false, so the destructor may call this after an
    // explicit Stop.
    if (!IsRunning()) return false;
    SetEvent(stop);
    return WaitForEnd();
  }
  bool OnStart() override {
    // The order of these calls sets the priority: of several signalled events the one added first
    // is served first.
    AddEvent(1, a);
    AddEvent(2, b);
    AddEvent(9, stop);
    SetIdleInterval(idleMs);
    return startOk;
  }
  bool OnEvent(DWORD key) override {
    std::lock_guard lock(m_lock);
    keys.push_back(key);
    // The events are manual-reset and stay signalled until reset here; without this the same key
    // would be served over and over.
    if (key == 1) ResetEvent(a);
    if (key == 2) {
      ResetEvent(b);
      RemoveEvent(1);  // a key removed by an earlier call is skipped
    }
    return key != 9;
  }
  void OnTimeout() override { ++timeouts; }
  std::vector<DWORD> Keys() {
    std::lock_guard lock(m_lock);
    return keys;
  }

  HANDLE a, b, stop;
  DWORD idleMs = 0;
  bool startOk = true;
  std::atomic<int> timeouts{0};

 private:
  std::mutex m_lock;
  std::vector<DWORD> keys;
};

using testwait::Eventually;

TEST(EventHandler, ServesEverySignalledKeyInOrder) {
  Worker worker;
  // Both are signalled before the start, b first, so the expected order 1, 2 can only come from
  // the order of registration.
  SetEvent(worker.b);
  SetEvent(worker.a);
  ASSERT_TRUE(worker.Start(0));
  EXPECT_FALSE(worker.Start(0));
  ASSERT_TRUE(Eventually([&] { return worker.Keys().size() >= 2; }));
  // Key 1 (index 0) wins the wait, then key 2 is served; key 2 removes key 1.
  EXPECT_EQ(worker.Keys(), (std::vector<DWORD>{1, 2}));
  SetEvent(worker.a);
  // That nothing happens cannot be polled for, so the test gives the thread 30 ms to serve the
  // removed key wrongly.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(worker.Keys().size(), 2u);
  EXPECT_TRUE(worker.Stop());
  EXPECT_FALSE(worker.IsRunning());
  EXPECT_TRUE(worker.Start(0));  // a stopped thread starts again
}

// A stop asked on the thread itself cannot wait for its own end: it is refused at once.
TEST(EventHandler, AWaitForTheEndOnTheThreadItselfIsRefused) {
  class SelfStopper : public Worker {
   public:
    bool OnEvent(DWORD key) override {
      // The value starts at -1, so the test can tell a call not yet made from a refused wait, 0,
      // and a granted one, 1.
      if (key == 1) waited = WaitForEnd() ? 1 : 0;
      return Worker::OnEvent(key);
    }
    std::atomic<int> waited{-1};
  } worker;
  ASSERT_TRUE(worker.Start(0));
  SetEvent(worker.a);
  ASSERT_TRUE(Eventually([&] { return worker.waited.load() >= 0; }));
  EXPECT_EQ(worker.waited.load(), 0);
  EXPECT_TRUE(worker.Stop());
}

TEST(EventHandler, TimesOutAtASteadyRate) {
  Worker worker;
  worker.idleMs = 20;
  ASSERT_TRUE(worker.Start(0));
  // No event is signalled here, so the counts can only come from the 20 ms idle interval, which
  // has to start anew after each time-out.
  ASSERT_TRUE(Eventually([&] { return worker.timeouts >= 3; }));
}

TEST(EventHandler, AFailingStartUpEndsTheThreadWithoutRun) {
  Worker worker;
  worker.startOk = false;
  // Start still gives true, as the thread itself was created. The failed OnStart shows only
  // afterwards, when the thread is no longer running.
  ASSERT_TRUE(worker.Start(0));
  worker.WaitUntilStarted();
  ASSERT_TRUE(Eventually([&] { return !worker.IsRunning(); }));
  EXPECT_TRUE(worker.Keys().empty());
}

TEST(CommandPipe, SignalsNotEmptyAndEmpty) {
  cCommandPipe pipe(2);
  EXPECT_EQ(WaitForSingleObject(pipe.GetEmptyEvent(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(pipe.Push(cCommandPipe::Item(6)));
  ASSERT_TRUE(pipe.Push(cCommandPipe::Item(7)));
  // The pipe holds exactly the 2 items it was made for; a third is refused, not waited for.
  EXPECT_FALSE(pipe.Push(cCommandPipe::Item(1)));
  EXPECT_EQ(WaitForSingleObject(pipe.GetNotEmptyEvent(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pipe.GetEmptyEvent(), 0), WAIT_TIMEOUT);
  std::uint16_t item = 0;
  ASSERT_TRUE(pipe.Peek(&item, false));
  // The code sits in the low byte and this item's high byte is FF, so code 6 is stored as 0xFF06.
  // Peek leaves the item in place, which is why two Pops still succeed.
  EXPECT_EQ(item, 0xFF06);
  EXPECT_EQ(cCommandPipe::Code(item), 6);
  ASSERT_TRUE(pipe.Pop());
  ASSERT_TRUE(pipe.Pop());
  EXPECT_FALSE(pipe.Pop());
  EXPECT_EQ(WaitForSingleObject(pipe.GetEmptyEvent(), 0), WAIT_OBJECT_0);
  pipe.Push(cCommandPipe::Item(6));
  // Disabling drops the waiting item, signals empty and refuses new items until the pipe is
  // enabled again.
  pipe.SetEnabled(false);
  EXPECT_EQ(pipe.Count(), 0);
  EXPECT_FALSE(pipe.Push(cCommandPipe::Item(6)));
  EXPECT_EQ(WaitForSingleObject(pipe.GetEmptyEvent(), 0), WAIT_OBJECT_0);
  pipe.SetEnabled(true);
  pipe.Resize(4);
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(pipe.Push(cCommandPipe::Item(1)));
}

TEST(CountedLock, LeavesAsOftenAsItEntered) {
  cCriticalSection section;
  {
    cCountedCriticalSectionLock lock(section);
    lock.Lock();
    lock.Unlock();
    lock.Lock();
  }
  std::atomic<bool> taken{false};
  // The check needs a second thread, because a critical section lets its owner enter again. If the
  // lock had left one time too few, Enter would block here and join would not return.
  std::thread other([&] {
    section.Enter();
    taken = true;
    section.Leave();
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(LockedRing, FindsItemsByTheirFirstWord) {
  // A ring of 3 slots takes 2 items, since the third push is refused while one slot is still free.
  KLockedRing ring(3);
  ASSERT_TRUE(ring.Push({5, 50}));
  ASSERT_TRUE(ring.Push({6, 60}));
  EXPECT_FALSE(ring.Push({7, 70}));
  EXPECT_TRUE(ring.Contains(6));
  // Only the first word is compared: 50 is the value of an item and not its key.
  EXPECT_FALSE(ring.Contains(50));
  KRingItem item;
  ASSERT_TRUE(ring.Pop(&item));
  EXPECT_EQ(item.value, 50u);
  // The Pop freed a slot, so this item fits, and the search must follow the wrap to find 7 without
  // finding the removed 5.
  ASSERT_TRUE(ring.Push({7, 70}));  // wraps
  EXPECT_TRUE(ring.Contains(7));
  EXPECT_FALSE(ring.Contains(5));
}

}  // namespace
