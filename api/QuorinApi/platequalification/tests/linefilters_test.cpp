// Purpose: the filters on the laser line (angle in the field of view, straightness, number of
// points, clip box) and on the localiser's pose (tilt, status), each on a table of cases.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/platequalification/mfilterstripeline.h"
#include "api/QuorinApi/platequalification/mfilterstripelocaliser.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"

namespace linefilterstest {

using stripemaker::Line;
using stripemaker::Expect;
using stripemaker::Judge;
using stripemaker::Outcome;

struct AngleCase {
  const char* name;
  MScanStripe2D stripe;
  double nominal;
  bool accepted;
};

class OrientationInFov : public testing::TestWithParam<AngleCase> {};

TEST_P(OrientationInFov, JudgesTheLineAngle) {
  MFilterStripeOrientationInFov filter(165, GetParam().nominal, 0.1);
  // A stripe that was judged and failed carries the filter's code, while a pass carries 0.
  Expect(Judge(filter, GetParam().stripe), GetParam().accepted ? 0 : 165, GetParam().accepted);
}

// A line rising 1 in 1 to the right has the angle -pi/4.
INSTANTIATE_TEST_SUITE_P(
    LineFilters, OrientationInFov,
    testing::Values(AngleCase{"Level", Line(10, -50, 100, 50, 100), 0, true},
                    AngleCase{"RisingAtNominal", Line(10, 0, 100, 50, 150), -M_PI / 4, true},
                    AngleCase{"RightToLeftIsTheSame", Line(10, 50, 150, 0, 100), -M_PI / 4, true},
                    AngleCase{"RisingAgainstLevel", Line(10, 0, 100, 50, 150), 0, false},
                    AngleCase{"UpwardIsMinusHalfPi", Line(10, 0, 100, 0, 150), -M_PI / 2, true},
                    AngleCase{"UpwardAgainstLevel", Line(10, 0, 100, 0, 150), 0, false},
                    // Just inside and just outside the tolerance 0.1.
                    AngleCase{"JustInsideTheBound", Line(2, 0, 100, 1, 100 - std::tan(0.1) + 1e-12), 0,
                              true},
                    AngleCase{"BeyondTheBound", Line(2, 0, 100, 1, 100 - std::tan(0.1001)), 0,
                              false}),
    [](const testing::TestParamInfo<AngleCase>& info) { return std::string(info.param.name); });

// One point, or five on the same spot, define no angle. The rejection then has code 0, which sets
// it apart from an angle judged to be wrong.
TEST(LineFilters, OrientationInFovRejectsWithoutADirection) {
  MFilterStripeOrientationInFov filter(165, 0, 0.1);
  Expect(Judge(filter, Line(1, 0, 100, 0, 100)), 0, false);
  Expect(Judge(filter, Line(5, 3, 100, 3, 100)), 0, false);
}

// Even samples lie below the line and odd ones above, so an even n has its mean height at exactly
// 100.
MScanStripe2D ZigZag(int n, double amplitude) {
  MScanStripe2D s;
  for (int i = 0; i < n; ++i) s.AddPoint(stripemaker::Point(i, 100 + (i % 2 ? amplitude : -amplitude)));
  return s;
}

MScanStripe2D Arc(int n, double sag) {
  MScanStripe2D s;
  for (int i = 0; i < n; ++i) {
    // u runs from -1 to 1, which puts the ends at x = +-50 and z = 100 and the middle at 100 +
    // sag; n must be at least 2. The spread about the level fitted line is about 0.3 sag, so a sag
    // of 10 gives 3 mm and fails the limit of 1, while a sag of 1 gives 0.3 mm and passes.
    const double u = 2.0 * i / (n - 1) - 1.0;
    s.AddPoint(stripemaker::Point(50 * u, 100 + sag * (1 - u * u)));
  }
  return s;
}

struct StraightnessCase {
  const char* name;
  MScanStripe2D stripe;
  DWORD code;
  bool accepted;
};

class Straightness : public testing::TestWithParam<StraightnessCase> {};

// Code 180 means a spread that was measured and found too large. With fewer than 30 points, or a
// vertical line that cannot be fitted as z over x, the stripe is rejected with code 0.
TEST_P(Straightness, JudgesTheSpreadAboutTheFittedLine) {
  MFilterStripeStraightness filter(180, 1.0);
  Expect(Judge(filter, GetParam().stripe), GetParam().code, GetParam().accepted);
}

// Thirty samples alternating at +-h about the line z = 100 have a signed spread of about
// h sqrt(30 / 29): 1.5 mm rejects, 0.9 mm passes.
INSTANTIATE_TEST_SUITE_P(
    LineFilters, Straightness,
    testing::Values(StraightnessCase{"StraightPasses", Line(640, -60, 90, 60, 130), 0, true},
                    StraightnessCase{"ExactlyThirtyStraight", Line(30, -60, 90, 60, 130), 0, true},
                    StraightnessCase{"TooFewPoints", Line(29, -60, 90, 60, 130), 0, false},
                    StraightnessCase{"ZigZagRejected", ZigZag(30, 1.5), 180, false},
                    StraightnessCase{"SmallZigZagPasses", ZigZag(30, 0.9), 0, true},
                    StraightnessCase{"BentRejected", Arc(300, 10), 180, false},
                    StraightnessCase{"SlightlyBentPasses", Arc(300, 1), 0, true},
                    StraightnessCase{"VerticalHasNoFit", Line(100, 5, 90, 5, 130), 0, false}),
    [](const testing::TestParamInfo<StraightnessCase>& info) {
      return std::string(info.param.name);
    });

TEST(LineFilters, StraightnessSamplesEveryPointOfThirty) {
  // One point of thirty 20 mm off: sigma of the signed distances from the fitted line is
  // about 20 / sqrt(30) = 3.6 mm, so it rejects whichever point it is.
  for (int off = 0; off < 30; ++off) {
    MScanStripe2D s = Line(30, -60, 100, 60, 100);
    MPoint3D c = s[off].GetCoordinate();
    c.z += 20;
    // The shifted coordinate is a local variable, so it has to be written back for the stripe to
    // change.
    s[off].SetCoordinate(c);
    MFilterStripeStraightness filter(180, 1.0);
    Expect(Judge(filter, s), 180, false);
  }
}

// The parameters are the number of points, the expected code and the expected acceptance.
class MinNumPoints : public testing::TestWithParam<std::tuple<int, DWORD, bool>> {};

TEST_P(MinNumPoints, CountsThePoints) {
  // The minimum 120 is itself enough. From 3 to 119 points the rejection carries 115, and below 3
  // it carries 0.
  MFilterStripeMinNumPoints filter(115, 120);
  Expect(Judge(filter, Line(std::get<0>(GetParam()), 0, 100, 10, 100)), std::get<1>(GetParam()),
         std::get<2>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(LineFilters, MinNumPoints,
                         testing::Values(std::make_tuple(0, 0u, false),
                                         std::make_tuple(2, 0u, false),
                                         std::make_tuple(3, 115u, false),
                                         std::make_tuple(119, 115u, false),
                                         std::make_tuple(120, 0u, true),
                                         std::make_tuple(2000, 0u, true)));

TEST(LineFilters, ClipBoxKeepsThePointsInsideInOrder) {
  MFilterClipBox clip(0, -10, 10, -1, 1, 50, 150);
  // The bounds are inclusive, so (-10, 100), (5, 150) and (10, 120) stay. The others miss by x
  // (-11 and 10.5) or by z (49 and 151), and the point added next misses by y.
  MScanStripe2D s = stripemaker::Points({{-11, 100}, {-10, 100}, {0, 49}, {5, 150}, {10, 120},
                                         {10.5, 100}, {3, 151}});
  s.AddPoint(stripemaker::Point(0, 100, 2));  // off the plane in y
  // The 9 must be replaced, as a clip box built with code 0 reports 0 on a pass.
  DWORD code = 9;
  bool accepted = false;
  clip.Filter(s, code, accepted);
  EXPECT_TRUE(accepted);
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(s.GetSize(), 3);
  EXPECT_EQ(s[0].GetCoordinate().x, -10);
  EXPECT_EQ(s[1].GetCoordinate().x, 5);
  EXPECT_EQ(s[2].GetCoordinate().x, 10);
}

// The code works the other way round from the judging filters here: it accompanies a pass, and the
// rejection of an emptied stripe has code 0.
TEST(LineFilters, ClipBoxRejectsWhenNothingIsLeftAndPassesItsCode) {
  MFilterClipBox clip(7, -10, 10, -1, 1, 50, 150);
  Expect(Judge(clip, Line(10, 20, 100, 30, 100)), 0, false);
  Expect(Judge(clip, Line(10, -5, 100, 5, 100)), 7, true);
}

MScanStripe2D Tilted(double degrees, DWORD status = StatusValid) {
  // A tilt about the x axis of the reference (identity).
  return stripemaker::Posed(MTransform3D::ElementaryRotation(degrees * M_PI / 180, 0), status);
}

struct TiltCase {
  const char* name;
  MScanStripe2D stripe;
  DWORD code;
  bool accepted;
};

class LocaliserOrientation : public testing::TestWithParam<TiltCase> {};

TEST_P(LocaliserOrientation, JudgesTheTiltFromTheReference) {
  // The tilt's size has to lie within 20 degrees of 45, so from 25 to 65. A tilt of -60 counts as
  // 60 and passes, while 0, 20 and 66 fall outside. An invalid status rejects with code 0 before
  // the angle counts, even at 45 degrees.
  MFilterStripeLocaliserOrientation filter(153, M_PI / 4, 20 * M_PI / 180);
  Expect(Judge(filter, GetParam().stripe), GetParam().code, GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    LineFilters, LocaliserOrientation,
    testing::Values(TiltCase{"NotTilted", Tilted(0), 153, false},
                    TiltCase{"Tilted30", Tilted(30), 0, true},
                    TiltCase{"TiltedMinus60", Tilted(-60), 0, true},
                    TiltCase{"Tilted64", Tilted(64), 0, true},
                    TiltCase{"Tilted66", Tilted(66), 153, false},
                    TiltCase{"Tilted20", Tilted(20), 153, false},
                    TiltCase{"InvalidStatus", Tilted(45, 0x20000000), 0, false}),
    [](const testing::TestParamInfo<TiltCase>& info) { return std::string(info.param.name); });

TEST(LineFilters, LocaliserOrientationMeasuresFromItsReference) {
  MFilterStripeLocaliserOrientation filter(153, M_PI / 4, 20 * M_PI / 180);
  // The reference turned 40 degrees about y: a pose turned 40 degrees about y is 0 away.
  const double h = 20 * M_PI / 180;
  // A quaternion holds the half angle, so h = 20 degrees stands for a turn of 40. Its length is 2
  // and the axis has length 3, and the next two checks show that both are normalised when stored.
  filter.SetReference(MQuaternion(2 * std::cos(h), 0, 2 * std::sin(h), 0), MPoint3D(0, 0, 3));
  EXPECT_NEAR(filter.GetReference().Norm(), 1.0, 1e-15);
  EXPECT_EQ(filter.GetAxis().z, 1.0);
  Expect(Judge(filter, stripemaker::Posed(MTransform3D::ElementaryRotation(2 * h, 1))), 153, false);
  // This pose is 85 degrees from the identity but 45 from the reference, so it passes only if the
  // reference is used.
  Expect(Judge(filter, stripemaker::Posed(MTransform3D::ElementaryRotation(2 * h + M_PI / 4, 1))),
         0, true);
  filter.Reset();
  EXPECT_EQ(filter.GetReference().w, 1.0);
  EXPECT_TRUE(std::isnan(filter.GetAxis().x));
  // Reset restored the identity as reference, so the pose rejected above is now 40 degrees away,
  // within 5 of the nominal 45, and passes.
  Expect(Judge(filter, stripemaker::Posed(MTransform3D::ElementaryRotation(2 * h, 1))), 0, true);
}

struct StatusCase {
  const char* name;
  DWORD status;
  // The position filter has its own code column because it rejects in two ways, with 157 or with
  // 0. The single status filter's code follows from its acceptance.
  DWORD positionCode;
  bool positionAccepted;
  bool singleAccepted;
};

class LocaliserStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(LocaliserStatus, JudgesThePoseStatus) {
  MFilterStripeLocaliserPosition position(157);
  // Just the one given status is rejected, compared as a whole value: 0x80212501 passes, and so
  // does 0x10212500, which shares the lower digits. Failures of other kinds are left to the
  // position filter.
  MFilterStripeSingleLocaliserStatus single(156, 0x80212500);
  const MScanStripe2D s = stripemaker::Posed(MTransform3D(), GetParam().status);
  Expect(Judge(position, s), GetParam().positionCode, GetParam().positionAccepted);
  Expect(Judge(single, s), GetParam().singleAccepted ? 0 : 156, GetParam().singleAccepted);
}

INSTANTIATE_TEST_SUITE_P(
    LineFilters, LocaliserStatus,
    testing::Values(StatusCase{"Valid", 0x00000000, 0, true, true},
                    StatusCase{"ValidWithWarning", 0x10212500, 0, true, true},
                    StatusCase{"PipelineFailure", 0xF0380000, 0, false, true},
                    StatusCase{"ArmEndStop", 0x80212500, 157, false, false},
                    StatusCase{"OtherArmFailure", 0x80212501, 157, false, true},
                    StatusCase{"NoData", StatusNoData, 157, false, true}),
    [](const testing::TestParamInfo<StatusCase>& info) { return std::string(info.param.name); });

}  // namespace linefilterstest
