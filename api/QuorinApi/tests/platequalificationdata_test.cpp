// The plate qualification data: lines grown on demand, reads out of range, deep copies of a line,
// sorting by a permutation and the velocity count.
#include "api/QuorinApi/mplatequalificationdata.h"

#include <gtest/gtest.h>

namespace {

// A stripe told apart by its image number, with n points and the given velocity.
MScanStripe2D Stripe(LONG image, int points = 1, MPoint3D velocity = MPoint3D(0, 0, 0)) {
  // The image number is the mark by which later checks recognise a stripe after copying or
  // sorting. The points are default ones, since only their count is looked at.
  MScanStripe2D s;
  s.SetImageNumber(image);
  for (int i = 0; i < points; ++i) s.AddPoint(MScanPoint2D());
  MPositionInfo info;
  // Only the velocity differs between calls, so a change in HasVelocity can be traced to this one
  // argument.
  info.SetDerivatives(velocity, MPoint3D(0, 0, 0), MQuaternion(1, 0, 0, 0), MQuaternion(),
                      MQuaternion(), 0);
  // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile in a
  // function returning a stripe.
  EXPECT_TRUE(s.SetPositionInfo(MPositionInfoScanning(info)));
  return s;
}

// Takes the entries as they come, unchecked, because the refusal test needs arrays with duplicates
// and negative entries.
MIntegerArray Permutation(std::initializer_list<LONG> entries) {
  MIntegerArray p;
  for (LONG e : entries) p.Add(e);
  return p;
}

TEST(PlateQualificationData, AddingToALineCreatesTheLinesBeforeIt) {
  MPlateQualificationData data;
  EXPECT_EQ(data.GetLineCount(), 0);
  ASSERT_TRUE(data.AddStripe(3, Stripe(7, 5)));
  EXPECT_EQ(data.GetLineCount(), 4);
  for (int line = 0; line < 3; ++line) EXPECT_EQ(data.GetStripeCount(line), 0);
  EXPECT_EQ(data.GetStripeCount(3), 1);
  EXPECT_EQ(data.GetPointCount(3, 0), 5);
  // A negative line is refused before the data grows, so the count stays 4.
  EXPECT_FALSE(data.AddStripe(-1, Stripe(1)));
  EXPECT_EQ(data.GetLineCount(), 4);
}

TEST(PlateQualificationData, ReadersOutOfRangeGiveEmptyResults) {
  MPlateQualificationData data;
  ASSERT_TRUE(data.AddStripe(0, Stripe(7, 2)));
  EXPECT_EQ(data.GetStripeCount(-1), 0);
  EXPECT_EQ(data.GetStripeCount(1), 0);
  EXPECT_EQ(data.GetPointCount(0, 1), 0);
  EXPECT_EQ(data.GetPointCount(0, -1), 0);

  // The target starts with image 99 and three points. A missing stripe must overwrite both, giving
  // image -1 and no points, so that a caller reusing one object cannot mistake old contents for a
  // result.
  MScanStripe2D out = Stripe(99, 3);
  data.GetStripe(out, 0, 1);
  EXPECT_EQ(out.GetImageNumber(), -1);
  EXPECT_EQ(out.GetSize(), 0);
  data.GetStripe(out, 0, 0);
  EXPECT_EQ(out.GetImageNumber(), 7);

  MScanLine2D line;
  line.Append(Stripe(1));
  data.GetLine(line, 5);
  EXPECT_EQ(line.GetSize(), 0);
}

TEST(PlateQualificationData, GetLineIsADeepCopy) {
  MPlateQualificationData data;
  ASSERT_TRUE(data.AddStripe(0, Stripe(1)));
  ASSERT_TRUE(data.AddStripe(0, Stripe(2)));
  MScanLine2D copy;
  data.GetLine(copy, 0);
  // Cleared after the copy was taken: both stripes must live on in the copy while the data loses
  // them.
  data.ClearLine(0);
  EXPECT_EQ(data.GetStripeCount(0), 0);
  EXPECT_EQ(data.GetLineCount(), 1) << "a cleared line stays";
  ASSERT_EQ(copy.GetSize(), 2);
  EXPECT_EQ(copy.GetAt(1).GetImageNumber(), 2);
}

TEST(PlateQualificationData, SortLineMovesStripeIToPermutationI) {
  MPlateQualificationData data;
  for (LONG image : {10, 11, 12}) ASSERT_TRUE(data.AddStripe(0, Stripe(image)));
  // The identity is accepted and leaves the order 10, 11, 12 for the next call.
  ASSERT_TRUE(data.SortLine(0, Permutation({0, 1, 2})));
  // Entry i is the place stripe i goes to: 10 to place 2, 11 to 0 and 12 to 1, which reads 11, 12,
  // 10. Taking entry i as the source of place i would give 12, 10, 11, so the two readings cannot
  // be confused.
  ASSERT_TRUE(data.SortLine(0, Permutation({2, 0, 1})));
  MScanStripe2D s;
  const LONG expected[] = {11, 12, 10};
  for (int i = 0; i < 3; ++i) {
    data.GetStripe(s, 0, i);
    EXPECT_EQ(s.GetImageNumber(), expected[i]) << i;
  }
}

TEST(PlateQualificationData, SortLineRefusesWhatIsNotAPermutationOfTheLine) {
  MPlateQualificationData data;
  ASSERT_TRUE(data.AddStripe(0, Stripe(10)));
  ASSERT_TRUE(data.AddStripe(0, Stripe(11)));
  // In turn: too few entries, an entry past the end, a duplicate, and a negative entry. Each would
  // lose a stripe or reach outside the line.
  EXPECT_FALSE(data.SortLine(0, Permutation({0})));
  EXPECT_FALSE(data.SortLine(0, Permutation({0, 2})));
  EXPECT_FALSE(data.SortLine(0, Permutation({1, 1})));
  EXPECT_FALSE(data.SortLine(0, Permutation({-1, 0})));
  EXPECT_FALSE(data.SortLine(1, Permutation({1, 0})));
  // Image 10 still comes first, so none of the refused calls moved it.
  MScanStripe2D s;
  data.GetStripe(s, 0, 0);
  EXPECT_EQ(s.GetImageNumber(), 10);
  data.ClearLine(7);  // nothing happens
  EXPECT_EQ(data.GetLineCount(), 1);
}

TEST(PlateQualificationData, VelocityCountsAboveTheThreshold) {
  MPlateQualificationData data;
  ASSERT_TRUE(data.AddStripe(0, Stripe(1)));
  // The speed 5e-6 squares to 2.5e-11 and does not count; 2e-5 below squares to 4e-10 and does.
  // One such stripe on one line is enough.
  ASSERT_TRUE(data.AddStripe(1, Stripe(2, 1, MPoint3D(5e-6, 0, 0))));  // 2.5e-11
  EXPECT_FALSE(data.HasVelocity());
  ASSERT_TRUE(data.AddStripe(2, Stripe(3, 1, MPoint3D(0, 0, 2e-5))));
  EXPECT_TRUE(data.HasVelocity());
}

TEST(PlateQualificationData, NewDataIsStampedNowAndHoldsOneChannel) {
  // Taken first, so the creation time may equal it but not precede it.
  MTime before(true);
  MPlateQualificationData data;
  EXPECT_FALSE(before > data.GetCreationTime());
  EXPECT_EQ(data.GetScanner().GetChannelCount(), 1);
  EXPECT_EQ(data.GetOwnedObject(), nullptr);
  EXPECT_EQ(data.GetTransform(2)(0, 0), 1.0);
}

}  // namespace

namespace {

TEST(PlateQualificationData, StripesAreReadInPlace) {
  MPlateQualificationData data;
  ASSERT_TRUE(data.AddStripe(1, Stripe(7, 3)));
  ASSERT_TRUE(data.AddStripe(1, Stripe(8, 2)));
  const MScanStripe2D* stripe = data.GetStripeAt(1, 1);
  ASSERT_NE(stripe, nullptr);
  EXPECT_EQ(stripe->GetImageNumber(), 8);
  EXPECT_EQ(stripe->GetSize(), 2);
  EXPECT_EQ(data.GetStripeAt(1, 0)->GetSize(), 3);
  struct Case {
    int line, stripe;
  } outside[] = {{0, 0}, {1, 2}, {1, -1}, {2, 0}, {-1, 0}};
  for (const Case& c : outside) {
    EXPECT_EQ(data.GetStripeAt(c.line, c.stripe), nullptr) << c.line << ", " << c.stripe;
  }
}

TEST(PlateQualificationData, PlateWidth) {
  MPlateQualificationData data;
  EXPECT_EQ(data.GetPlateWidth(), 0.0);
  data.SetPlateWidth(200.5);
  EXPECT_EQ(data.GetPlateWidth(), 200.5);
}

}  // namespace
