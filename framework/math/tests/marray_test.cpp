// MArray: its blocks and capacity as elements are appended, sizes set and the capacity lowered.
#include "framework/math/marray.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/marrayfiler.h"
#include "framework/math/mmatrix.h"
#include "framework/math/tests/support/mpoint_testfilers.h"

namespace {

using IntArray = MArray<LONG, LONG>;

// Copies the elements out by index, so that one vector comparison checks both the size and the
// order across block borders.
std::vector<LONG> Values(const IntArray& a) {
  std::vector<LONG> out;
  for (int i = 0; i < a.GetSize(); ++i) out.push_back(a.GetAt(i));
  return out;
}

// Appends one element at a time with the default grow-by of 1, so the capacity ends equal to the
// number of values.
IntArray Make(std::initializer_list<LONG> values) {
  IntArray a;
  for (LONG v : values) a.Add(v);
  return a;
}

TEST(MArray, NewArrayIsEmptyAndGrowByDerivesTheTableStep) {
  IntArray a;
  EXPECT_EQ(a.GetSize(), 0);
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(a.GetBlockCount(), 0);
  EXPECT_EQ(a.GetBlockTableCapacity(), 0);
  EXPECT_EQ(a.GetGrowBy(), 1);
  // The two results fit 1 + growBy / 8192 in integer division: 100 gives 1 and 8192 gives 2.
  EXPECT_EQ(a.SetGrowBy(100), 1);
  EXPECT_EQ(a.SetGrowBy(8192), 2);
}

TEST(MArray, SetSizeBeyondOneBlockMakesTwoBlocksThatSurviveSetSizeZero) {
  IntArray a;
  // A block holds 8192 elements, so 8193 needs a second block with a single place in it.
  a.SetSize(8193);
  EXPECT_EQ(a.GetBlockCount(), 2);
  EXPECT_EQ(a.GetCapacity(), 8193);
  EXPECT_EQ(a.GetLastBlockFill(), 1);
  // Setting the size to zero drops the elements but keeps the storage; RemoveAll below is what
  // releases the blocks and the table.
  a.SetSize(0);
  EXPECT_EQ(a.GetBlockCount(), 2);
  EXPECT_EQ(a.GetCapacity(), 8193);
  a.RemoveAll();
  EXPECT_EQ(a.GetBlockCount(), 0);
  EXPECT_EQ(a.GetCapacity(), 0);
  EXPECT_EQ(a.GetBlockTableCapacity(), 0);
}

TEST(MArray, AppendingOneByOneRaisesTheCapacityByOnePlaceAndKeepsFullBlocksInPlace) {
  IntArray a;
  const LONG* first = nullptr;
  for (int i = 0; i < 10000; ++i) {
    a.Add(i);
    ASSERT_EQ(a.GetCapacity(), i + 1);
    // Index 8191 fills the first block. The address is taken only now because a last block that is
    // still growing may be replaced, which would move its elements.
    if (i == 8191) {
      EXPECT_EQ(a.GetBlockCount(), 1);
      EXPECT_EQ(a.GetLastBlockFill(), 8192);
      first = &a.ElementAt(0);
    }
  }
  EXPECT_EQ(a.GetBlockCount(), 2);
  // The second block holds the remaining 1808 places.
  EXPECT_EQ(a.GetLastBlockFill(), 10000 - 8192);
  EXPECT_EQ(&a.ElementAt(0), first);  // the full block did not move
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(a.GetAt(i), i);
}

TEST(MArray, AppendingStaysLinearInTheNumberOfElements) {
  // One million single appends with grow-by 1 stay far below the cost of moving the last
  // block at every append (about 4e9 element moves).
  const auto start = std::chrono::steady_clock::now();
  MArray<double, double> a;
  // The figure of 4e9 is a million appends times about 4096 elements, the average fill of a block
  // of 8192.
  for (int i = 0; i < 1000000; ++i) a.Add(i);
  const auto seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(a.GetCapacity(), 1000000);
  EXPECT_EQ(a.GetAt(999999), 999999.0);
  EXPECT_LT(seconds, 20.0);
}

TEST(MArray, LoweringTheCapacityFreesOnlyWholeBlocks) {
  IntArray a;
  // 20000 places are spread as 8192 + 8192 + 3616, hence three blocks.
  a.SetCapacity(20000);
  a.SetSize(50);
  EXPECT_EQ(a.GetBlockCount(), 3);
  // A capacity of 100 would fit in part of one block, but the first block is not cut down, so 8192
  // places remain.
  a.SetCapacity(100);
  EXPECT_EQ(a.GetBlockCount(), 1);
  EXPECT_EQ(a.GetCapacity(), 8192);
  EXPECT_EQ(a.GetLastBlockFill(), 8192);
  EXPECT_EQ(a.GetSize(), 50);
}

TEST(MArray, GrowthStepsFollowTheGrowBy) {
  IntArray small;
  for (int i = 0; i < 100; ++i) small.Add(i);
  EXPECT_EQ(small.GetGrowBy(), 1);
  EXPECT_EQ(small.GetCapacity(), 100);

  IntArray large;
  large.SetGrowBy(10000);
  // The step of 10000 stops at the end of the block: the first append gives 8192 places, and the
  // 8193rd element brings a whole second block.
  large.Add(1);
  EXPECT_EQ(large.GetCapacity(), 8192);
  large.SetSize(8193);
  EXPECT_EQ(large.GetCapacity(), 16384);
}

TEST(MArray, ExactCopyFreesSurplusBlocksAndPlainCopyKeepsThem) {
  IntArray src = Make({1, 2, 3});
  IntArray exact;
  exact.SetCapacity(20000);
  // The flag asks for an exact copy: the three blocks reserved above shrink to the one that three
  // elements need.
  exact.Copy(src, true);
  EXPECT_EQ(exact.GetBlockCount(), 1);
  EXPECT_EQ(Values(exact), (std::vector<LONG>{1, 2, 3}));

  IntArray plain;
  plain.SetCapacity(20000);
  plain.Copy(src, false);
  EXPECT_EQ(plain.GetBlockCount(), 3);
  EXPECT_EQ(Values(plain), (std::vector<LONG>{1, 2, 3}));

  // Copying an array onto itself must not clear the target first, since that would destroy the
  // source as well.
  plain.Copy(plain, true);
  EXPECT_EQ(Values(plain), (std::vector<LONG>{1, 2, 3}));
}

TEST(MArray, InsertRemoveReverseAndAppend) {
  IntArray a = Make({10, 20});
  // The arguments are index, value and count, so two sevens go in front of the 10.
  a.InsertAt(0, 7, 2);
  EXPECT_EQ(Values(a), (std::vector<LONG>{7, 7, 10, 20}));

  IntArray b = Make({1, 2, 3, 4});
  b.RemoveAt(1, 2);
  EXPECT_EQ(Values(b), (std::vector<LONG>{1, 4}));
  b.RemoveAt(0);
  EXPECT_EQ(Values(b), (std::vector<LONG>{4}));

  IntArray c = Make({1, 2, 3, 4, 5});
  c.Reverse();
  EXPECT_EQ(Values(c), (std::vector<LONG>{5, 4, 3, 2, 1}));
  // Source and target are the same array, so the element count has to be taken before the array
  // grows: 5 elements become 10, not an endless chase.
  c.Append(c);
  EXPECT_EQ(Values(c), (std::vector<LONG>{5, 4, 3, 2, 1, 5, 4, 3, 2, 1}));
}

TEST(MArray, AddOfItsOwnElementSurvivesTheBlockBeingReplaced) {
  MArray<std::string> a;
  a.Add(std::string(100, 'x'));
  // The argument refers to an element inside the array. When the append replaces the block, that
  // reference would point to freed storage unless the value is secured first.
  for (int i = 0; i < 20; ++i) a.Add(a.ElementAt(0));
  for (int i = 0; i < a.GetSize(); ++i) ASSERT_EQ(a.GetAt(i), std::string(100, 'x'));
}

TEST(MArray, ReplacingTheLastBlockMovesResourceOwningElements) {
  MArray<MMatrixDense> a;
  for (int i = 0; i < 40; ++i) {
    // The element is reached through its index after AddNew returns, because a reference kept from
    // an earlier round could be left dangling when the block is replaced.
    const int k = a.AddNew();
    a.ElementAt(k).SetSize(2, 2);
    a.ElementAt(k).SetAll(i);
  }
  // Each matrix must still own its own 2 by 2 storage after the moves; two elements sharing
  // storage would show the wrong number here.
  for (int i = 0; i < 40; ++i) ASSERT_EQ(a.ElementAt(i).GetElement(1, 1), i);
}

TEST(MArray, AddNewResetsARecycledElement) {
  IntArray a = Make({5, 6});
  a.Clear();
  // Index 0 held a 5 before Clear. AddNew has to reset the reused place, or the old value would
  // show through.
  EXPECT_EQ(a.AddNew(), 0);
  EXPECT_EQ(a.GetAt(0), 0);
}

TEST(MArray, FailedAllocationRaisesOutOfMemory) {
  try {
    // A count of -1 cannot be allocated, which triggers the failure without using up memory.
    MArrayAllocate<double>(-1);
    FAIL() << "no exception";
  } catch (const MException& e) {
    ASSERT_EQ(e.GetCount(), 1);
    EXPECT_NE(dynamic_cast<const MErrorOutOfMemory*>(e.GetError(0)), nullptr);
  }
}

TEST(MArrayFiler, BinaryRoundTripOfDoubles) {
  MDoubleArray a;
  for (double v : {1.5, -2.25, 1e300}) a.Add(v);
  TestBinaryFiler stream;
  MFiler writer(nullptr, &stream);
  ASSERT_TRUE(WriteArrayBinary(writer, a));
  // The count takes 4 bytes and each double 8, so three values make 28 bytes.
  EXPECT_EQ(stream.Bytes().size(), 4u + 3u * 8u);
  MDoubleArray b;
  MFiler reader(&stream, nullptr);
  ASSERT_TRUE(ReadArrayBinary(reader, b));
  ASSERT_EQ(b.GetSize(), 3);
  EXPECT_EQ(b.GetAt(0), 1.5);
  EXPECT_EQ(b.GetAt(1), -2.25);
  EXPECT_EQ(b.GetAt(2), 1e300);
}

TEST(MArrayFiler, NegativeCountLeavesTheArrayUntouched) {
  TestBinaryFiler stream;
  // Only a count is written, with no elements after it; the array must keep 4 and 5 when the read
  // refuses it.
  stream.WriteLong(-1);
  IntArray a = Make({4, 5});
  MFiler reader(&stream, nullptr);
  EXPECT_FALSE(ReadArrayBinary(reader, a));
  EXPECT_EQ(Values(a), (std::vector<LONG>{4, 5}));
}

TEST(MArrayFiler, CountTheStreamCannotBackFailsWithoutAllocatingIt) {
  TestBinaryFiler stream;
  // The count claims the largest 32-bit value while just two elements follow. The read fails but
  // keeps those two, and the capacity bound shows that storage was not reserved from the count.
  stream.WriteLong(2147483647);
  stream.WriteLong(7);
  stream.WriteLong(8);
  IntArray a;
  MFiler reader(&stream, nullptr);
  EXPECT_FALSE(ReadArrayBinary(reader, a));
  EXPECT_EQ(Values(a), (std::vector<LONG>{7, 8}));
  EXPECT_LT(a.GetCapacity(), 100000);
}

TEST(MArrayFiler, TaggedRoundTripAndReadWithoutSizeStopsAtTheFirstGap) {
  IntArray a = Make({3, 1, 4});
  TestTaggedFiler doc;
  MFilerTagged writer = TaggedWriter(doc);
  ASSERT_TRUE(WriteArrayTagged(writer, MString(_T("V")), a));
  EXPECT_EQ(doc.Values().at(_T("VSize")), 3.0);
  EXPECT_EQ(doc.Values().at(_T("V2")), 4.0);

  IntArray b;
  MFilerTagged reader = TaggedReader(doc);
  EXPECT_TRUE(ReadArrayTagged(reader, MString(_T("V")), b, LONG{0}));
  EXPECT_EQ(Values(b), (std::vector<LONG>{3, 1, 4}));
  // The tagged read leaves a grow-by of 100 on the array instead of the default 1.
  EXPECT_EQ(b.GetGrowBy(), 100);

  // Without the size entry the reader tries V0, V1, V2 and stops at the absent V3. It returns
  // false although the three elements are kept.
  doc.Values().erase(_T("VSize"));
  IntArray c;
  EXPECT_FALSE(ReadArrayTagged(reader, MString(_T("V")), c, LONG{0}));
  EXPECT_EQ(Values(c), (std::vector<LONG>{3, 1, 4}));
}

TEST(MArrayFiler, TaggedElementsAreNamedByTheirDecimalIndex) {
  IntArray a = Make({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  TestTaggedFiler doc;
  MFilerTagged writer = TaggedWriter(doc);
  ASSERT_TRUE(WriteArrayTagged(writer, MString(_T("Knot")), a));
  // Twelve elements and the size entry make 13. Index 11 checks that a two-digit index is written
  // out in full.
  EXPECT_EQ(doc.Values().size(), 13u);
  EXPECT_EQ(doc.Values().at(_T("Knot0")), 0.0);
  EXPECT_EQ(doc.Values().at(_T("Knot11")), 11.0);
}

}  // namespace
