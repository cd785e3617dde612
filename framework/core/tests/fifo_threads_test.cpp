// MThreadSafeFifo: ring growth and order, the data event, waits between producers and consumers.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/core/mthreadsafefifo.h"
#include "framework/core/tests/support/corethreads.h"
#include "platform/sync/wait.h"

namespace {

using coretest::kGenerous;

// Pops until the queue reports empty, so the result lists the items oldest first. The queue is
// left empty, but its capacity stays.
std::vector<int> Drain(MThreadSafeFifo<int>& fifo) {
  std::vector<int> items;
  int item = 0;
  while (fifo.Pop(item)) items.push_back(item);
  return items;
}

TEST(MThreadSafeFifo, StartsEmptyWithoutStorage) {
  MThreadSafeFifo<int> fifo;
  int item = 7;
  EXPECT_TRUE(fifo.IsEmpty());
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_EQ(fifo.GetCapacity(), 0u);
  EXPECT_FALSE(fifo.Pop(item));
  EXPECT_FALSE(fifo.Peek(item));
  // A failed Pop or Peek leaves the caller's variable as it was, hence the start value of 7.
  EXPECT_EQ(item, 7);
  EXPECT_FALSE(fifo.WaitForData(0));
}

TEST(MThreadSafeFifo, GrowingAWrappedRingKeepsTheOrder) {
  MThreadSafeFifo<int> fifo;
  for (int i = 1; i <= 3; ++i) fifo.Push(i);  // grows by one each time: capacity 3
  int item = 0;
  ASSERT_TRUE(fifo.Pop(item));
  ASSERT_TRUE(fifo.Pop(item));
  // The two pops freed slots 0 and 1, so 4 and 5 wrap round to the front without any growth.
  fifo.Push(4);
  fifo.Push(5);  // ring [4, 5, 3], oldest at index 2
  EXPECT_EQ(fifo.GetCapacity(), 3u);
  // The ring is full, so this push grows it to 4. Growth has to unroll the ring from its oldest
  // item; a plain copy in slot order would give 4, 5, 3, 6.
  fifo.Push(6);
  EXPECT_EQ(fifo.GetCapacity(), 4u);
  EXPECT_EQ(Drain(fifo), (std::vector<int>{3, 4, 5, 6}));
}

TEST(MThreadSafeFifo, GrowthStepIsHonoured) {
  MThreadSafeFifo<int> fifo(5);
  fifo.Push(1);
  EXPECT_EQ(fifo.GetCapacity(), 5u);
  // The first push made room for 5 items, so 2 to 5 fit and the sixth adds another whole step: 5 +
  // 5 = 10.
  for (int i = 2; i <= 6; ++i) fifo.Push(i);
  EXPECT_EQ(fifo.GetCapacity(), 10u);
  EXPECT_EQ(Drain(fifo), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST(MThreadSafeFifo, EventIsSignalledExactlyWhileItemsAreHeld) {
  MThreadSafeFifo<int> fifo;
  fifo.Push(1);
  fifo.Push(2);
  EXPECT_FALSE(fifo.IsEmpty());
  EXPECT_TRUE(fifo.WaitForData(0));
  // The second wait in a row succeeds too: a wait does not use up the signal, which depends on the
  // items held and not on the waits made.
  EXPECT_EQ(WaitForSingleObject(fifo.GetEvent(), 0), WAIT_OBJECT_0);
  int item = 0;
  ASSERT_TRUE(fifo.Pop(item));
  EXPECT_TRUE(fifo.WaitForData(0)) << "one item is still held";
  ASSERT_TRUE(fifo.Pop(item));
  EXPECT_TRUE(fifo.IsEmpty());
  EXPECT_FALSE(fifo.WaitForData(0));
  fifo.Push(3);
  EXPECT_TRUE(fifo.WaitForData(0));
}

TEST(MThreadSafeFifo, PeekCopiesTheOldestWithoutTakingIt) {
  MThreadSafeFifo<int> fifo;
  fifo.Push(10);
  fifo.Push(20);
  int item = 0;
  ASSERT_TRUE(fifo.Peek(item));
  EXPECT_EQ(item, 10);
  EXPECT_EQ(fifo.GetCount(), 2u);
  EXPECT_EQ(Drain(fifo), (std::vector<int>{10, 20}));
}

TEST(MThreadSafeFifo, ClearFreesTheRingAndResetsTheEvent) {
  MThreadSafeFifo<int> fifo(2);
  // With a step of 2, five pushes take the capacity through 2 and 4 to 6 before Clear brings it
  // back to 0.
  for (int i = 0; i < 5; ++i) fifo.Push(i);
  fifo.Clear();
  EXPECT_EQ(fifo.GetCount(), 0u);
  EXPECT_EQ(fifo.GetCapacity(), 0u);
  EXPECT_TRUE(fifo.IsEmpty());
  fifo.Push(9);
  EXPECT_EQ(fifo.GetCapacity(), 2u) << "the growth step stays";
  EXPECT_EQ(Drain(fifo), (std::vector<int>{9}));
}

TEST(MThreadSafeFifo, SetCapacityRepacksOldestFirstAndNeverDropsItems) {
  MThreadSafeFifo<int> fifo;
  for (int i = 1; i <= 3; ++i) fifo.Push(i);
  int item = 0;
  // Taking 1 frees slot 0, where 4 then goes: the ring is [4, 2, 3] and must be repacked as 2, 3,
  // 4.
  fifo.Pop(item);
  fifo.Push(4);  // wrapped: oldest at index 1
  fifo.SetCapacity(1000);
  EXPECT_EQ(fifo.GetCapacity(), 1000u);
  fifo.SetCapacity(2);  // below the count: refused
  EXPECT_EQ(fifo.GetCapacity(), 1000u);
  EXPECT_EQ(Drain(fifo), (std::vector<int>{2, 3, 4}));
}

TEST(MThreadSafeFifo, HandsOutItemsWithoutKeepingThemAndReleasesTheRestAtTheEnd) {
  // The use counts tell who holds each object: this local pointer, the ring, and for a while the
  // popped copy.
  auto popped = std::make_shared<int>(1);
  auto left = std::make_shared<int>(2);
  {
    MThreadSafeFifo<std::shared_ptr<int>> fifo;
    fifo.Push(popped);
    fifo.Push(left);
    std::shared_ptr<int> out;
    ASSERT_TRUE(fifo.Pop(out));
    EXPECT_EQ(out, popped);
    // The popped copy is given up first, so that a count above 1 could come only from a slot that
    // kept its pointer after the pop.
    out.reset();
    EXPECT_EQ(popped.use_count(), 1) << "the ring still holds a popped item";
    EXPECT_EQ(left.use_count(), 2);
  }
  // Destroying the queue releases the item that was never popped.
  EXPECT_EQ(left.use_count(), 1);
}

TEST(MThreadSafeFifo, CarriesItemsInOrderBetweenThreads) {
  constexpr int kItems = 20000;
  MThreadSafeFifo<int> fifo;
  std::thread producer([&] {
    for (int i = 0; i < kItems; ++i) fifo.Push(i);
  });
  std::vector<int> received;
  received.reserve(kItems);
  while (static_cast<int>(received.size()) < kItems) {
    // One wake-up may stand for many items, so the inner loop empties the queue before the next
    // wait. The time-out turns a lost signal into a failure instead of a hang.
    ASSERT_TRUE(fifo.WaitForData(kGenerous)) << "after " << received.size() << " items";
    int item = 0;
    while (fifo.Pop(item)) received.push_back(item);
  }
  producer.join();
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(received[i], i);
  EXPECT_TRUE(fifo.IsEmpty());
}

TEST(MThreadSafeFifo, CompoundStepsUnderTheQueueLock) {
  // Keep only the newest element, as a buffer of the latest cycle does.
  MThreadSafeFifo<int> fifo;
  std::thread producer([&] {
    for (int i = 1; i <= 5000; ++i) {
      // The lock spans the push and the pops, so the consumer cannot see two items in between. The
      // queue's own methods are called while this thread holds the mutex, so they must work under
      // a lock their caller already has.
      MMutexLock lock(fifo.GetMutex());
      fifo.Push(i);
      int dropped = 0;
      while (fifo.GetCount() > 1) fifo.Pop(dropped);
    }
  });
  int last = 0;
  while (last < 5000) {
    ASSERT_TRUE(fifo.WaitForData(kGenerous));
    int item = 0;
    if (fifo.Pop(item)) {
      // The consumer may miss values that were replaced before it looked, but those it gets must
      // rise. The last one, 5000, has no successor to displace it, so the loop ends.
      EXPECT_GT(item, last);
      last = item;
    }
  }
  producer.join();
}

TEST(MThreadSafeFifo, CapacityFollowsTheGrowthStepWhateverTheStorageBelow) {
  constexpr int kItems = 100000;  // quadratic growth would take minutes here
  MThreadSafeFifo<int> byOne;
  for (int i = 0; i < kItems; ++i) byOne.Push(i);
  // With the default step of 1 the reported capacity equals the number of pushes, even if the
  // storage underneath grows in larger strides.
  EXPECT_EQ(byOne.GetCapacity(), static_cast<ULONG>(kItems));
  const std::vector<int> items = Drain(byOne);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kItems));
  for (int i = 0; i < kItems; ++i) ASSERT_EQ(items[i], i);
  EXPECT_EQ(byOne.GetCapacity(), static_cast<ULONG>(kItems)) << "never shrinks";

  MThreadSafeFifo<int> bySeven(7);
  for (int i = 0; i < 50; ++i) bySeven.Push(i);
  // Fifty items need eight steps of 7, as seven steps hold just 49: 8 * 7 = 56.
  EXPECT_EQ(bySeven.GetCapacity(), 56u);
}

TEST(MThreadSafeFifo, EventAskedForLateShowsWhetherElementsAreHeld) {
  MThreadSafeFifo<int> fifo;
  fifo.Push(1);
  fifo.Push(2);
  // The event is first asked for when two items are already held, so it must come back signalled
  // and not wait for the next push.
  const HANDLE event = fifo.GetEvent();
  EXPECT_EQ(fifo.GetEvent(), event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  int item = 0;
  ASSERT_TRUE(fifo.Pop(item));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(fifo.Pop(item));
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  fifo.Push(3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  fifo.Clear();
  // Clear must reset the event as the last Pop does, or waiters would wake for an empty queue.
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_TIMEOUT));
}

TEST(MThreadSafeFifo, WaitOnTheEventWakesOnAPushFromAnotherThread) {
  MThreadSafeFifo<int> fifo;
  // The handle is taken before the producer starts. It does not matter whether the push comes
  // before or after the wait begins, as the signal stays set while the item is held.
  const HANDLE event = fifo.GetEvent();
  std::thread producer([&] { fifo.Push(5); });
  EXPECT_EQ(WaitForSingleObject(event, kGenerous), WAIT_OBJECT_0);
  producer.join();
  EXPECT_EQ(Drain(fifo), (std::vector<int>{5}));
}

TEST(MThreadSafeFifo, WaitForDataTimesOutOnAnEmptyQueue) {
  MThreadSafeFifo<int> fifo;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fifo.WaitForData(30));
  // Just the lower bound is checked, because a busy machine may wake the thread much later than 30
  // ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
}

// A consumer waiting without a time-out holds no lock that a producer needs.
TEST(MThreadSafeFifo, WaitingConsumerDoesNotHoldOffProducers) {
  MThreadSafeFifo<int> fifo;
  std::promise<void> waiting;
  auto consumer = std::async(std::launch::async, [&] {
    // Set just before the wait, so the producer is not started until the consumer thread is
    // running and about to block.
    waiting.set_value();
    return fifo.WaitForData(INFINITE);
  });
  waiting.get_future().wait();
  auto producer = std::async(std::launch::async, [&] {
    for (int i = 0; i < 3; ++i) fifo.Push(i);
    return fifo.GetCount();
  });
  // The bounded wait makes a blocked producer show up as a failed assertion here.
  ASSERT_EQ(producer.wait_for(std::chrono::milliseconds(kGenerous)), std::future_status::ready);
  // WaitForData takes nothing out, so all three items are still there whenever the consumer wakes.
  EXPECT_EQ(producer.get(), 3u);
  ASSERT_EQ(consumer.wait_for(std::chrono::milliseconds(kGenerous)), std::future_status::ready);
  EXPECT_TRUE(consumer.get());
}

}  // namespace
