// MPoint2D and MPoint3D: angles, normalising, azimuth and elevation, perpendiculars and arithmetic.
#include "framework/math/mpoint.h"

#include <gtest/gtest.h>

#include <cmath>

#include "support/mpoint_testfilers.h"

namespace {

// The tests check the 2D and 3D point types as vectors: angles, lengths, perpendiculars, tolerant
// equality, and storage in binary and tagged form. Zero vectors appear repeatedly, because each
// operation has its own answer for them. The storage tests write through a filer into memory,
// sometimes alter the stored data, and read it back through a second filer on the same store. A
// bool result tells whether reading succeeded.
TEST(MPoint2D, AnglesSignedAndUnsigned) {
  const MPoint2D a(1, 0), b(0, -1);
  EXPECT_DOUBLE_EQ(a.AngleTo(b, false), M_PI / 2);
  // b lies a quarter turn clockwise from a, so only the signed form is negative.
  EXPECT_DOUBLE_EQ(a.AngleTo(b, true), -M_PI / 2);
  EXPECT_DOUBLE_EQ(a.AngleToUnit(b, true), -M_PI / 2);
  EXPECT_EQ(a.AngleToUnit(a, false), 0.0);
  EXPECT_DOUBLE_EQ(a.Cross(MPoint2D(0, 1)), 1.0);
}

TEST(MPoint2D, NormalizeZero) {
  MPoint2D z(0, 0);
  z.Normalize();
  EXPECT_EQ(z, MPoint2D(0, 0));
  // The 2D Normalized divides by the zero length and yields a non-finite value, while Normalize in
  // place leaves zero alone. The 3D Normalized returns zero instead.
  EXPECT_FALSE(std::isfinite(MPoint2D(0, 0).Normalized().x));
  EXPECT_DOUBLE_EQ(MPoint2D(3, 4).Normalized().x, 0.6);
}

TEST(MPoint3D, AngleTo) {
  const MPoint3D x(1, 0, 0);
  EXPECT_EQ(x.AngleTo(MPoint3D(2, 0, 0)), 0.0);
  EXPECT_EQ(x.AngleTo(MPoint3D(-3, 0, 0)), M_PI);
  // A zero vector has no direction; the angle is defined as 0.
  EXPECT_EQ(MPoint3D().AngleTo(x), 0.0);
  EXPECT_NEAR(x.AngleTo(MPoint3D(1, 1, 0)), M_PI / 4, 1e-15);
  // With an axis given, the angle runs counterclockwise about it over a full turn, so this is 270
  // degrees and not 90.
  EXPECT_NEAR(x.AngleTo(MPoint3D(0, -1, 0), MPoint3D(0, 0, 1)), 3 * M_PI / 2, 1e-15);
  EXPECT_NEAR(x.AngleTo(MPoint3D(0, 1, 0), MPoint3D(0, 0, 1)), M_PI / 2, 1e-15);
}

TEST(MPoint3D, AzimuthElevation) {
  // Azimuths are not negative: straight down the y axis is 3/2 pi, not -pi/2.
  EXPECT_DOUBLE_EQ(MPoint3D(0, -1, 0).Azimuth(), 3 * M_PI / 2);
  EXPECT_DOUBLE_EQ(MPoint3D(-1, 0, 0).Azimuth(), M_PI);
  EXPECT_DOUBLE_EQ(MPoint3D(1, 0, 1).Elevation(), M_PI / 4);
}

TEST(MPoint3D, AnyPerpendicular) {
  EXPECT_EQ(MPoint3D(1, 1, 1).AnyPerpendicular(), MPoint3D(1, -1, 0));
  const MPoint3D vs[] = {{0.1, 5, 3}, {5, 0.1, 3}, {5, 3, 0.1}, {0, 0, 0}, {-2, 7, -7}};
  // Exact zero is expected: two components are swapped and one is negated, so the products cancel,
  // as in 5 x 3 - 3 x 5 for the first vector. Its smallest component, 0.1, is the one dropped.
  for (const MPoint3D& v : vs) EXPECT_EQ(v.AnyPerpendicular().Dot(v), 0.0);
  EXPECT_EQ(MPoint3D(0.1, 5, 3).AnyPerpendicular(), MPoint3D(0, 3, -5));
}

TEST(MPoint3D, NormalizeAndArithmetic) {
  MPoint3D z;
  z.Normalize();
  EXPECT_EQ(z, MPoint3D());
  EXPECT_EQ(MPoint3D().Normalized(), MPoint3D());
  MPoint3D v(1, 2, 2);
  EXPECT_DOUBLE_EQ(v.Normalized().Norm(), 1.0);
  v.AddScaled(MPoint3D(1, 0, 0), 2);
  EXPECT_EQ(v, MPoint3D(3, 2, 2));
  EXPECT_EQ(MPoint3D(1, 0, 0).Cross(MPoint3D(0, 1, 0)), MPoint3D(0, 0, 1));
  EXPECT_EQ(MPoint3D(2, 4, 8).Divided(2), MPoint3D(1, 2, 4));
}

TEST(MPoint3D, IsEqual) {
  EXPECT_TRUE(MPoint3D(1, 1, 1).IsEqual(MPoint3D(1 + 5e-13, 1, 1)));
  // The tolerance grows with the size of the values: 1e-8 passes at 1000, while 1e-11 fails at 0.
  EXPECT_TRUE(MPoint3D(1000, 0, 0).IsEqual(MPoint3D(1000 + 1e-8, 0, 0)));
  EXPECT_FALSE(MPoint3D(0, 0, 0).IsEqual(MPoint3D(1e-11, 0, 0)));
}

TEST(MPointPersistence, BinaryRoundTripAndVersionCheck) {
  TestBinaryFiler f;
  MFiler out(nullptr, &f);
  ASSERT_TRUE(MPoint3D(1.5, -2, 3).WriteBinary(out));
  // A version byte and three 8-byte doubles.
  EXPECT_EQ(f.Bytes().size(), 25u);
  EXPECT_EQ(f.Bytes()[0], 1);
  MFiler in(&f, nullptr);
  MPoint3D p;
  ASSERT_TRUE(p.ReadBinary(in));
  EXPECT_EQ(p, MPoint3D(1.5, -2, 3));
  EXPECT_EQ(f.Position(), 25u);

  // Versions just below and just above the written 1 are both refused. Reading stops after that
  // single byte and leaves the target as it was.
  for (BYTE version : {BYTE(0), BYTE(2)}) {
    TestBinaryFiler g;
    MFiler gw(nullptr, &g);
    MPoint2D(4, 5).WriteBinary(gw);
    g.Bytes()[0] = version;
    MFiler gr(&g, nullptr);
    MPoint2D q(7, 8);
    EXPECT_FALSE(q.ReadBinary(gr));
    EXPECT_EQ(q, MPoint2D(7, 8));
    EXPECT_EQ(g.Position(), 1u);
  }
}

TEST(MPointPersistence, TaggedMissingValueTakesDefault) {
  TestTaggedFiler f;
  MFilerTagged w = TaggedWriter(f);
  ASSERT_TRUE(MPoint2D(1, 2).Write(w, _T("P")));
  f.Values().erase(_T("P/Y"));
  MFilerTagged r = TaggedReader(f);
  MPoint2D p;
  EXPECT_FALSE(p.Read(r, _T("P"), MPoint2D(-1, -9)));
  // X still comes from the store and only the missing Y takes its default. The false result
  // therefore means that a default was used, not that p is unchanged.
  EXPECT_EQ(p, MPoint2D(1, -9));
  MPoint3D q;
  w = TaggedWriter(f);
  EXPECT_TRUE(MPoint3D(1, 2, 3).Write(w, _T("Q")));
  r = TaggedReader(f);
  EXPECT_TRUE(q.Read(r, _T("Q"), MPoint3D()));
  EXPECT_EQ(q, MPoint3D(1, 2, 3));
}

}  // namespace
