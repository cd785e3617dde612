// MQuaternion: products, rotations to and from matrices and axis-angle forms, and the refused zero
// quaternion.
#include "framework/math/mquaternion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/mpoint_testfilers.h"

namespace {

// Expected values are given scalar part first. A tolerance of 0 asks for exact equality, though
// -0.0 still passes as 0.
void ExpectQ(const MQuaternion& q, double w, double x, double y, double z, double tol) {
  EXPECT_NEAR(q.w, w, tol);
  EXPECT_NEAR(q.x, x, tol);
  EXPECT_NEAR(q.y, y, tol);
  EXPECT_NEAR(q.z, z, tol);
}

// The scalar part is 5 - 12 - 21 - 32 = -60 and x is 6 + 10 + 24 - 28 = 12. The factors do not
// commute: swapped, they would give the vector part (20, 14, 32).
TEST(MQuaternion, HamiltonProduct) {
  ExpectQ(MQuaternion::Product(MQuaternion(1, 2, 3, 4), MQuaternion(5, 6, 7, 8)), -60, 12, 30,
          24, 0);
  MQuaternion q(1, 2, 3, 4);
  q.MultiplyByInverse(MQuaternion(1, 2, 3, 4));
  ExpectQ(q, 1, 0, 0, 0, 1e-15);
}

TEST(MQuaternion, SetFromRotationCases) {
  MQuaternion q;
  q.SetFromRotation(MTransform3D());
  EXPECT_EQ(q.w, 1.0);
  EXPECT_EQ(q.x, 0.0);
  // The vector part of the identity comes out as negative zeros. Comparing with 0.0 cannot see
  // that, hence signbit.
  EXPECT_TRUE(std::signbit(q.x) && std::signbit(q.y) && std::signbit(q.z));
  MTransform3D halfX;
  halfX(1, 1) = -1;
  halfX(2, 2) = -1;
  q.SetFromRotation(halfX);
  // For a half turn q and -q are equally valid and w = 0 cannot settle the sign. The negative one
  // is expected, in line with the negative zeros above.
  ExpectQ(q, 0, -1, 0, 0, 0);
  q.SetFromRotation(MTransform3D::RotationZ(M_PI / 2));
  // cos(pi/2) is 6e-17, whose square root shows in x and y.
  ExpectQ(q, std::sqrt(0.5), 0, 0, std::sqrt(0.5), 1e-8);
  EXPECT_GT(q.z, 0.0);
}

// The round trip is compared as matrices, because q and -q stand for the same rotation and a
// comparison of components would depend on the sign chosen.
TEST(MQuaternion, MatrixRoundTrip) {
  const double angles[][3] = {{0.1, -0.2, 0.3}, {2.9, 0.4, -2.2}, {-1.0, 1.4, 0.2}};
  for (const auto& a : angles) {
    MTransform3D r = MTransform3D::RotationXYZ(a[0], a[1], a[2]);
    MQuaternion q;
    q.SetFromRotation(r);
    EXPECT_NEAR(q.Norm(), 1.0, 1e-12);
    MTransform3D back(false);
    ASSERT_TRUE(q.ToTransform(back));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) EXPECT_NEAR(back(i, j), r(i, j), 1e-12);
    // Rotating a vector agrees with the matrix.
    MPoint3D v(0.3, -1.2, 2.0), w = v;
    q.Rotate(v);
    r.Rotate(w);
    EXPECT_NEAR(v.x, w.x, 1e-12);
    EXPECT_NEAR(v.y, w.y, 1e-12);
    EXPECT_NEAR(v.z, w.z, 1e-12);
  }
}

TEST(MQuaternion, ToTransformNormalisesAndRefusesZero) {
  MTransform3D t = MTransform3D::Translation(1, 2, 3);
  // The length 2 is divided out, giving the identity. All 16 elements are checked because
  // ToTransform must also clear the translation (1, 2, 3).
  ASSERT_TRUE(MQuaternion(2, 0, 0, 0).ToTransform(t));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(t.GetData()[i], MTransform3D().GetData()[i]);
  MTransform3D keep = MTransform3D::RotationZ(0.5);
  // A zero quaternion has no direction to normalise; the call returns false and leaves the target
  // as it was.
  EXPECT_FALSE(MQuaternion(0, 0, 0, 0).ToTransform(keep));
  EXPECT_DOUBLE_EQ(keep(0, 0), std::cos(0.5));
  MTransform3D pose = MTransform3D::Translation(7, 8, 9);
  // ApplyTo, unlike ToTransform, keeps the translation already in the pose. The half angle 0.25
  // gives a rotation by 0.5.
  ASSERT_TRUE(MQuaternion(std::cos(0.25), 0, 0, std::sin(0.25)).ApplyTo(pose));
  EXPECT_NEAR(pose(1, 0), std::sin(0.5), 1e-15);
  EXPECT_EQ(pose(2, 3), 9.0);
}

TEST(MQuaternion, AxisAngle) {
  MPoint3D axis;
  double angle = 0;
  MQuaternion(std::cos(0.5), std::sin(0.5), 0, 0).ToAxisAngle(axis, angle);
  EXPECT_NEAR(angle, 1.0, 1e-15);
  EXPECT_NEAR(axis.x, 1.0, 1e-15);
  // The angle must come from the sine, the length of the vector part: acos(1) would give 0. The
  // tolerance is tight enough to tell formulas apart, since 2 atan(3e-6) is already 2.7e-17
  // smaller.
  MQuaternion(1, 3e-6, 0, 0).ToAxisAngle(axis, angle);
  EXPECT_NEAR(angle, 2 * std::asin(3e-6), 1e-20);
  // The identity has no defined axis; a finite unit axis with angle 0 is reported.
  MQuaternion(1, 0, 0, 0).ToAxisAngle(axis, angle);
  EXPECT_EQ(angle, 0.0);
  EXPECT_TRUE(std::isfinite(axis.x) && std::isfinite(axis.y) && std::isfinite(axis.z));
  EXPECT_DOUBLE_EQ(axis.Norm(), 1.0);
}

// Quaternions hold half the angle, so pi/4 here is a quarter turn. It takes x to +y, which fixes
// the direction of positive rotation.
TEST(MQuaternion, RotateQuarterTurn) {
  MPoint3D v(1, 0, 0);
  MQuaternion(std::cos(M_PI / 4), 0, 0, std::sin(M_PI / 4)).Rotate(v);
  EXPECT_NEAR(v.x, 0, 1e-15);
  EXPECT_NEAR(v.y, 1, 1e-15);
}

TEST(MQuaternion, RotationDerivativeMatchesFiniteDifference) {
  const MQuaternion q(0.8, 0.1, -0.5, 0.3), dq(0.2, -0.4, 0.1, 0.6);
  MAffineTransform3D d;
  d(3, 3) = 7;  // the last row is not touched
  q.RotationDerivative(d, dq);
  // The formula differentiates the quaternion-to-matrix map at fixed norm: compare with the
  // unnormalised map 2q q^T form evaluated at q / |q|.
  auto matrix = [](const MQuaternion& p, int i, int j) {
    const double w = p.w, x = p.x, y = p.y, z = p.z;
    const double m[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (w * y + x * z)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    return m[i][j];
  };
  const double n = q.Norm(), h = 1e-7;
  // q has norm sqrt(0.99), not 1. Both q and dq are divided by that same norm, which is what
  // holding the norm fixed means.
  const MQuaternion u = q * (1 / n), du = dq * (1 / n);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The matrix entries are quadratic in the components, so a central difference has no
      // truncation error. What remains is rounding, about 1e-16 / 1e-7 = 1e-9, well below the
      // tolerance.
      const double fd = (matrix(u + du * h, i, j) - matrix(u - du * h, i, j)) / (2 * h);
      EXPECT_NEAR(d(i, j), fd, 1e-7) << i << j;
    }
    EXPECT_EQ(d(i, 3), 0.0);
  }
  EXPECT_EQ(d(3, 3), 7.0);
}

TEST(MQuaternion, DifferencesAndTaylor) {
  MQuaternion first, second;
  // The samples 0, 1, 4 are t^2 at t = 0, 1, 2 in the order previous, middle, next. At the middle
  // (4 - 0) / 2 = 2 and 0 - 2 + 4 = 2.
  MQuaternion::CentralDifferences(MQuaternion(0, 0, 0, 0), MQuaternion(1, 0, 0, 0),
                                  MQuaternion(4, 0, 0, 0), 1, first, second);
  ExpectQ(first, 2, 0, 0, 0, 0);
  ExpectQ(second, 2, 0, 0, 0, 0);
  // Samples of f(t) = 1 + 2t + 3t^2 at t = 0, 2h and -h: f' = 2, f'' = 6.
  const double h = 0.1;
  auto f = [](double t) { return MQuaternion(1 + 2 * t + 3 * t * t, t, 0, 0); };
  // The offsets 2 and -1 are in units of h and may be uneven. For w, 0.52 = 0.2 f' + 0.02 f'' and
  // -0.17 = -0.1 f' + 0.005 f'' give f' = 2 and f'' = 6.
  MQuaternion::Differences(f(0), f(2 * h), 2, f(-h), -1, h, first, second);
  ExpectQ(first, 2, 1, 0, 0, 1e-12);
  ExpectQ(second, 6, 0, 0, 0, 1e-10);
  MQuaternion t;
  // The expansion f + h f' + h^2 f'' / 2 is exact for a quadratic: 1 + 0.2 + 0.03 = 1.23 = f(0.1).
  t.SetTaylor2(f(0), first, second, h);
  ExpectQ(t, f(h).w, f(h).x, 0, 0, 1e-12);
}

TEST(MQuaternion, AlignWithAndPersistence) {
  MQuaternion q(0, 1, 0, 0);
  // AlignWith picks whichever of q and -q lies nearer the reference. These two are perpendicular,
  // and the tie leaves q alone; the next reference has dot product -1 and flips it.
  q.AlignWith(MQuaternion(1, 0, 0, 0));
  ExpectQ(q, 0, 1, 0, 0, 0);
  q.AlignWith(MQuaternion(0, -1, 0, 0));
  ExpectQ(q, 0, -1, 0, 0, 0);
  q.Print();

  TestBinaryFiler f;
  MFiler w(nullptr, &f);
  ASSERT_TRUE(MQuaternion(1, 2, 3, 4).WriteBinary(w));
  // One version byte and four doubles.
  EXPECT_EQ(f.Bytes().size(), 33u);
  MFiler r(&f, nullptr);
  ASSERT_TRUE(q.ReadBinary(r));
  ExpectQ(q, 1, 2, 3, 4, 0);
  TestTaggedFiler g;
  MFilerTagged tw = TaggedWriter(g);
  ASSERT_TRUE(MQuaternion(1, 2, 3, 4).Write(tw, _T("Q")));
  // In the tagged form K holds z and R holds the scalar part w.
  EXPECT_EQ(g.Values()[_T("Q/K")], 4.0);
  EXPECT_EQ(g.Values()[_T("Q/R")], 1.0);
}

}  // namespace
