// The rotation constructions: about a line, between directions, onto planes, half-planes and lines.
#include "framework/math/mrotation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void ExpectPoint(const MPoint3D& p, double x, double y, double z, double tol = 1e-12) {
  EXPECT_NEAR(p.x, x, tol);
  EXPECT_NEAR(p.y, y, tol);
  EXPECT_NEAR(p.z, z, tol);
}

MPoint3D Apply(const MTransform3D& t, MPoint3D p) {
  t.Transform(p);
  return p;
}

TEST(RotationAboutLine, QuarterTurnAboutOffsetAxis) {
  const MTransform3D t = RotationAboutLine(M_PI / 2, MPoint3D(1, 0, 0), MPoint3D(0, 0, 1));
  ExpectPoint(Apply(t, MPoint3D(2, 0, 0)), 1, 1, 0);
  ExpectPoint(Apply(t, MPoint3D(1, 0, 5)), 1, 0, 5);
  EXPECT_TRUE(t.IsRigid(1e-12));
  // Agrees with the elementary rotation for a coordinate axis through the origin.
  const MTransform3D x = RotationAboutCoordinateAxis(0.7, MPoint3D(), 0);
  const MTransform3D e = MTransform3D::ElementaryRotation(0.7, 0);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(x.GetData()[i], e.GetData()[i], 1e-15);
}

TEST(RotationBetween, EqualOppositeAndGeneral) {
  const MTransform3D same = RotationBetween(MPoint3D(1, 0, 0), MPoint3D(2, 0, 0));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(same.GetData()[i], MTransform3D().GetData()[i]);
  const MTransform3D flip = RotationBetween(MPoint3D(1, 0, 0), MPoint3D(-1, 0, 0));
  ExpectPoint(Apply(flip, MPoint3D(1, 0, 0)), -1, 0, 0);
  ExpectPoint(Apply(flip, MPoint3D(0, 1, 0)), 0, 1, 0);  // axis (0, -1, 0) stays
  const MPoint3D from(1, 2, 3), to(-2, 0.5, 1);
  const MPoint3D pivot(4, 5, 6);
  const MTransform3D t = RotationBetween(pivot, from, to);
  MPoint3D d = from;
  t.Rotate(d);
  const MPoint3D u = to.Normalized();
  ExpectPoint(d.Normalized(), u.x, u.y, u.z);
  ExpectPoint(Apply(t, pivot), 4, 5, 6);
}

TEST(RotationOntoPlane, ReachableAndOutOfReach) {
  const MPlane plane(MPoint3D(0, 0, 0), MPoint3D(0, 0, 1));
  MTransform3D t;
  // A at height 2, |B - A| = 1: out of reach, B turned straight down.
  const MPoint3D a(0, 0, 2), b(1, 0, 2);
  EXPECT_EQ(RotationOntoPlane(a, b, plane, t), 0);
  ExpectPoint(Apply(t, b), 0, 0, 1);
  // |B - A| = 2.5 from height 1.5 lands at distance 2 from the foot, towards B's foot.
  const MPoint3D a2(0, 0, 1.5), b2(0, 2.5, 1.5);
  ASSERT_EQ(RotationOntoPlane(a2, b2, plane, t), 1);
  ExpectPoint(Apply(t, b2), 0, 2, 0);
  // B straight above A's foot: lands along AnyPerpendicular of the normal.
  const MPoint3D b3(0, 0, 4);
  ASSERT_EQ(RotationOntoPlane(a2, b3, plane, t), 1);
  const MPoint3D dir = MPoint3D(0, 0, 1).AnyPerpendicular().Normalized();
  ExpectPoint(Apply(t, b3), 2 * dir.x, 2 * dir.y, 0);
  // Towards a hint.
  ASSERT_EQ(RotationOntoPlaneTowards(a2, b2, plane, MPoint3D(-5, 0, 9), t), 1);
  ExpectPoint(Apply(t, b2), -2, 0, 0);
}

TEST(RotationOntoHalfPlane, TurnsIntoTheHalfPlane) {
  MTransform3D t;
  const MPoint3D axis(0, 0, 1), w1(1, 0, 0.3), w2(0, -2, 5);
  EXPECT_EQ(RotationOntoHalfPlane(MPoint3D(), axis, w1, w2, t), 1);
  MPoint3D v = w1;
  t.Rotate(v);
  EXPECT_NEAR(v.x, 0, 1e-12);
  EXPECT_LT(v.y, 0);
  EXPECT_NEAR(v.z, 0.3, 1e-12);
}

TEST(RotationAboutLineOntoPlane, Cases) {
  MTransform3D first, second;
  const MPlane plane(MPoint3D(0, 0, 0.5), MPoint3D(0, 0, 1));
  EXPECT_EQ(RotationAboutLineOntoPlane(MPoint3D(), MPoint3D(1, 0, 0), MPoint3D(3, 0, 0), plane,
                                       first, second), -1);
  // P = (0, 1, 0) circles the x axis with radius 1 and meets z = 0.5 twice.
  const MPoint3D p(0, 1, 0);
  ASSERT_EQ(RotationAboutLineOntoPlane(MPoint3D(), MPoint3D(1, 0, 0), p, plane, first, second),
            2);
  const MPoint3D p1 = Apply(first, p), p2 = Apply(second, p);
  EXPECT_NEAR(p1.z, 0.5, 1e-12);
  EXPECT_NEAR(p2.z, 0.5, 1e-12);
  EXPECT_NEAR(p1.y, std::cos(M_PI / 6), 1e-12);  // the smaller turn (30 degrees) first
  EXPECT_NEAR(p2.y, -std::cos(M_PI / 6), 1e-12);
  // A plane beyond the circle: the nearest approach, return 0.
  const MPlane far(MPoint3D(0, 0, 3), MPoint3D(0, 0, 1));
  ASSERT_EQ(RotationAboutLineOntoPlane(MPoint3D(), MPoint3D(1, 0, 0), p, far, first, second), 0);
  ExpectPoint(Apply(first, p), 0, 0, 1);
}

TEST(RotationOntoLine, Cases) {
  MTransform3D first, second;
  const MPoint3D a(0, 0, 0), b(2, 0, 0);
  // The line y = 1 (along x) at distance 1 from A: two landing points at x = +-sqrt(3).
  const MLine3D line(MPoint3D(0, 1, 0), MPoint3D(1, 1, 0));
  ASSERT_EQ(RotationOntoLine(a, b, line, first, second), 2);
  ExpectPoint(Apply(first, b), std::sqrt(3.0), 1, 0);
  ExpectPoint(Apply(second, b), -std::sqrt(3.0), 1, 0);
  // A line too far: turned towards its nearest point.
  const MLine3D far(MPoint3D(0, 5, 0), MPoint3D(1, 5, 0));
  ASSERT_EQ(RotationOntoLine(a, b, far, first, second), 0);
  ExpectPoint(Apply(first, b), 0, 2, 0);
}

}  // namespace
