// The pivot and sphere fits recover the tip offset of poses made about a known pivot or on a
// known sphere; too few poses, poses that never turn the probe and exact data are judged right.
#include <gtest/gtest.h>

#include <cmath>

#include "localisers/CoQuorinZeq/mprobetipfitter.h"
#include "localisers/CoQuorinZeq/tests/zeqposes.h"

using zeq_test::Vec;

namespace {

// Checks the fits on synthetic poses whose tip and centre are known beforehand. Each fitter test
// appends its poses, runs a fit and reads the status along with the figures. Exact poses must
// return the known point to 1e-9 and noisy ones to a bound taken from the noise, while sets that
// determine no tip must end in the matching status. The last test checks the statistics helper on
// its own.
const Vec kFitTip{1.5, -2.25, 118.0};
const Vec kFitPivot{412.0, -87.5, 233.0};

void Fill(MProbeTipFitter& fitter, const std::vector<MTransform3D>& poses) {
  for (const MTransform3D& pose : poses) fitter.AddPose(pose);
}

TEST(ProbeTipFitter, PivotFitRecoversTheTipOfExactPoses) {
  // Six is the smallest count accepted. Each pose gives three equations, so even that case has 18
  // for the six unknowns of tip and pivot.
  for (int n : {6, 45, 90}) {
    MProbeTipFitter fitter;
    Fill(fitter, zeq_test::PivotPoses(kFitTip, kFitPivot, n));
    fitter.FitPivot();
    ASSERT_EQ(fitter.status, 0) << n;
    EXPECT_NEAR(fitter.tipOffset[0], kFitTip.x, 1e-9);
    EXPECT_NEAR(fitter.tipOffset[1], kFitTip.y, 1e-9);
    EXPECT_NEAR(fitter.tipOffset[2], kFitTip.z, 1e-9);
    EXPECT_NEAR(fitter.pivot[0], kFitPivot.x, 1e-9);
    EXPECT_NEAR(fitter.pivot[1], kFitPivot.y, 1e-9);
    EXPECT_NEAR(fitter.pivot[2], kFitPivot.z, 1e-9);
    EXPECT_LT(fitter.errorMean, 1e-9);
    EXPECT_FALSE(std::isnan(fitter.errorStdDev));
    EXPECT_LT(fitter.errorStdDev, 1e-9);
    EXPECT_GT(fitter.conditionNumber, 1.0);
    EXPECT_LT(fitter.conditionNumber, MProbeTipFitter::kMaxConditionNumber);
  }
}

TEST(ProbeTipFitter, PivotFitOfNoisyPosesStaysWithinTheNoise) {
  constexpr double kNoise = 0.01;  // mm per axis
  MProbeTipFitter fitter;
  Fill(fitter, zeq_test::PivotPoses(kFitTip, kFitPivot, 90, kNoise));
  fitter.FitPivot();
  ASSERT_EQ(fitter.status, 0);
  // The bound is twice the noise of one axis.
  EXPECT_NEAR(fitter.tipOffset[0], kFitTip.x, 0.02);
  EXPECT_NEAR(fitter.tipOffset[1], kFitTip.y, 0.02);
  EXPECT_NEAR(fitter.tipOffset[2], kFitTip.z, 0.02);
  // The residuals' spread is about the noise; their mean about nothing.
  EXPECT_GT(fitter.errorStdDev, 0.5 * kNoise);
  EXPECT_LT(fitter.errorStdDev, 1.5 * kNoise);
  // The pivot is a free constant on each axis, so a least-squares solution leaves residuals that
  // sum to zero there. The signed mean therefore stays tiny although the poses are noisy.
  EXPECT_LT(fitter.errorMean, 1e-9);
}

TEST(ProbeTipFitter, FewerThanSixPosesAreBadData) {
  MProbeTipFitter fitter;
  // Five poses would give 15 equations for six unknowns, so the refusal comes from kMinPoses and
  // not from a lack of equations.
  Fill(fitter, zeq_test::PivotPoses(kFitTip, kFitPivot, 5));
  fitter.FitPivot();
  EXPECT_EQ(fitter.status, MProbeTipFitter::kBadData);
  EXPECT_EQ(fitter.tipOffset[2], 0.0);
  fitter.FitSphere();
  EXPECT_EQ(fitter.status, MProbeTipFitter::kBadData) << "the sphere fit keeps its pivot fit's status";
  // The sixth pose comes from another generated set, but one with the same tip and pivot, so the
  // six still agree on one solution.
  fitter.AddPose(zeq_test::PivotPoses(kFitTip, kFitPivot, 6)[5]);
  EXPECT_EQ(fitter.status, MProbeTipFitter::kNotSolved) << "a new pose resets";
  fitter.FitPivot();
  EXPECT_EQ(fitter.status, 0);
}

TEST(ProbeTipFitter, PosesThatNeverTurnTheProbeHaveNoTip) {
  MProbeTipFitter fitter;
  // With a single rotation R, moving the tip by d and the pivot by R d satisfies the equations
  // equally well. The system is singular however much the translations vary, and the condition
  // figure exceeds its limit.
  const MTransform3D same = zeq_test::Rotation(20.0, 30.0, 10.0);
  for (int i = 0; i < 20; ++i) {
    MTransform3D pose = same;
    pose.SetTranslation(100.0 + i, 50.0 - 2.0 * i, 10.0 + 0.5 * i);
    fitter.AddPose(pose);
  }
  fitter.FitPivot();
  EXPECT_EQ(fitter.status, MProbeTipFitter::kBadCondition);
  EXPECT_GT(fitter.conditionNumber, MProbeTipFitter::kMaxConditionNumber);
}

TEST(ProbeTipFitter, SphereFitRecoversTipAndCentre) {
  const Vec tip{0.5, 1.0, 95.0};
  const Vec centre{-20.0, 310.0, 75.0};
  // The distance between the centres of two touching balls, 25.4 and 6 across: 15.7.
  const double radius = (25.4 + 6.0) / 2.0;
  MProbeTipFitter fitter;
  Fill(fitter, zeq_test::SpherePoses(tip, centre, radius, 45));
  fitter.sphereRadius = radius;
  fitter.iterations = 10;
  fitter.FitSphere();
  ASSERT_EQ(fitter.status, 0);
  EXPECT_NEAR(fitter.tipOffset[0], tip.x, 1e-9);
  EXPECT_NEAR(fitter.tipOffset[1], tip.y, 1e-9);
  EXPECT_NEAR(fitter.tipOffset[2], tip.z, 1e-9);
  EXPECT_NEAR(fitter.pivot[0], centre.x, 1e-9);
  EXPECT_NEAR(fitter.pivot[1], centre.y, 1e-9);
  EXPECT_NEAR(fitter.pivot[2], centre.z, 1e-9);
  // A pose may lie inside or outside the sphere, so this mean can be negative and its size is what
  // counts.
  EXPECT_LT(std::fabs(fitter.errorMean), 1e-9);
  EXPECT_LT(fitter.errorStdDev, 1e-9);
}

TEST(ProbeTipFitter, SphereFitWithoutStepsKeepsThePivotFigures) {
  MProbeTipFitter pivot, sphere;
  const auto poses = zeq_test::SpherePoses(kFitTip, kFitPivot, 15.0, 30);
  Fill(pivot, poses);
  Fill(sphere, poses);
  pivot.FitPivot();
  sphere.sphereRadius = 15.0;
  // No Gauss-Newton step is taken, so the starting pivot fit is the result. Both fitters compute
  // it from the same poses, which is why exact equality is expected.
  sphere.iterations = 0;
  sphere.FitSphere();
  ASSERT_EQ(sphere.status, pivot.status);
  EXPECT_EQ(sphere.tipOffset[2], pivot.tipOffset[2]);
  EXPECT_EQ(sphere.errorStdDev, pivot.errorStdDev);
}

TEST(ProbeTipFitter, StandardDeviationOfEqualValuesIsZero) {
  // 0.1 has no exact binary form: the one-pass sum of squares cancels to a tiny negative.
  const double values[] = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
  double mean = -1.0, deviation = -1.0;
  MeanAndStdDev(values, 7, mean, deviation);
  EXPECT_DOUBLE_EQ(mean, 0.1);
  EXPECT_FALSE(std::isnan(deviation));
  EXPECT_GE(deviation, 0.0);
  EXPECT_LT(deviation, 1e-15);
  // The deviations from the mean 2 are -1 and 1. Their squares sum to 2, which divided by n - 1 =
  // 1 gives a root of 1.414.
  const double two[] = {1.0, 3.0};
  MeanAndStdDev(two, 2, mean, deviation);
  EXPECT_EQ(mean, 2.0);
  EXPECT_DOUBLE_EQ(deviation, std::sqrt(2.0));
  // Only the first value is read, and n - 1 would be zero here, so the deviation has to be set
  // without the division.
  MeanAndStdDev(two, 1, mean, deviation);
  EXPECT_EQ(mean, 1.0);
  EXPECT_EQ(deviation, 0.0);
}

}  // namespace
