// The ring queue: order across the ring's end, growth while wrapped, slot reuse and release of
// popped elements.
#include "framework/core/mringqueue.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(RingQueue, ElementsLeaveInTheOrderPushedAcrossTheRingsEnd) {
  MRingQueue<int> queue;
  // Half a ring in and out, so that the next pushes wrap past the last slot.
  for (int i = 0; i < 5; ++i) queue.Push(i);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(queue.Pop(), i);
  for (int i = 10; i < 18; ++i) queue.Push(i);
  EXPECT_EQ(queue.GetSlots(), MRingQueue<int>::kFirstSlots) << "eight fit without growing";
  EXPECT_EQ(queue.Front(), 10);
  EXPECT_EQ(queue.Back(), 17);
  for (int i = 10; i < 18; ++i) EXPECT_EQ(queue.Pop(), i);
  EXPECT_TRUE(queue.IsEmpty());
}

TEST(RingQueue, GrowingWhileWrappedKeepsTheOrder) {
  MRingQueue<int> queue;
  for (int i = 0; i < 6; ++i) queue.Push(i);
  for (int i = 0; i < 4; ++i) queue.Pop();
  for (int i = 6; i < 40; ++i) queue.Push(i);  // grows from a ring whose head is at slot 4
  EXPECT_EQ(queue.GetCount(), 36u);
  EXPECT_EQ(queue.GetSlots(), 64u);
  for (int i = 4; i < 40; ++i) EXPECT_EQ(queue.Pop(), i);
}

TEST(RingQueue, ASteadyStreamReusesTheSlots) {
  MRingQueue<std::unique_ptr<int>> queue;
  for (int i = 0; i < 3; ++i) queue.Push(std::make_unique<int>(i));
  const std::size_t slots = queue.GetSlots();
  for (int i = 3; i < 1000; ++i) {
    queue.Push(std::make_unique<int>(i));
    EXPECT_EQ(*queue.Pop(), i - 3);
  }
  EXPECT_EQ(queue.GetSlots(), slots);
}

TEST(RingQueue, APopAndAClearReleaseTheElements) {
  auto held = std::make_shared<int>(1);
  MRingQueue<std::shared_ptr<int>> queue;
  queue.Push(held);
  queue.Push(held);
  EXPECT_EQ(held.use_count(), 3);
  queue.Pop();
  EXPECT_EQ(held.use_count(), 2) << "the slot keeps no copy of what left";
  queue.Clear();
  EXPECT_EQ(held.use_count(), 1);
  EXPECT_EQ(queue.GetSlots(), 0u);
  queue.Push(held);
  EXPECT_EQ(queue.Pop(), held) << "usable again after a clear";
}

}  // namespace
