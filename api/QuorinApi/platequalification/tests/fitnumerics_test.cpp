// Purpose: the fitter's numerics against hand-worked cases: the inlier window, points on a
// line, line-conic and conic-conic intersections (complex and degenerate ones included), the
// split of a degenerate conic, the axis-pair solver and the small matrix routines.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/QuorinApi/platequalification/fitnumerics.h"

namespace fitnumericstest {

using namespace platequalification;

// Data is listed row by row: {3, 0, 4, 0, 0, 2} as 3 by 2 has the columns (3, 4, 0) and (0, 0, 2).
MMatrixDense Matrix(int rows, int cols, std::vector<double> data) {
  return MMatrixDense(rows, cols, data.data());
}

MVectorDense Vector(std::vector<double> values) {
  MVectorDense v(static_cast<int>(values.size()));
  for (size_t i = 0; i < values.size(); ++i) v[static_cast<int>(i)] = values[i];
  return v;
}

// The result has one entry per value in input order, 1 for an inlier and 0 otherwise; b is the
// share of the values that the window has to hold.
std::vector<double> Mask(const std::vector<double>& values, double b = 0.9) {
  MVectorDense mask;
  FindInlierWindow(Vector(values), 1.0, b, mask);
  std::vector<double> out;
  for (int i = 0; i < mask.GetSize(); ++i) out.push_back(mask[i]);
  return out;
}

// 100 values from 0 to 100: 100 bins of 100/99, a value v in bin floor(0.99 v).
std::vector<double> Spread(int cluster) {
  std::vector<double> v(cluster, 50.0);  // bin 49
  // The 0 and the 100 fix the range and so the bin edges the tests rely on. These nine follow the
  // cluster, so a value appended later has the index cluster + 9.
  for (double o : {0.0, 100.0, 10.0, 20.0, 30.0, 70.0, 80.0, 90.0, 95.0}) v.push_back(o);
  return v;
}

// Bin 49 alone holds 0.91 of the values, more than the 0.9 asked for. The nearest others, 30 and
// 70, fall in bins 29 and 69, so widening the window to three bins adds no further inlier.
TEST(FitNumerics, OneFullBinStillGivesAWindowOfThreeBins) {
  std::vector<double> v = Spread(91);  // 91 of 100 in bin 49
  const std::vector<double> mask = Mask(v);
  for (size_t i = 0; i < v.size(); ++i) EXPECT_EQ(mask[i], v[i] == 50.0 ? 1.0 : 0.0) << v[i];
}

TEST(FitNumerics, TheHeaviestOfTheNarrowestWindowsWinsTheFirstOnATie) {
  // 89 in bin 49, one in bin 51 (51.6): only bins 49 to 51 reach 0.895 in three.
  std::vector<double> v = Spread(89);
  // Bin 49 holds 89 of 100 values, which is below 0.895, and 51.6 lifts the window to 90. The 3.0
  // falls in bin 2 and makes up the hundred; it is the slot that 47.5 takes over below.
  v.push_back(51.6);
  v.push_back(3.0);
  std::vector<double> mask = Mask(v, 0.895);
  EXPECT_EQ(mask[89 + 9], 1.0);
  EXPECT_EQ(mask[89 + 10], 0.0);
  // One more in bin 47 (47.5): bins 47 to 49 and 49 to 51 hold the same, the first wins.
  v.back() = 47.5;
  // Both windows now hold 90 values. Exactly one of the two neighbours may be an inlier, which
  // shows that tied windows are not merged.
  mask = Mask(v, 0.895);
  EXPECT_EQ(mask[89 + 10], 1.0);
  EXPECT_EQ(mask[89 + 9], 0.0);
  EXPECT_EQ(mask[0], 1.0);
}

TEST(FitNumerics, ARangeOfNineTenthsGivesThreeBins) {
  // Width 0.45: bins [0, 0.45), [0.45, 0.9), {0.9}; the only window is all three.
  EXPECT_EQ(Mask({0, 0.1, 0.45, 0.5, 0.9}), (std::vector<double>{1, 1, 1, 1, 1}));
}

TEST(FitNumerics, NonFiniteValuesAreNeverInliers) {
  const double nan = std::nan(""), inf = INFINITY;
  // The finite values fill indices 0 to 99, so the three added ones are 100 to 102. An infinity
  // that entered the range would make the bin width infinite and spoil the binning of the cluster.
  std::vector<double> v = Spread(91);
  v.push_back(nan);
  v.push_back(inf);
  v.push_back(-inf);
  const std::vector<double> mask = Mask(v);
  EXPECT_EQ(mask[0], 1.0);
  EXPECT_EQ(mask[100], 0.0);
  EXPECT_EQ(mask[101], 0.0);
  EXPECT_EQ(mask[102], 0.0);
}

// Equal values have a range of zero, which cannot be divided into bins, yet each finite one must
// count as an inlier. Without a finite value the mask keeps its length and is all zero; an empty
// input gives an empty mask.
TEST(FitNumerics, EqualValuesAreAllInliersAndNoFiniteValueNone) {
  EXPECT_EQ(Mask({2.5, 2.5, std::nan(""), 2.5}), (std::vector<double>{1, 1, 0, 1}));
  EXPECT_EQ(Mask({std::nan(""), INFINITY}), (std::vector<double>{0, 0}));
  EXPECT_EQ(Mask({}), std::vector<double>{});
}

// Coordinates are compared as they stand, not up to scale, so a test using this on homogeneous
// points also fixes their scale and sign. A tolerance of 0 asks for equality.
void ExpectPoint(const MPoint3D& a, const MPoint3D& b, double tolerance = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// A line (a, b, c) holds the points with a x + b y + c w = 0, and z of the returned points is the
// weight w. For x = 2 the point (2, 0, 1) is finite and (0, 1, 0) is the line's direction, a point
// at infinity.
TEST(FitNumerics, PointsOnLine) {
  MPoint3D p, q;
  PointsOnLine(MPoint3D(0, 1, 0), p, q);  // the x axis
  ExpectPoint(q, MPoint3D(-1, 0, 0));
  ExpectPoint(p, MPoint3D(0, 0, 1));
  PointsOnLine(MPoint3D(0, 0, 1), p, q);  // the line at infinity
  ExpectPoint(p, MPoint3D(1, 0, 0));
  ExpectPoint(q, MPoint3D(0, 1, 0));
  PointsOnLine(MPoint3D(1, 0, -2), p, q);  // x = 2
  ExpectPoint(p, MPoint3D(2, 0, 1));
  ExpectPoint(q, MPoint3D(0, 1, 0));
}

struct Homogeneous {
  MPoint3D re, im;
};

// The intersection routines return a flat array with three complex coordinates per point. The loop
// bound i + 2 keeps the reads inside the array if its length is not a multiple of three.
std::vector<Homogeneous> Points(const MArray<MComplex>& c) {
  std::vector<Homogeneous> out;
  for (int i = 0; i + 2 < c.GetSize(); i += 3) {
    out.push_back({MPoint3D(c[i].re, c[i + 1].re, c[i + 2].re),
                   MPoint3D(c[i].im, c[i + 1].im, c[i + 2].im)});
  }
  return out;
}

// The real point (x, y) among the points, as a homogeneous one with w not 0.
bool HasRealPoint(const std::vector<Homogeneous>& points, double x, double y) {
  for (const Homogeneous& h : points) {
    // Complex points and points at infinity are passed over before the division by w. The
    // imaginary part has to vanish as stored, so a real point multiplied by a complex factor is
    // not recognised.
    if (h.im.Norm() > 1e-9 || std::fabs(h.re.z) < 1e-12) continue;
    if (std::fabs(h.re.x / h.re.z - x) < 1e-9 && std::fabs(h.re.y / h.re.z - y) < 1e-9) return true;
  }
  return false;
}

// With p = (x, y, w) the form p^T C p is x^2 + y^2 - w^2.
const MMatrixDense kUnitCircle = Matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, -1});

TEST(FitNumerics, ALineCrossingACircle) {
  MArray<MComplex> c;
  EXPECT_EQ(IntersectLineConic(MPoint3D(0, 1, -0.5), kUnitCircle, c), 0);  // y = 0.5
  const auto points = Points(c);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_TRUE(HasRealPoint(points, std::sqrt(0.75), 0.5));
  EXPECT_TRUE(HasRealPoint(points, -std::sqrt(0.75), 0.5));
}

// The double root must come back as two points, so callers can count on a pair for a tangent too.
TEST(FitNumerics, ATangentGivesTwoEqualRealPoints) {
  MArray<MComplex> c;
  IntersectLineConic(MPoint3D(0, 1, -1), kUnitCircle, c);  // y = 1
  const auto points = Points(c);
  ASSERT_EQ(points.size(), 2u);
  ExpectPoint(points[0].re, points[1].re);
  EXPECT_TRUE(HasRealPoint(points, 0, 1));
}

TEST(FitNumerics, AMissingLineGivesAConjugatePair) {
  MArray<MComplex> c;
  IntersectLineConic(MPoint3D(0, 1, -2), kUnitCircle, c);  // y = 2: x = +-i sqrt(3)
  const auto points = Points(c);
  ASSERT_EQ(points.size(), 2u);
  // The checks fix more than the geometry: w is scaled to 1 and the root with the negative
  // imaginary part comes first.
  ExpectPoint(points[0].re, MPoint3D(0, 2, 1));
  ExpectPoint(points[1].re, MPoint3D(0, 2, 1));
  ExpectPoint(points[0].im, MPoint3D(-std::sqrt(3.0), 0, 0));
  ExpectPoint(points[1].im, MPoint3D(std::sqrt(3.0), 0, 0));
}

// The direction (0, 1, 0) of the line lies on the parabola itself, so the quadratic along the line
// loses its leading term. A solver that divided by that coefficient would fail here; the second
// root is the point at infinity.
TEST(FitNumerics, ALineAlongTheConicsDirectionMeetsItOnceAndAtInfinity) {
  // The parabola y = x^2 (x^2 - y w = 0) and the line x = 1: the point (1, 1), and (0, 1, 0).
  const MMatrixDense parabola = Matrix(3, 3, {1, 0, 0, 0, 0, -0.5, 0, -0.5, 0});
  MArray<MComplex> c;
  IntersectLineConic(MPoint3D(1, 0, -1), parabola, c);
  const auto points = Points(c);
  ASSERT_EQ(points.size(), 2u);
  ExpectPoint(points[0].re, MPoint3D(1, 1, 1));
  ExpectPoint(points[1].re, MPoint3D(0, 1, 0));
}

TEST(FitNumerics, SymmetricAdjugate) {
  MMatrixDense adjugate;
  // The entries are cofactors, such as 3 * 4 - 1 * 1 = 11 and -(1 * 4 - 1 * 0) = -4. The
  // determinant is 2 * 11 - 4 = 18, so the matrix times its adjugate is 18 times the identity.
  ASSERT_EQ(SymmetricAdjugate(Matrix(3, 3, {2, 1, 0, 1, 3, 1, 0, 1, 4}), adjugate), 0);
  EXPECT_TRUE(adjugate.IsEqual(Matrix(3, 3, {11, -4, 1, -4, 8, -2, 1, -2, 5})));
  EXPECT_EQ(SymmetricAdjugate(Matrix(2, 2, {1, 0, 0, 1}), adjugate), 1);
}

// m = l k^T + k l^T: the pair of lines l and k.
MMatrixDense LinePair(const MPoint3D& l, const MPoint3D& k) {
  // For a point p the form p^T m p is 2 (l . p)(k . p), which is zero exactly on the two lines.
  // The matrix is symmetric, with rank 2 for distinct lines and rank 1 when they coincide.
  const double a[3] = {l.x, l.y, l.z}, b[3] = {k.x, k.y, k.z};
  MMatrixDense m(3, 3);
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m(i, j) = a[i] * b[j] + b[i] * a[j];
  }
  return m;
}

// The cross product's length over both norms is the sine of the angle, so scale and sign do not
// matter. A zero or NaN vector is never parallel, because the strict comparison is then false.
bool Parallel(const MPoint3D& a, const MPoint3D& b) {
  return a.Cross(b).Norm() < 1e-9 * a.Norm() * b.Norm();
}

TEST(FitNumerics, SplitDegenerateConicFindsItsLines) {
  const MPoint3D x1(1, 0, -1), y2(0, 1, -2);  // x = 1 and y = 2
  MPoint3D l1, l2;
  ASSERT_EQ(SplitDegenerateConic(LinePair(x1, y2), l1, l2), 0);
  // Which line comes first, and its scale and sign, are left open, so both assignments count.
  EXPECT_TRUE((Parallel(l1, x1) && Parallel(l2, y2)) || (Parallel(l1, y2) && Parallel(l2, x1)));
  // A double line (rank 1) splits into itself twice.
  ASSERT_EQ(SplitDegenerateConic(LinePair(x1, x1), l1, l2), 0);
  EXPECT_TRUE(Parallel(l1, x1));
  EXPECT_TRUE(Parallel(l2, x1));
}

TEST(FitNumerics, SplitDegenerateConicRefusesComplexAndEmptyLines) {
  MPoint3D l1, l2;
  // x^2 + y^2 = 0: two complex lines.
  EXPECT_EQ(SplitDegenerateConic(Matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, 0}), l1, l2), 8);
  // On failure the outputs are overwritten with NaN, so a caller that ignores the code cannot
  // mistake them for lines.
  EXPECT_TRUE(std::isnan(l1.x));
  EXPECT_TRUE(std::isnan(l2.x));
  EXPECT_EQ(SplitDegenerateConic(Matrix(3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0}), l1, l2), 8);
}

TEST(FitNumerics, TwoCirclesMeetAtTheirCrossings) {
  // x^2 + y^2 = 4 and (x - 2)^2 + y^2 = 4 meet at (1, +-sqrt 3).
  const MMatrixDense a = Matrix(3, 3, {1, 0, 0, 0, 1, 0, 0, 0, -4});
  // The circle expands to x^2 - 4x + y^2 = 0, and the -4x is split into two entries of -2.
  // Subtracting the first equation leaves x = 1 and then y^2 = 3.
  const MMatrixDense b = Matrix(3, 3, {1, 0, -2, 0, 1, 0, -2, 0, 0});
  MArray<MComplex> c;
  EXPECT_EQ(IntersectConics(a, b, c), 0);
  // Circles also share the complex points (1, +-i, 0), so the test looks for the two real
  // crossings and does not fix the number of points.
  const auto points = Points(c);
  EXPECT_TRUE(HasRealPoint(points, 1, std::sqrt(3.0)));
  EXPECT_TRUE(HasRealPoint(points, 1, -std::sqrt(3.0)));
  MArray<MComplex> pencil;
  EXPECT_EQ(IntersectConicPencil(a, b, pencil), 0);
  EXPECT_EQ(pencil.GetSize(), c.GetSize());
}

TEST(FitNumerics, TheDegenerateConicIsSplitWhicheverItIs) {
  // The lines x = 1 and y = 0.5 meet the unit circle at (1, 0) (touching) and (+-0.866, 0.5).
  const MMatrixDense lines = LinePair(MPoint3D(1, 0, -1), MPoint3D(0, 1, -0.5));
  for (bool degenerateFirst : {true, false}) {
    SCOPED_TRACE(degenerateFirst);
    MArray<MComplex> c;
    EXPECT_EQ(degenerateFirst ? IntersectConics(lines, kUnitCircle, c)
                              : IntersectConics(kUnitCircle, lines, c),
              0);
    const auto points = Points(c);
    // Each line contributes two points, so the touching point (1, 0) is there twice and the total
    // is four in both argument orders.
    ASSERT_EQ(points.size(), 4u);
    EXPECT_TRUE(HasRealPoint(points, 1, 0));
    EXPECT_TRUE(HasRealPoint(points, std::sqrt(0.75), 0.5));
    EXPECT_TRUE(HasRealPoint(points, -std::sqrt(0.75), 0.5));
  }
}

// Rows as the plate fitter builds them: L_k = dx o_k, H_k = dz o_k with o_k . (dx x + dz z) = 0.
void AxisRows(const MPoint3D& x, const MPoint3D& z, MMatrixDense& l, MMatrixDense& h) {
  // Twelve rows overdetermine the six unknown coordinates of x and z.
  const int k = 12;
  l.SetSize(k, 3);
  h.SetSize(k, 3);
  for (int i = 0; i < k; ++i) {
    const MPoint3D o(std::cos(0.7 * i), std::sin(1.3 * i + 0.2), 0.5 + 0.1 * i);
    // The condition holds for any o, since (o . z)(o . x) - (o . x)(o . z) = 0. Each row pair then
    // satisfies L_k . x + H_k . z = 0, so the true axes solve the system without a residual.
    const double dx = o.Dot(z), dz = -o.Dot(x);
    const double ls[3] = {dx * o.x, dx * o.y, dx * o.z}, hs[3] = {dz * o.x, dz * o.y, dz * o.z};
    for (int c = 0; c < 3; ++c) {
      l(i, c) = ls[c];
      h(i, c) = hs[c];
    }
  }
}

TEST(FitNumerics, SolveAxisPairRecoversBothSignVariants) {
  // Both are unit vectors and perpendicular, as 2 * 1 - 1 * 2 + 2 * 0 = 0.
  const MPoint3D x = MPoint3D(2, -1, 2).Divided(3), z = MPoint3D(1, 2, 0).Normalized();
  MMatrixDense l, h, xs, zs;
  AxisRows(x, z, l, h);
  ASSERT_EQ(SolveAxisPair(l, h, xs, zs), 0);
  ASSERT_EQ(xs.GetCols(), 2);
  const MPoint3D x0(xs(0, 0), xs(1, 0), xs(2, 0)), z0(zs(0, 0), zs(1, 0), zs(2, 0));
  // The equations are homogeneous, so (-x, -z) fits as well as (x, z) and either may come first.
  // One sign is applied to both axes, because flipping just one of them would break the equations.
  const double sign = x0.Dot(x) > 0 ? 1 : -1;
  ExpectPoint(x0, sign * x, 1e-12);
  ExpectPoint(z0, sign * z, 1e-12);
  // The second column has to be the exact negative of the first, hence the tolerance 0.
  ExpectPoint(MPoint3D(xs(0, 1), xs(1, 1), xs(2, 1)), -1.0 * x0, 0);
  ExpectPoint(MPoint3D(zs(0, 1), zs(1, 1), zs(2, 1)), -1.0 * z0, 0);
}

TEST(FitNumerics, SolveAxisPairWithoutAPseudoInverseGivesNoSolution) {
  MMatrixDense l(5, 3), h(5, 3), xs, zs;
  // Equal columns give l rank 1 and h has rank 0, so neither normal matrix can be inverted. The
  // call reports 8 and leaves both outputs empty.
  l.SetAll(1.0);
  h.SetZero();
  EXPECT_EQ(SolveAxisPair(l, h, xs, zs), 8);
  EXPECT_EQ(xs.GetRows(), 0);
  EXPECT_EQ(zs.GetCols(), 0);
}

TEST(FitNumerics, RefineAxisPairTurnsAStartOntoThePair) {
  const MPoint3D x = MPoint3D(2, -1, 2).Divided(3), z = MPoint3D(1, 2, 0).Normalized();
  MMatrixDense l, h;
  AxisRows(x, z, l, h);
  MTransform3D off;
  // The vector is about 0.099 long, a turn of nearly 6 degrees. Turning both axes alike keeps them
  // perpendicular.
  RotationFromVector(Vector({0.05, -0.08, 0.03}), off);
  MPoint3D x0 = x, z0 = z;
  off.Rotate(x0);
  off.Rotate(z0);
  MPoint3D rx, rz;
  // The doubled length of the first axis must not matter, and the result has unit length. Starting
  // near the pair also settles the sign, so no variant has to be allowed for.
  ASSERT_TRUE(RefineAxisPair(l, h, 2.0 * x0, z0, rx, rz));
  ExpectPoint(rx, x, 1e-12);
  ExpectPoint(rz, z, 1e-12);
}

TEST(FitNumerics, RankAndConditionNumber) {
  const MMatrixDense m = Matrix(3, 3, {4, 0, 0, 0, 2e-6, 0, 0, 0, 5e-7});
  // The singular values are the diagonal entries, and the cut-off lies between 2e-6, which counts,
  // and 5e-7, which does not.
  EXPECT_EQ(NumericalRank(m), 2);
  // Swapping rows leaves the singular values 4, 2 and 0.5, so the ratio is 4 / 0.5 = 8. A zero
  // singular value gives infinity, and the normal variant gives the square, (3 / 1)^2 = 9.
  EXPECT_NEAR(ConditionNumber(Matrix(3, 3, {0, 4, 0, 2, 0, 0, 0, 0, 0.5})), 8, 1e-12);
  EXPECT_EQ(ConditionNumber(Matrix(2, 2, {1, 0, 0, 0})), INFINITY);
  EXPECT_NEAR(ConditionNumberNormal(Matrix(2, 2, {3, 0, 0, 1})), 9, 1e-12);
}

TEST(FitNumerics, RotationFromVector) {
  MTransform3D r;
  // The vector's direction is the axis and its length the angle, so a quarter turn about z takes x
  // to y.
  ASSERT_EQ(RotationFromVector(Vector({0, 0, M_PI / 2}), r), 0);
  MPoint3D v(1, 0, 0);
  r.Rotate(v);
  ExpectPoint(v, MPoint3D(0, 1, 0), 1e-15);
  EXPECT_EQ(r(0, 3), 0);
  EXPECT_EQ(r(3, 3), 1);
  // A zero vector has no axis to normalise and must still succeed. A vector that does not have
  // three entries returns 1.
  ASSERT_EQ(RotationFromVector(Vector({0, 0, 0}), r), 0);
  EXPECT_EQ(r(0, 0), 1);
  EXPECT_EQ(RotationFromVector(Vector({1, 2}), r), 1);
}

TEST(FitNumerics, OrthonormaliseTransform) {
  MTransform3D t;
  // The x part 0.3 is removed from the y column and the z column is cut from length 2 to 1. The
  // translation 7 stays, and the 0.5 in the bottom row goes back to 0.
  t(0, 1) = 0.3;  // a sheared y column
  t(2, 2) = 2.0;
  t(1, 3) = 7.0;
  t(3, 0) = 0.5;
  ASSERT_EQ(OrthonormaliseTransform(t), 0);
  MTransform3D identity;
  identity(1, 3) = 7.0;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(t.GetData()[i], identity.GetData()[i], 1e-15) << i;
  MTransform3D flat;
  flat(0, 0) = 0.0;
  // An x column only 1e-12 long gives no usable direction. The call returns 6 and must leave the
  // transform exactly as it was.
  flat(1, 0) = 1e-12;
  const MTransform3D before = flat;
  EXPECT_EQ(OrthonormaliseTransform(flat), 6);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(flat.GetData()[i], before.GetData()[i]);
}

TEST(FitNumerics, CrossSkewAndColumns) {
  MVectorDense out;
  ASSERT_EQ(CrossProduct(Vector({1, 0, 0}), Vector({0, 1, 0}), out), 0);
  EXPECT_EQ(out[2], 1.0);
  EXPECT_EQ(CrossProduct(Vector({1, 0}), Vector({0, 1, 0}), out), 1);
  // SkewMatrix(p) v = v x p.
  const MVectorDense sv = SkewMatrix(MPoint3D(1, 2, 3)).MultiplyVector(Vector({4, 5, 6}));
  // Worked out, (4, 5, 6) x (1, 2, 3) = (15 - 12, 6 - 12, 8 - 5) = (3, -6, 3). The opposite order
  // would flip the signs.
  EXPECT_EQ(sv[0], 3);
  EXPECT_EQ(sv[1], -6);
  EXPECT_EQ(sv[2], 3);
  MVectorDense lengths;
  MMatrixDense unit;
  NormaliseColumns(Matrix(3, 2, {3, 0, 4, 0, 0, 2}), lengths, unit);
  EXPECT_EQ(lengths[0], 5);
  EXPECT_EQ(lengths[1], 2);
  EXPECT_TRUE(unit.IsEqual(Matrix(3, 2, {0.6, 0, 0.8, 0, 0, 1})));
}

TEST(FitNumerics, VectorRoutines) {
  const MVectorDense a = Vector({1, 2, 3, 4}), b = Vector({4, 3, 2, 1});
  EXPECT_EQ(Sum(a, b)[3], 5);
  EXPECT_EQ(Difference(a, b)[0], -3);
  EXPECT_EQ(Scaled(a, 2)[1], 4);
  EXPECT_EQ(Divided(a, 2)[2], 1.5);
  EXPECT_EQ(Negated(a)[3], -4);
  const MVectorDense s = Slice(a, 1, 2);
  ASSERT_EQ(s.GetSize(), 2);
  EXPECT_EQ(s[0], 2);
  EXPECT_EQ(s[1], 3);
  MMatrixDense m = Matrix(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(ColumnSegment(m, 1, 1, 2)[1], 8);
  // Bounds are indices with both ends included: columns 0 to 1 of row 2 are (7, 8).
  EXPECT_EQ(RowSegment(m, 2, 0, 1)[1], 8);
  EXPECT_EQ(FromPoint(MPoint3D(1, 2, 3))[2], 3);
  // The four indices are first row, last row, first column and last column, so one range has to be
  // a single index and the other as long as the vector.
  SetIntoMatrix(m, Vector({-1, -2}), 0, 0, 1, 2);  // into row 0
  EXPECT_EQ(m(0, 2), -2);
  SetIntoMatrix(m, Vector({-3, -4}), 1, 2, 0, 0);  // into column 0
  EXPECT_EQ(m(2, 0), -4);
}

}  // namespace fitnumericstest
