// MLightArray: its growth settings, capacity changes, copies and freeing the block.
#include "framework/math/mlightarray.h"

#include <gtest/gtest.h>

namespace {

// The tests drive MLightArray through its public calls and check count, capacity and contents
// after each change. Record's defaults are non-zero, so a place that was properly
// default-constructed can be told from one that merely holds cleared memory. Count and capacity
// are separate throughout: SetSize moves the count, SetCapacity and Grow move the block.
struct Record {
  double value = -1.0;
  ULONG status = 0xF00FFFFF;
};

TEST(MLightArray, GrowByBelowOneBecomesOne) {
  MLightArray<Record> a;
  EXPECT_EQ(a.SetGrowBy(0), 1);
  EXPECT_EQ(a.SetGrowBy(-5), 1);
  EXPECT_EQ(a.SetGrowBy(7), 7);
}

TEST(MLightArray, SetSizeRaisesTheCapacityToExactlyTheCount) {
  MLightArray<unsigned char, unsigned char> a;
  // Growing by one place at a time forces a capacity change at each step, and the second loop then
  // proves the values survived all of them. Values wrap modulo 256, so element 256 holds 0 again.
  for (int i = 0; i < 300000; ++i) {
    a.SetSize(i + 1);
    a.ElementAt(i) = static_cast<unsigned char>(i);
    ASSERT_EQ(a.GetCapacity(), i + 1);
  }
  for (int i = 0; i < 300000; ++i) ASSERT_EQ(a.ElementAt(i), static_cast<unsigned char>(i));
}

TEST(MLightArray, GrowFollowsGrowByAndGrowthFactor) {
  MLightArray<int, int> a;
  a.Grow(0);
  EXPECT_EQ(a.GetCapacity(), 1);
  a.SetGrowBy(10);
  a.Grow(0);
  EXPECT_EQ(a.GetCapacity(), 11);
  // One increment would give only 11 + 10 = 21, so the larger request of 50 wins.
  a.Grow(50);
  EXPECT_EQ(a.GetCapacity(), 50);
  a.SetGrowthFactor(2.0f);
  // The factor gives 50 x 2 = 100, more than the 60 the increment would give.
  a.Grow(0);
  EXPECT_EQ(a.GetCapacity(), 100);
}

TEST(MLightArray, PlacesGainedByACapacityChangeHoldDefaultRecords) {
  MLightArray<Record> a;
  a.SetSize(2);
  a.ElementAt(0).value = 1.0;
  a.ElementAt(1).value = 2.0;
  a.SetSize(1);       // capacity stays 2
  a.SetCapacity(4);   // only the element below the count is kept
  EXPECT_EQ(a.ElementAt(0).value, 1.0);
  // Element 1 held 2.0 before the count dropped, so -1.0 shows the place was made afresh.
  EXPECT_EQ(a.ElementAt(1).value, -1.0);
  EXPECT_EQ(a.ElementAt(3).status, 0xF00FFFFFu);
  EXPECT_EQ(a.GetSize(), 1);
  a.SetSize(2);
  a.ElementAt(1).value = 2.0;
  a.SetCapacity(3);   // lowering keeps both elements below the count
  EXPECT_EQ(a.ElementAt(1).value, 2.0);
  EXPECT_EQ(a.ElementAt(2).value, -1.0);
}

TEST(MLightArray, CopyTakesCountElementsAndGrowthSettings) {
  MLightArray<int, int> src;
  src.SetGrowBy(5);
  src.SetGrowthFactor(1.5f);
  src.SetSize(3);
  for (int i = 0; i < 3; ++i) src.ElementAt(i) = 10 + i;
  MLightArray<int, int> dst;
  // A destination longer than the source shows that Copy also lowers the count, from 8 to 3.
  dst.SetSize(8);
  dst.Copy(src, true);
  EXPECT_EQ(dst.GetSize(), 3);
  EXPECT_EQ(dst.GetGrowBy(), 5);
  EXPECT_EQ(dst.GetGrowthFactor(), 1.5f);
  EXPECT_EQ(dst.ElementAt(2), 12);
  MLightArray<int, int> assigned;
  assigned = src;
  EXPECT_EQ(assigned.ElementAt(0), 10);
  // Copying an array onto itself must not lose the elements it is about to read.
  dst.Copy(dst, true);
  EXPECT_EQ(dst.ElementAt(1), 11);
}

TEST(MLightArray, RemoveAllFreesTheBlock) {
  MLightArray<int, int> a;
  a.SetSize(10);
  a.RemoveAll();
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
}

}  // namespace
