// Forward kinematics against hand-computed poses (translations, single joint turns, scale), the
// point and frame methods against each other, and both against the arm simulator's own model
// on a calibration with every term non-zero, for the 6-axis and 7-axis models.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "localisers/QuorinArvoServer/arm/arvo_kinematics.h"
#include "simulators/arvo/sim_pose.h"

namespace arvo {
namespace {

void ExpectNear(const cArvo_Vector& v, double x, double y, double z, double eps = 1e-9) {
  EXPECT_NEAR(v.x, x, eps);
  EXPECT_NEAR(v.y, y, eps);
  EXPECT_NEAR(v.z, z, eps);
}

// The parameter picks the model, true for seven axes. Blocks and angles start at zero, so a test
// sets only the terms it is about.
class Kinematics : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    model.model7 = GetParam();
    // The model keeps a pointer to this array, so values that a test writes into blocks later are
    // seen without assigning it again.
    model.blocks = blocks;
  }
  double blocks[kMaxAxes][40] = {};
  double angles[kMaxAxes] = {};
  cArvo_KinematicModel model;
};

TEST_P(Kinematics, TranslationsOnlyAddUp) {
  for (int j = 0; j < model.Axes(); ++j) {
    blocks[j][1] = 10.0 * (j + 1);  // along z before the joint
    blocks[j][10] = 1.0;            // along z after it
  }
  cArvo_Pose pose;
  const cArvo_Vector probe{5, 6, 7};
  PointMethod(model, angles, probe, &pose);
  // The steps before the joints add up to 10 + 20 + ... + 70 = 280 for seven axes and 210 for six,
  // and those after them give 1 per axis: 287 or 216.
  double z = model.model7 ? 280.0 + 7 : 210.0 + 6;
  ExpectNear(pose.origin, 0, 0, z);
  ExpectNear(pose.u1, 1, 0, 0);
  // The models differ in the directions of u2 and u3 at rest, but the tip follows one rule in
  // both: origin + 5 u1 - 6 u2 - 7 u3. For seven axes that is (5, -6, 7) from the origin, for six
  // (5, -7, -6).
  if (model.model7) {
    ExpectNear(pose.u2, 0, 1, 0);
    ExpectNear(pose.u3, 0, 0, -1);
    ExpectNear(pose.tip, 5, -6, z + 7);
  } else {
    ExpectNear(pose.u2, 0, 0, 1);
    ExpectNear(pose.u3, 0, 1, 0);
    ExpectNear(pose.tip, 5, -7, z - 6);
  }
}

TEST_P(Kinematics, ZeroOffsetOfNinetyTurnsItsJointAQuarter) {
  // Blocks are stored from the probe towards the base, the reverse of the angles: block 0 goes
  // with angles[Axes() - 1].
  blocks[0][6] = 90;  // the last joint, next to the probe
  cArvo_Pose pose;
  PointMethod(model, angles, {100, 0, 0}, &pose);
  ExpectNear(pose.origin, 0, 0, 0);
  ExpectNear(pose.u1, 0, -1, 0);  // x turned by minus 90 degrees about z
  ExpectNear(pose.tip, 0, -100, 0);
  // The same quarter turn from the joint angle itself.
  blocks[0][6] = 0;
  // The offset was cleared first because it and the joint angle turn the same way; together they
  // would make a half turn.
  angles[model.Axes() - 1] = 90;
  PointMethod(model, angles, {100, 0, 0}, &pose);
  ExpectNear(pose.tip, 0, -100, 0);
}

TEST_P(Kinematics, DilationScalesEveryCoordinate) {
  for (int j = 0; j < model.Axes(); ++j) blocks[j][1] = 100;
  model.coeffDil = 0.0001;
  model.temperature2 = 30;
  cArvo_Pose pose;
  PointMethod(model, angles, {0, 0, 0}, &pose);
  // The factor is 1 - 0.0001 * (30 - 20) = 0.999, so 600 becomes 599.4 for six axes and 700
  // becomes 699.3 for seven. A reading above 20 shrinks the lengths.
  ExpectNear(pose.origin, 0, 0, 100.0 * model.Axes() * 0.999);
  ExpectNear(pose.tip, pose.origin.x, pose.origin.y, pose.origin.z);
  // Only positions are scaled; the directions must stay unit vectors.
  ExpectNear(pose.u1, 1, 0, 0);
}

TEST_P(Kinematics, PointAndFrameMethodsAgree) {
  // The fixed seed gives the same calibration on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::uniform_real_distribution<double> small(-0.01, 0.01), length(-300, 300), turn(-180, 180);
  for (int j = 0; j < model.Axes(); ++j) {
    blocks[j][0] = length(random);
    blocks[j][1] = length(random);
    blocks[j][10] = length(random);
    blocks[j][2] = turn(random);
    blocks[j][4] = turn(random);
    blocks[j][6] = turn(random);
    // In this range each index divisible by four gets a full-range turn and the others small
    // values. The terms not set in this loop stay zero.
    for (int m = 13; m <= 36; ++m) blocks[j][m] = m % 4 == 0 ? turn(random) : small(random);
    for (int m = 37; m <= 39; ++m) blocks[j][m] = small(random);
  }
  for (int a = 0; a < model.Axes(); ++a) angles[a] = turn(random);
  model.temperature1 = 24;
  model.temperature2 = 23;
  model.coeffDil = 0.00001;
  const cArvo_Vector probe{12, -30, 150};
  cArvo_Pose points, frame;
  PointMethod(model, angles, probe, &points);
  FrameMethod(model, angles, probe, false, &frame);
  // Both calls write into the same pose, so the call with the probe must leave an origin and
  // directions that still match the point method, besides giving the tip.
  FrameMethod(model, angles, probe, true, &frame);
  // Positions add up lengths of hundreds over several joints, so they get 1e-6; directions are of
  // unit size and keep 1e-9.
  double eps = 1e-9 * 1000;
  ExpectNear(frame.origin, points.origin.x, points.origin.y, points.origin.z, eps);
  ExpectNear(frame.tip, points.tip.x, points.tip.y, points.tip.z, eps);
  ExpectNear(frame.u1, points.u1.x, points.u1.y, points.u1.z, 1e-9);
  ExpectNear(frame.u2, points.u2.x, points.u2.y, points.u2.z, 1e-9);
  ExpectNear(frame.u3, points.u3.x, points.u3.y, points.u3.z, 1e-9);
}

// The label matters because a failure is reported at these lines, not at the caller's.
void ExpectAt(const cArvo_Vector& v, const arvosim::Vec3& expected, double eps, const char* what) {
  EXPECT_NEAR(v.x, expected[0], eps) << what;
  EXPECT_NEAR(v.y, expected[1], eps) << what;
  EXPECT_NEAR(v.z, expected[2], eps) << what;
}

// Every one of the 40 values of every block is non-zero, the temperatures, their offsets and
// the dilation too; the simulator composes each joint's transform from the same values in its
// own way. Positions agree to 1e-6 mm, directions to 1e-9.
TEST_P(Kinematics, PosesAreTheSimulatorsOwnOnACalibrationWithEveryTerm) {
  arvosim::ArmDescription arm;
  arm.axes = model.Axes();
  arm.blocks.assign(arm.axes, {});
  std::mt19937 random(11);
  std::uniform_real_distribution<double> sign(-1, 1);
  // Draws a value of either sign whose size lies between low and high, so it cannot be zero: with
  // limits 50 and 400, r = -0.5 gives -(50 + 350 * 0.5) = -225.
  auto in = [&](double low, double high) {
    const double r = sign(random);
    return (r < 0 ? -1 : 1) * (low + (high - low) * std::abs(r));
  };
  for (int j = 0; j < arm.axes; ++j) {
    std::array<double, 40>& b = arm.blocks[j];
    // The order counts: each term first gets a small value, then the loops below overwrite those
    // that are lengths or angles. The copy into blocks comes last so that both sides hold the same
    // numbers.
    for (int m = 0; m < 40; ++m) b[m] = in(0.001, 0.02);  // amplitudes, factors, coefficients
    for (int m : {0, 1, 10}) b[m] = in(50, 400);            // lengths
    for (int m : {2, 4, 6}) b[m] = in(5, 170);               // fixed turns, zero offset
    for (int m : {5, 8, 12, 17, 18, 19, 20, 25, 26, 27, 28, 33, 34, 35, 36}) b[m] = in(1, 359);
    for (int m = 0; m < 40; ++m) blocks[j][m] = b[m];
  }
  arm.temperatureOffset1 = model.offset1 = 0.4;
  arm.temperatureOffset2 = model.offset2 = -0.3;
  arm.coeffDil = model.coeffDil = 1.2e-5;
  model.temperature1 = 23.5;
  model.temperature2 = 26.0;
  const cArvo_Vector probe{12, -7, 135};
  const arvosim::Vec3 simProbe{12, -7, 135};
  for (int pose = 0; pose < 5; ++pose) {
    SCOPED_TRACE(pose);
    arvosim::JointAngles simAngles{};
    // One draw sets both sides, so the simulator and the library work on identical angles.
    for (int a = 0; a < arm.axes; ++a) simAngles[a] = angles[a] = in(1, 175);
    const arvosim::SimPose frame =
        arvosim::PoseOf(arm, simAngles, model.temperature1, model.temperature2, simProbe);
    // The simulator has a separate reference for each method. On a full calibration each method is
    // held to its own, and the two are not required to equal each other.
    const arvosim::SimPose points =
        arvosim::PointPoseOf(arm, simAngles, model.temperature1, model.temperature2, simProbe);
    cArvo_Pose byPoints, byFrame, byProbeFrame;
    PointMethod(model, angles, probe, &byPoints);
    FrameMethod(model, angles, probe, false, &byFrame);
    // From the call with the probe only the tip is compared; the origin and directions are taken
    // from the call without it.
    FrameMethod(model, angles, probe, true, &byProbeFrame);
    ExpectAt(byPoints.origin, points.origin, 1e-6, "point method: origin");
    ExpectAt(byPoints.tip, points.tip, 1e-6, "point method: tip");
    ExpectAt(byPoints.u1, points.u1, 1e-9, "point method: u1");
    ExpectAt(byPoints.u2, points.u2, 1e-9, "point method: u2");
    ExpectAt(byPoints.u3, points.u3, 1e-9, "point method: u3");
    ExpectAt(byFrame.origin, frame.origin, 1e-6, "frame method: origin");
    ExpectAt(byFrame.u1, frame.u1, 1e-9, "frame method: u1");
    ExpectAt(byFrame.u2, frame.u2, 1e-9, "frame method: u2");
    ExpectAt(byFrame.u3, frame.u3, 1e-9, "frame method: u3");
    ExpectAt(byProbeFrame.tip, frame.tip, 1e-6, "frame method: tip");
  }
}

// The generator names the instances, so a failure says which model it was instead of giving an
// index.
INSTANTIATE_TEST_SUITE_P(Models, Kinematics, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SevenAxes" : "SixAxes"; });

}  // namespace
}  // namespace arvo
