// The velocity compensator carries the stripe's pose to the instant of each point.
#include <gtest/gtest.h>

#include <cmath>

#include "api/QuorinApi/mcompensatorvelocity.h"

namespace {

class CompensatorVelocity : public testing::Test {
 protected:
  void SetUp() override {
    MTransform3D location;
    location.SetRotationXYZ(0.0, 0.0, 0.0);
    location.SetTranslation(100.0, 200.0, 300.0);
    MPositionInfo info;
    info.SetMachineLocation(location, 0);
    // Rotation about z at omega rad/s: dq = q (0, 0, 0, omega / 2) for q = 1.
    info.SetDerivatives(MPoint3D(10.0, -20.0, 5.0), MPoint3D(2.0, 0.0, -4.0),
                        MQuaternion(1.0, 0.0, 0.0, 0.0), MQuaternion(0.0, 0.0, 0.0, kOmega / 2),
                        MQuaternion(0.0, 0.0, 0.0, 0.0), 0);
    ASSERT_TRUE(stripe.SetPositionInfo(MPositionInfoScanning(info)));
    parameters.Formula = 4;
    parameters.Delay = 0.01;
    parameters.Slope = 1.0;
  }
  // A point captured t seconds after the stripe's pose.
  static MScanPoint2D At(double t) {
    MScanPoint2D p;
    p.SetRelativeCaptureTime(t);
    return p;
  }

  static constexpr double kOmega = 3.0;
  MScanStripe2D stripe;
  MParametersCompensatorVelocity parameters;
  MCompensatorVelocity compensator;
};

TEST_F(CompensatorVelocity, WithoutParametersThePoseIsTheMachineLocation) {
  const MTransform3D& pose = compensator.Compensate(stripe, At(0.5));
  EXPECT_EQ(pose.GetTranslation().x, 100.0);
  EXPECT_EQ(pose.GetTranslation().z, 300.0);
  EXPECT_EQ(pose(0, 0), 1.0);
}

TEST_F(CompensatorVelocity, TranslationFollowsVelocityAndAcceleration) {
  compensator.SetParameters(&parameters);
  const double t = 0.02 + 0.01;  // capture time times Slope plus Delay
  const MTransform3D& pose = compensator.Compensate(stripe, At(0.02));
  EXPECT_NEAR(pose.GetTranslation().x, 100.0 + 10.0 * t + 0.5 * 2.0 * t * t, 1e-12);
  EXPECT_NEAR(pose.GetTranslation().y, 200.0 - 20.0 * t, 1e-12);
  EXPECT_NEAR(pose.GetTranslation().z, 300.0 + 5.0 * t - 0.5 * 4.0 * t * t, 1e-12);
  EXPECT_EQ(pose(0, 0), 1.0) << "not oriented: the rotation stays";
  const MTransform3D& rate = compensator.GetDerivative();
  EXPECT_NEAR(rate(0, 3), 10.0 + 2.0 * t, 1e-12);
  EXPECT_NEAR(rate(2, 3), 5.0 - 4.0 * t, 1e-12);
  EXPECT_EQ(rate(0, 1), 0.0);
}

TEST_F(CompensatorVelocity, OrientedStripeRotatesAndItsRateMatchesTheMotion) {
  stripe.SetOriented(true);
  compensator.SetParameters(&parameters);
  const double t = 0.1 + 0.01;
  const MTransform3D pose = compensator.Compensate(stripe, At(0.1));
  const MTransform3D rate = compensator.GetDerivative();
  // q(t) = (1, 0, 0, omega t / 2), normalised: a rotation by 2 atan(omega t / 2) about z.
  const double angle = 2.0 * std::atan(kOmega * t / 2.0);
  EXPECT_NEAR(pose(0, 0), std::cos(angle), 1e-12);
  EXPECT_NEAR(pose(1, 0), std::sin(angle), 1e-12);
  EXPECT_NEAR(pose(2, 2), 1.0, 1e-12);

  // The rate is the derivative of the pose with respect to the point's time.
  const double h = 1e-7;
  const MTransform3D later = compensator.Compensate(stripe, At(0.1 + h));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_NEAR(rate(r, c), (later(r, c) - pose(r, c)) / h, 1e-5) << r << ", " << c;
    }
  }
}

}  // namespace
