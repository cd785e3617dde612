// Purpose: the plate qualification's stripes lie on the scene's plate where the scanner stood
// at each point's delay, carry the mount's pose and velocity, and take noise and outliers as
// asked.
#include <gtest/gtest.h>

#include <cmath>

#include "simulators/scene/scene_plate_data.h"

namespace scene {
namespace {

// The arm-frame point of a stripe point seen from the scanner at time t of the step.
Vec3 ArmPoint(const PlateScene& plate, int step, double t, const MScanPoint2D& p) {
  return plate.ScannerPose(step, t).Apply({p.GetCoordinate().x, 0, p.GetCoordinate().z});
}

TEST(ScenePlateData, TheLinesHoldTheStepsStripes) {
  const PlateScene plate(180);
  MPlateQualificationData data;
  FillPlateData(plate, PlateStripeOptions(), data);
  EXPECT_EQ(data.GetPlateWidth(), 180);
  ASSERT_EQ(data.GetLineCount(), 9);
  for (int step = 0; step < 9; ++step) {
    SCOPED_TRACE(step);
    ASSERT_EQ(data.GetStripeCount(step), step == 8 ? 20 : 10);
    for (int k = 0; k < data.GetStripeCount(step); ++k) {
      const MScanStripe2D* s = data.GetStripeAt(step, k);
      EXPECT_GE(s->GetSize(), 120);
      const MPositionInfo& pose = s->GetPositionInfo();
      EXPECT_EQ(pose.GetMachineLocationStatus(), StatusValid);
      const double t = plate.StripeTimes(step)[k];
      const Rigid mount = plate.MountPose(step, t);
      for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(pose.GetMachineLocation()(r, 3), mount.translation[r]);
        EXPECT_EQ(pose.GetVelocity().x, plate.Velocity(step, t)[0]);
      }
      // The attitude is the pose's rotation.
      MTransform3D turned;
      ASSERT_TRUE(pose.GetOrientation().ToTransform(turned));
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(turned(r, c), mount.rotation[r][c], 1e-15);
      }
    }
  }
}

TEST(ScenePlateData, EachPointLiesOnThePlateAtItsDelay) {
  const PlateScene plate;
  PlateStripeOptions options;
  options.delay = 0.004;
  options.slope = 0.002;
  std::mt19937 random(3);
  for (int step : {0, 2, 5, 8}) {
    SCOPED_TRACE(step);
    const double t = plate.StripeTimes(step)[3];
    const MScanStripe2D s = PlateStripe(plate, step, t, options, random);
    double offAtPoseTime = 0;
    for (int i = 0; i < s.GetSize(); ++i) {
      const double v = s[i].GetRelativeCaptureTime();
      ASSERT_GE(v, 0);
      ASSERT_LE(v, 1);
      const double delay = options.delay + options.slope * v;
      EXPECT_NEAR(plate.plate().SurfaceDistance(ArmPoint(plate, step, t + delay, s[i])), 0,
                  1e-9);
      EXPECT_EQ(s[i].GetCoordinate().y, 0);
      offAtPoseTime = std::max(
          offAtPoseTime, std::fabs(plate.plate().SurfaceDistance(ArmPoint(plate, step, t, s[i]))));
    }
    // Seen from the pose's own time the moving steps' points miss the plate by speed x delay
    // along the normal: 100 mm/s x 6 ms at most in the velocity step, 30 x 6 x cos 45 in
    // orientation 2, nothing for a still side or a pass along the plate.
    const double expected[] = {0, 0, 0, 0, 0, 30 * 0.006 * std::cos(M_PI / 4), 0, 0, 0.6};
    EXPECT_NEAR(offAtPoseTime, expected[step], 1e-6);
  }
}

TEST(ScenePlateData, OnlyTheStepsFaceIsTaken) {
  // Tilted sideways over a narrow plate, the fan reaches past the top's edge onto a side face.
  const PlateScene plate(150);
  PlateStripeOptions options;
  std::mt19937 random(5);
  const Vec3 c = plate.plate().point(), n = plate.plate().normal();
  for (int step : {6, 7}) {
    const double t = plate.StripeTimes(step)[9];
    const MScanStripe2D s = PlateStripe(plate, step, t, options, random);
    ASSERT_GT(s.GetSize(), 0);
    for (int i = 0; i < s.GetSize(); ++i) {
      const Vec3 q = ArmPoint(plate, step, t + options.delay +
                                               options.slope * s[i].GetRelativeCaptureTime(), s[i]);
      EXPECT_NEAR(n[0] * (q[0] - c[0]) + n[1] * (q[1] - c[1]) + n[2] * (q[2] - c[2]), 0, 1e-9);
    }
  }
}

TEST(ScenePlateData, NoiseAndOutliersAsAsked) {
  const PlateScene plate;
  PlateStripeOptions options;
  options.noise = 0.05;
  options.outliers = 0.1;
  options.outlierDistance = 5;
  std::mt19937 random(11);
  const double t = plate.StripeTimes(2)[4];
  const MScanStripe2D s = PlateStripe(plate, 2, t, options, random);
  int outliers = 0, inliers = 0;
  double squares = 0;
  for (int i = 0; i < s.GetSize(); ++i) {
    const double d = plate.plate().SurfaceDistance(
        ArmPoint(plate, 2, t + options.delay + options.slope * s[i].GetRelativeCaptureTime(), s[i]));
    // The plane pass looks straight down: a depth error is a distance along the normal.
    if (std::fabs(d) > 1) {
      ++outliers;
      EXPECT_GE(std::fabs(d), 4.5);
      EXPECT_LE(std::fabs(d), 10.5);
    } else {
      ++inliers;
      squares += d * d;
    }
  }
  EXPECT_NEAR(static_cast<double>(outliers) / s.GetSize(), 0.1, 0.04);
  EXPECT_NEAR(std::sqrt(squares / inliers), 0.05, 0.01);
}

}  // namespace
}  // namespace scene
