// Purpose: the speed filters and the straight-movement filter with its history of poses.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/platequalification/mfilterstripemotion.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"

namespace motionfilterstest {

using stripemaker::At;
using stripemaker::Expect;
using stripemaker::Judge;
using stripemaker::Outcome;

struct SpeedCase {
  const char* name;
  MPoint3D velocity;
  DWORD status;
  DWORD minCode;
  bool minAccepted;
  DWORD maxCode;
  bool maxAccepted;
};

class Speed : public testing::TestWithParam<SpeedCase> {};

TEST_P(Speed, ComparesTheLengthOfTheVelocity) {
  MFilterStripeMoveMinSpeed slow(113, 50);
  MFilterStripeMoveMaxSpeed fast(114, 250);
  const MScanStripe2D s = stripemaker::Moving(GetParam().velocity, GetParam().status);
  Expect(Judge(slow, s), GetParam().minCode, GetParam().minAccepted);
  Expect(Judge(fast, s), GetParam().maxCode, GetParam().maxAccepted);
}

// (30, 40, 0) is 50 long, (150, 0, 200) 250.
INSTANTIATE_TEST_SUITE_P(
    MotionFilters, Speed,
    testing::Values(SpeedCase{"Still", {0, 0, 0}, StatusValid, 113, false, 0, true},
                    SpeedCase{"AtTheMinimum", {30, 40, 0}, StatusValid, 0, true, 0, true},
                    SpeedCase{"BelowTheMinimum", {30, 39.99, 0}, StatusValid, 113, false, 0, true},
                    SpeedCase{"AtTheMaximum", {150, 0, 200}, StatusValid, 0, true, 0, true},
                    SpeedCase{"AboveTheMaximum", {150, 0, 200.01}, StatusValid, 0, true, 114,
                              false},
                    SpeedCase{"InvalidVelocity", {100, 0, 0}, 0x80000001, 0, false, 0, false}),
    [](const testing::TestParamInfo<SpeedCase>& info) { return std::string(info.param.name); });

// Separation 10 mm^2 (3.16 mm), deviation 50 mm, orientation tolerance 0.005.
MFilterStripeMoveStraightness Straightness() {
  return MFilterStripeMoveStraightness(161, 163, 5, 10, 50, 0.005);
}

void Fill(MFilterStripeMoveStraightness& f) {
  for (int i = 0; i < 5; ++i) Expect(Judge(f, At(10.0 * i, 0, 0)), 0, true);
}

TEST(MotionFilters, TheFirstPosesPassUntested) {
  MFilterStripeMoveStraightness f = Straightness();
  // Far off any line and turned: there is no line nor reference yet.
  Expect(Judge(f, At(0, 0, 0)), 0, true);
  Expect(Judge(f, At(0, 500, 0)), 0, true);
  Expect(Judge(f, stripemaker::Posed(MTransform3D::ElementaryRotation(1.0, 0))), 0, true);
  Expect(Judge(f, stripemaker::Posed(MTransform3D(), 0xF0000000)), 0, false);
}

TEST(MotionFilters, DeviationFromTheFittedLine) {
  MFilterStripeMoveStraightness f = Straightness();
  Fill(f);
  MPoint3D p0, p1;
  f.GetLine(p0, p1);
  EXPECT_NEAR(std::fabs(p1.x - p0.x), 1.0, 1e-9);
  EXPECT_NEAR(p0.y, 0.0, 1e-6);
  Expect(Judge(f, At(20, 50, 0)), 0, true);
  Expect(Judge(f, At(20, 0, -50.001)), 161, false);
}

TEST(MotionFilters, OrientationChangeOfTheThirdRow) {
  MFilterStripeMoveStraightness f = Straightness();
  Fill(f);
  // Turning about z keeps the third row; turning by t about x changes it by 1 - cos t.
  Expect(Judge(f, stripemaker::Posed(MTransform3D::ElementaryRotation(1.0, 2))), 0, true);
  Expect(Judge(f, stripemaker::Posed(MTransform3D::ElementaryRotation(std::acos(0.9951), 0))), 0,
         true);
  Expect(Judge(f, stripemaker::Posed(MTransform3D::ElementaryRotation(std::acos(0.9949), 0))), 163,
         false);
}

TEST(MotionFilters, ANearPoseIsAcceptedButNotStored) {
  MFilterStripeMoveStraightness f = Straightness();
  for (int i = 0; i < 4; ++i) Expect(Judge(f, At(10.0 * i, 0, 0)), 0, true);
  // 3 mm from the last: 9 mm^2 is within the separation; not the fifth entry.
  Expect(Judge(f, At(30, 3, 0)), 0, true);
  Expect(Judge(f, At(30, 0, 3)), 0, true);
  // So the history is not full: a pose far off the line is still accepted.
  Expect(Judge(f, At(40, 0, 0)), 0, true);
  Expect(Judge(f, At(50, 0, 60)), 161, false);
}

double DistanceFromLine(const MFilterStripeMoveStraightness& f, const MPoint3D& q) {
  MPoint3D p0, p1;
  f.GetLine(p0, p1);
  const MPoint3D d = q - p0, u = p1 - p0;
  return std::sqrt(d.SquaredNorm() - d.Dot(u) * d.Dot(u) / u.SquaredNorm());
}

TEST(MotionFilters, TheLineFitsEveryEntryAndTheRingDropsTheOldest) {
  MFilterStripeMoveStraightness f = Straightness();
  // The first entry 30 mm off the x axis, the four others on it.
  Expect(Judge(f, At(0, 30, 0)), 0, true);
  for (int i = 1; i < 5; ++i) Expect(Judge(f, At(10.0 * i, 0, 0)), 0, true);
  // The fit through all five is pulled toward the first one.
  EXPECT_LT(DistanceFromLine(f, MPoint3D(0, 30, 0)), 25.0);
  // The next entry replaces the oldest: the line becomes the x axis.
  Expect(Judge(f, At(50, 0, 0)), 0, true);
  EXPECT_NEAR(DistanceFromLine(f, MPoint3D(0, 30, 0)), 30.0, 1e-6);
  EXPECT_NEAR(DistanceFromLine(f, MPoint3D(77, 0, 0)), 0.0, 1e-6);
}

TEST(MotionFilters, ResetEmptiesTheHistoryButKeepsTheLine) {
  MFilterStripeMoveStraightness f = Straightness();
  Fill(f);
  f.Reset();
  MPoint3D p0, p1;
  f.GetLine(p0, p1);
  EXPECT_NEAR(p0.y, 0.0, 1e-6);
  Expect(Judge(f, At(0, 500, 0)), 0, true);  // history empty again: untested
}

TEST(MotionFilters, TheReferenceOrientationComesFromTheHistory) {
  MFilterStripeMoveStraightness f = Straightness();
  const MTransform3D turned = MTransform3D::ElementaryRotation(0.5, 2);
  for (int i = 0; i < 5; ++i) {
    MTransform3D pose = turned;
    pose.SetTranslation(10.0 * i, 0, 0);
    Expect(Judge(f, stripemaker::Posed(pose)), 0, true);
  }
  const MTransform3D reference = f.GetReferenceOrientation();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(reference(r, c), turned(r, c), 1e-15);
    EXPECT_EQ(reference(r, 3), 0.0);
  }
}

}  // namespace motionfilterstest
