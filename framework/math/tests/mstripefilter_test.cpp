// The stripe move-straightness filter: refused statuses, the filling window, far and turned
// stripes, reset and degenerate windows.
#include "framework/math/mstripefilter.h"

#include <gtest/gtest.h>

#include "support/mstripefilter_teststripe.h"

using mstripefilter::MFilterStripe;
using mstripefilter::MFilterStripeMoveStraightness;

namespace {

// The two codes differ from each other and from 0, so a test can tell which limit refused a
// stripe.
constexpr LONG kFar = 11, kTurn = 12;

// The pose is assigned before the translation is set, because the assignment replaces the whole
// transform and would wipe out an earlier translation.
MScanStripe2D StripeAt(double x, double y, double z, double rz = 0.0, DWORD status = 0) {
  MScanStripe2D s;
  s.status = status;
  s.pose = MTransform3D::RotationZ(rz);
  s.pose.SetTranslation(x, y, z);
  return s;
}

struct Outcome {
  LONG code;
  bool passed;
};

// The outcome starts at code -1 and not passed, values no test expects together, so an expected
// code of 0 shows that the filter wrote it.
Outcome RunFilter(MFilterStripe& f, const MScanStripe2D& s) {
  Outcome o{-1, false};
  f.Filter(s, o.code, o.passed);
  return o;
}

TEST(MFilterStripeMoveStraightness, UnusableStatusIsRefused) {
  MFilterStripeMoveStraightness f(kFar, kTurn, 3, 0.01, 0.5, 0.1);
  // A refusal for the status carries code 0, just like a passed stripe, so only the flag tells the
  // two apart.
  const Outcome o = RunFilter(f, StripeAt(0, 0, 0, 0, 0x20000000));
  EXPECT_EQ(o.code, 0);
  EXPECT_FALSE(o.passed);
  EXPECT_TRUE(RunFilter(f, StripeAt(0, 0, 0, 0, 0x1000ABCD)).passed);
}

TEST(MFilterStripeMoveStraightness, FillingWindowFitsThroughDistinctSamples) {
  // The fourth argument is a squared distance: 0.01 means that a sample must move 0.1 to be
  // stored, and a step of 0.05 gives 0.0025.
  MFilterStripeMoveStraightness f(kFar, kTurn, 3, 0.01, 0.5, 0.1);
  EXPECT_TRUE(RunFilter(f, StripeAt(0, 0, 0)).passed);
  EXPECT_TRUE(RunFilter(f, StripeAt(0.05, 0, 0)).passed);  // within sqrt(MinMove): not stored
  EXPECT_EQ(f.GetPositions().GetSize(), 1);
  EXPECT_TRUE(RunFilter(f, StripeAt(1, 0, 0)).passed);
  EXPECT_TRUE(RunFilter(f, StripeAt(2, 0, 0)).passed);  // fills the window, line fitted at once
  ASSERT_EQ(f.GetPositions().GetSize(), 3);
  EXPECT_EQ(f.GetPositions()[0], MPoint3D(0, 0, 0));  // the oldest is kept
  EXPECT_EQ(f.GetPositions()[2], MPoint3D(2, 0, 0));
  // The ring index names the slot that the next stored sample overwrites: 0 once the window is
  // full, 1 after slot 0 was replaced.
  EXPECT_EQ(f.GetRing(), 0);
  // The point at x = -7 lies outside the samples, so this measures against the endless line and
  // not the segment between them.
  EXPECT_NEAR(f.GetLine().Distance(MPoint3D(-7, 0, 0)), 0.0, 1e-8);
  // The next stored sample replaces the oldest.
  EXPECT_TRUE(RunFilter(f, StripeAt(3, 0.1, 0)).passed);
  EXPECT_EQ(f.GetPositions()[0], MPoint3D(3, 0.1, 0));
  EXPECT_EQ(f.GetRing(), 1);
}

TEST(MFilterStripeMoveStraightness, FarAndTurnedStripesAreRefused) {
  const double maxDistance = 0.5, maxTurn = 0.1;
  MFilterStripeMoveStraightness f(kFar, kTurn, 3, 0.01, maxDistance, maxTurn);
  // The limits apply only once the window is full, so three samples along the x axis come first.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(RunFilter(f, StripeAt(i, 0, 0)).passed);
  Outcome o = RunFilter(f, StripeAt(0, maxDistance + 0.1, 0));
  EXPECT_EQ(o.code, kFar);
  EXPECT_FALSE(o.passed);
  // ||Rz(a) - I||_F = 2 sqrt(1 - cos a): 0.2 rad gives about 0.28 > 0.1, 0.03 rad about 0.042.
  o = RunFilter(f, StripeAt(5, 0, 0, 0.2));
  EXPECT_EQ(o.code, kTurn);
  EXPECT_FALSE(o.passed);
  o = RunFilter(f, StripeAt(5, 0, 0, 0.03));
  EXPECT_EQ(o.code, 0);
  EXPECT_TRUE(o.passed);
  MTransform3D ref(false);
  f.GetReferencePose(ref);
  EXPECT_TRUE(ref.IsRigid(1e-12));
}

TEST(MFilterStripeMoveStraightness, ResetReturnsToFilling) {
  MFilterStripeMoveStraightness f(kFar, kTurn, 3, 0.01, 0.5, 0.1);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(RunFilter(f, StripeAt(i, 0, 0)).passed);
  f.Reset();
  EXPECT_EQ(f.GetPositions().GetSize(), 0);
  const Outcome o = RunFilter(f, StripeAt(0, 9, 0, 1.0));  // far and turned, but filling again
  EXPECT_TRUE(o.passed);
  EXPECT_EQ(f.GetPositions().GetSize(), 1);
}

TEST(MFilterStripeMoveStraightness, DegenerateWindowNeverCrashes) {
  // With no window at all only the code is checked, not whether the stripe passes.
  MFilterStripeMoveStraightness empty(kFar, kTurn, 0, 0.01, 0.5, 0.1);
  const Outcome o = RunFilter(empty, StripeAt(0, 0, 0));
  EXPECT_EQ(o.code, 0);
  MFilterStripeMoveStraightness one(kFar, kTurn, 1, 0.01, 0.5, 0.1);
  EXPECT_FALSE(RunFilter(one, StripeAt(0, 0, 0)).passed);  // no line through one point
}

}  // namespace
