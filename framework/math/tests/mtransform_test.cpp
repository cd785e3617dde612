// MTransform3D: construction, Euler angle forms and gimbal lock, composition order and the inverse.
#include "framework/math/mtransform.h"

#include <gtest/gtest.h>

#include <cmath>

#include "framework/math/mtransformaffine.h"
#include "support/mpoint_testfilers.h"

namespace {

// All 16 elements are compared, the bottom row included; a tolerance of 0 asks for equal values.
void ExpectNear(const MTransform3D& a, const MTransform3D& b, double tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.GetData()[i], b.GetData()[i], tol) << i;
}

// R = Rz Ry Rx written out by hand.
MTransform3D HandXYZ(double rx, double ry, double rz) {
  const double cx = std::cos(rx), sx = std::sin(rx), cy = std::cos(ry), sy = std::sin(ry),
               cz = std::cos(rz), sz = std::sin(rz);
  // The product turns about x first, then y, then z, since the rightmost factor acts first on a
  // column vector.
  const double m[16] = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, 0,
                        sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, 0,
                        -sy,     cy * sx,                cy * cx,                0,
                        0,       0,                      0,                      1};
  MTransform3D t;
  SetMatrix4x4(t, m);
  return t;
}

TEST(MTransform3D, ConstructionAndValidity) {
  MTransform3D id;
  EXPECT_TRUE(id.IsSet());
  EXPECT_TRUE(id.IsRigid());
  MTransform3D unset(false);
  EXPECT_FALSE(unset.IsSet());
  EXPECT_FALSE(unset.IsValid(0.01));
  MTransform3D t;
  // The corner element is off by 0.02, twice the tolerance of 0.01.
  t(3, 3) = 1.02;
  EXPECT_FALSE(t.IsValid(0.01));
  // Restoring the identity makes the corner valid again, so the next refusal can come only from
  // the collapsed y axis.
  t.SetIdentity();
  t(1, 1) = 0.000001;
  EXPECT_FALSE(t.IsValid(0.01));
}

TEST(MTransform3D, EulerXYZMatchesClosedFormAndRoundTrips) {
  // Each middle angle stays within pi/2 of zero (-1.5 is close to the limit). Beyond it the same
  // rotation has another triple of angles, and the round trip would not return the input.
  const double angles[][3] = {{0.1, -0.2, 0.3}, {-2.5, 1.2, 3.0}, {0.7, -1.5, -0.4}};
  for (const auto& a : angles) {
    const MTransform3D r = MTransform3D::RotationXYZ(a[0], a[1], a[2]);
    ExpectNear(r, HandXYZ(a[0], a[1], a[2]), 1e-15);
    double rx, ry, rz;
    r.GetAnglesXYZ(rx, ry, rz);
    EXPECT_NEAR(rx, a[0], 1e-12);
    EXPECT_NEAR(ry, a[1], 1e-12);
    EXPECT_NEAR(rz, a[2], 1e-12);
  }
}

TEST(MTransform3D, GimbalLockBranch) {
  MTransform3D t;
  t.SetZero();
  // With ry = 90 degrees cos ry is 0, and only the difference of rx and rz is determined. The
  // branch sets rx to 0 and gives the whole turn to rz: the elements are then -sin rz = -0.6 and
  // cos rz = 0.8.
  t(0, 1) = -0.6; t(0, 2) = 0.8;
  t(1, 1) = 0.8;  t(1, 2) = 0.6;
  t(2, 0) = -1.0;
  double rx, ry, rz;
  t.GetAnglesXYZ(rx, ry, rz);
  EXPECT_EQ(rx, 0.0);
  EXPECT_DOUBLE_EQ(ry, M_PI / 2);
  EXPECT_DOUBLE_EQ(rz, std::atan2(0.6, 0.8));
}

TEST(MTransform3D, EulerZYZRoundTrip) {
  MTransform3D t;
  // The middle angle is kept away from 0, where only the sum of the outer two could be recovered.
  t.SetRotationZYZ(0.4, 0.5, 0.6);
  double a, b, g;
  t.GetAnglesZYZ(a, b, g);
  EXPECT_NEAR(a, 0.4, 1e-12);
  EXPECT_NEAR(b, 0.5, 1e-12);
  EXPECT_NEAR(g, 0.6, 1e-12);
}

TEST(MTransform3D, CompositionAppliesRightOperandFirst) {
  const MTransform3D m =
      Multiply(MTransform3D::Translation(1, 0, 0), MTransform3D::RotationZ(M_PI / 2));
  // The rotation takes (1, 0, 0) to (0, 1, 0) and the translation then gives (1, 1, 0). The other
  // order would give (0, 2, 0).
  MPoint3D p(1, 0, 0);
  m.Transform(p);
  EXPECT_NEAR(p.x, 1, 1e-15);
  EXPECT_NEAR(p.y, 1, 1e-15);
  EXPECT_NEAR(p.z, 0, 1e-15);
}

TEST(MTransform3D, InverseTimesTransformIsIdentity) {
  MTransform3D t = MTransform3D::RotationXYZ(0.3, -1.1, 2.2);
  t.SetTranslation(5, -7, 11);
  ExpectNear(Multiply(t, t.Inverse()), MTransform3D(), 1e-14);
  ExpectNear(Multiply(t.Inverse(), t), MTransform3D(), 1e-14);
  // With a scale of 3 the transposed linear part is no longer the inverse: the product would be 9
  // I, so the squared scale has to be divided out.
  t.Scale(3.0);
  ExpectNear(Multiply(t, t.Inverse()), MTransform3D(), 1e-13);
  MTransform3D rel;
  const MTransform3D a = MTransform3D::RotationXYZ(0.1, 0.2, 0.3);
  // The relative transform stands on the left: rel = t * a^-1, so that applying a and then rel
  // equals t.
  rel.SetRelative(a, t);
  ExpectNear(Multiply(rel, a), t, 1e-13);
}

TEST(MTransform3D, InvertScaledAndDegenerate) {
  // The transform is p -> 2 p + (2, 0, 0), so its inverse is p / 2 - (1, 0, 0).
  MTransform3D t;
  t.Scale(2.0);
  t.SetTranslation(2, 0, 0);
  t.Invert();
  EXPECT_DOUBLE_EQ(t(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(t(2, 2), 0.5);
  EXPECT_DOUBLE_EQ(t(0, 3), -1.0);
  MTransform3D tiny;
  // A scale this small is not inverted; the transform stays exactly as it was.
  tiny.Scale(1e-11);
  const MTransform3D before = tiny;
  tiny.Invert();
  ExpectNear(tiny, before, 0);
  MTransform3D odd;
  // The corner comes back as 2 and not as 0.5, and Inverse leaves its source unchanged.
  odd(3, 3) = 2.0;
  const MTransform3D inv = odd.Inverse();
  EXPECT_EQ(inv(3, 3), 2.0);
  EXPECT_EQ(odd(3, 3), 2.0);
}

TEST(MTransform3D, GeneralInverses) {
  MTransform3D t;
  // The linear rows are (2, 1, 0), (0, 3, 0) and (1, 0, 4) with determinant 24. They are not
  // orthogonal, so a transpose with a scale would not invert them.
  t(0, 0) = 2; t(0, 1) = 1; t(1, 1) = 3; t(2, 0) = 1; t(2, 2) = 4;
  t.SetTranslation(1, 2, 3);
  MTransform3D inv;
  ASSERT_TRUE(inv.SetInverseAffine(t));
  ExpectNear(Multiply(t, inv), MTransform3D(), 1e-14);
  MTransform3D singular;
  singular(0, 1) = 0; singular(1, 1) = 0; singular(2, 1) = 0;  // zero column
  const MTransform3D before = singular;
  EXPECT_FALSE(singular.InvertLinearPart());
  ExpectNear(singular, before, 0);
  EXPECT_FALSE(singular.InvertAffine());
}

TEST(MTransform3D, NormsAndQueries) {
  MTransform3D t;
  // SetZero clears the corner too, so the norms see only the four elements set next: 1 + 4 + 9 +
  // 16 = 30.
  t.SetZero();
  t(0, 0) = 1; t(0, 1) = -2; t(1, 0) = 3; t(3, 3) = 4;
  EXPECT_DOUBLE_EQ(t.NormFrobenius(), std::sqrt(30.0));
  EXPECT_DOUBLE_EQ(t.NormInfinity(), 4.0);  // row 3
  // Columns 0 and 3 both have the absolute sum 4.
  EXPECT_DOUBLE_EQ(t.Norm1(), 4.0);
  MTransform3D zero;
  zero.SetZero();
  EXPECT_DOUBLE_EQ(t.NormOfDifference(zero, 'X'), std::sqrt(30.0));
  EXPECT_DOUBLE_EQ(t.NormOfDifference(zero, '1'), 4.0);
  MTransform3D r;
  // One off-diagonal element is enough to count as rotation, even though this matrix is not a
  // rigid one.
  r(1, 2) = 0.1;
  EXPECT_TRUE(r.HasRotation());
  EXPECT_FALSE(MTransform3D().HasRotation());
  EXPECT_FALSE(MTransform3D().HasScale());
  EXPECT_TRUE(MTransform3D::Translation(0, 0, 1).HasTranslation());
}

TEST(MTransform3D, SetCheckedRefusesInvalid) {
  MTransform3D bad;
  bad(3, 3) = 1.05;
  MTransform3D t = MTransform3D::RotationZ(0.3);
  const MTransform3D before = t;
  EXPECT_FALSE(t.SetChecked(bad));
  ExpectNear(t, before, 0);
  EXPECT_TRUE(t.SetChecked(MTransform3D::Translation(1, 2, 3)));
  EXPECT_EQ(t(2, 3), 3.0);
}

TEST(MTransform3D, DerivativesMatchFiniteDifferences) {
  MVectorDense p(7);
  const double v[7] = {0.3, -0.4, 0.5, 1, 2, 3, 1.5};
  for (int i = 0; i < 7; ++i) p[i] = v[i];
  for (int index = 0; index < 7; ++index) {
    MVectorDense lo(p), hi(p);
    // The central difference errs by about h^2 = 1e-12, and rounding adds about 1e-16 / h = 1e-10,
    // both well below the tolerance of 1e-8.
    const double h = 1e-6;
    lo[index] -= h;
    hi[index] += h;
    MTransform3D a, b;
    a.SetFromParameters(lo);
    b.SetFromParameters(hi);
    const MTransform3D d = MTransform3D::ParameterDerivative(p, index);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(d(r, c), (b(r, c) - a(r, c)) / (2 * h), 1e-8) << index << r << c;
  }
}

TEST(MTransform3D, Orthonormalized) {
  MTransform3D t = MTransform3D::RotationXYZ(0.2, 0.3, 0.4);
  // Small errors in two elements break the orthonormality, while the translation has to come
  // through unchanged.
  t(0, 0) += 0.01;
  t(1, 2) -= 0.02;
  t.SetTranslation(1, 2, 3);
  MTransform3D out;
  ASSERT_TRUE(t.Orthonormalized(out));
  EXPECT_TRUE(out.IsRigid(1e-12));
  EXPECT_EQ(out(1, 3), 2.0);
  MTransform3D flat;
  // With the z axis gone the linear part has rank 2, and the repair is refused.
  flat(2, 2) = 0.0;
  EXPECT_FALSE(flat.Orthonormalized(out));
}

TEST(MTransform3D, PersistenceBinaryAndTagged) {
  MTransform3D t = MTransform3D::RotationXYZ(0.1, 0.2, 0.3);
  t.SetTranslation(4, 5, 6);
  TestBinaryFiler f;
  MFiler w(nullptr, &f);
  ASSERT_TRUE(t.WriteBinary(w));
  // One single byte and sixteen doubles make 129 bytes.
  EXPECT_EQ(f.Bytes().size(), 1u + 16 * 8);
  MFiler r(&f, nullptr);
  MTransform3D back(false);
  ASSERT_TRUE(back.ReadBinary(r));
  ExpectNear(back, t, 0);

  TestTaggedFiler g;
  MFilerTagged tw = TaggedWriter(g);
  ASSERT_TRUE(t.Write(tw, _T("Pose")));
  // The two digits of a tag are row and column, so 03 is the x translation and 23, erased next,
  // the z translation.
  EXPECT_EQ(g.Values().count(_T("Pose/03")), 1u);
  g.Values().erase(_T("Pose/23"));
  MFilerTagged tr = TaggedReader(g);
  MTransform3D deflt;
  deflt(2, 3) = -42;
  // One missing entry makes Read return false, but only that element takes its default: (1, 3) is
  // 5 although the default holds 0 there.
  EXPECT_FALSE(back.Read(tr, _T("Pose"), deflt));
  EXPECT_EQ(back(2, 3), -42.0);
  EXPECT_EQ(back(1, 3), 5.0);
}

TEST(MAffineTransform3D, InverseAndSpecialCases) {
  MAffineTransform3D a;
  // The linear part is neither orthogonal nor evenly scaled; its determinant is 3.5.
  a(0, 0) = 2; a(0, 1) = 1; a(1, 0) = -1; a(1, 1) = 3; a(2, 2) = 0.5; a(0, 2) = 0.25;
  a(0, 3) = 1; a(1, 3) = -2; a(2, 3) = 3;
  MAffineTransform3D inv = a;
  inv.Invert();
  const MAffineTransform3D p = Multiply(a, inv);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(p(i, j), i == j ? 1.0 : 0.0, 1e-14);
  EXPECT_FALSE(a.IsRigid(0.01));
  EXPECT_TRUE(MAffineTransform3D::ElementaryRotation(0.4, 1).IsRigid(1e-12));

  MAffineTransform3D zero;
  for (int i = 0; i < 3; ++i) zero(i, i) = 0;
  // Inverting a zero linear part gives zeros, not infinities or NaN.
  zero.Invert();
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 4; ++j) EXPECT_EQ(zero(i, j), 0.0);
  }
  EXPECT_TRUE(zero.IsSingular(1e-12));
}

TEST(MAffineTransform3D, BoxNormalization) {
  MAffineTransform3D b;
  // Each axis is scaled by one over its extent and centred on 0: x in 0 .. 2 becomes 0.5 x - 0.5,
  // that is -0.5 .. 0.5. The y extent is 0, so its scale stays 1 instead of dividing by zero.
  b.SetBoxNormalization(MPoint3D(0, 0, 0), MPoint3D(2, 0, 4));
  EXPECT_DOUBLE_EQ(b(0, 0), 0.5);
  EXPECT_DOUBLE_EQ(b(1, 1), 1.0);
  EXPECT_DOUBLE_EQ(b(2, 2), 0.25);
  EXPECT_DOUBLE_EQ(b(0, 3), -0.5);
  EXPECT_DOUBLE_EQ(b(1, 3), 0.0);
  EXPECT_DOUBLE_EQ(b(2, 3), -0.5);
  EXPECT_EQ(b(3, 3), 1.0);
}

}  // namespace
