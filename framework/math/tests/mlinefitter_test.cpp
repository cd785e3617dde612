// The line fitter: exact, collinear and noisy points, failures that leave the line alone, fixed
// options and strides.
#include "framework/math/mlinefitter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The tests fit lines to small point sets whose best line is known beforehand. EstimateLine
// supplies a starting line, RefineLine improves the line it is handed, and Fit is called directly
// where only the final result matters. Evaluate and EvaluateWithGradient expose the objective
// itself, taking six numbers: a point followed by a direction. Options such as a fixed point or
// direction are set on the fitter before fitting. Failing calls return false, and marker lines
// show that their output stays as it was.
MArray<MPoint3D> Points(std::initializer_list<MPoint3D> list) {
  MArray<MPoint3D> a;
  for (const MPoint3D& p : list) a.Add(p);
  return a;
}

TEST(MLineFit, TwoPoints) {
  const MArray<MPoint3D> pts = Points({{0, 0, 0}, {2, 0, 0}});
  MLineFit fit(pts);
  MLine3D line;
  ASSERT_TRUE(fit.EstimateLine(line));
  EXPECT_EQ(line.P0, MPoint3D(0, 0, 0));
  EXPECT_EQ(line.P1, MPoint3D(2, 0, 0));
  ASSERT_TRUE(fit.RefineLine(line));
  EXPECT_EQ(fit.GetValue(), 0.0);
  // The estimate ran from one point to the other, a length of 2; refining is expected to bring the
  // direction to unit length.
  EXPECT_NEAR(line.Direction(false).Norm(), 1.0, 1e-12);
  EXPECT_NEAR(line.Direction(false).x, 1.0, 1e-12);
  EXPECT_NEAR(line.Distance(MPoint3D(5, 0, 0)), 0.0, 1e-12);
}

TEST(MLineFit, ExactCollinearPointsAndDirectionSign) {
  // Points on p(s) = (1, 2, 3) + s (-2, 1, 0.5), listed towards negative x.
  MArray<MPoint3D> pts;
  const MPoint3D o(1, 2, 3), d(-2, 1, 0.5);
  // The parameter runs from -1.1 to 2.97, so x falls from 3.2 to -4.94 along the list.
  for (int i = 0; i < 12; ++i) pts.Add(o + (0.37 * i - 1.1) * d);
  MLineFit fit(pts);
  MLine3D line;
  ASSERT_TRUE(fit.Fit(line));
  const MPoint3D u = line.Direction(false);
  EXPECT_NEAR(u.Norm(), 1.0, 1e-6);
  EXPECT_GT(u.x, 0.0);  // largest component turned positive
  // The largest component of d is x = -2, so the expected direction is d reversed. A wrong sign
  // would make the dot product below -1 instead of 1.
  const MPoint3D expected = -1.0 * d.Normalized();
  EXPECT_NEAR(u.Normalized().Dot(expected), 1.0, 1e-10);
  for (int i = 0; i < pts.GetSize(); ++i) EXPECT_NEAR(line.Distance(pts[i]), 0.0, 1e-6);
  EXPECT_LT(fit.GetValue(), 1e-10);
}

TEST(MLineFit, NoisyPointsReachTheLeastSquaresLine) {
  // Symmetric offsets about the z axis: the best line is the z axis itself.
  MArray<MPoint3D> pts;
  for (int i = 0; i < 10; ++i) {
    const double z = i;
    const double e = (i % 2 == 0) ? 0.1 : -0.1;
    // Each height gets one point on either side of the axis, so the offsets cancel in pairs; the
    // alternating sign of e only swaps the order within a pair.
    pts.Add(MPoint3D(e, 0, z));
    pts.Add(MPoint3D(-e, 0, z));
  }
  MLineFit fit(pts);
  MLine3D line;
  ASSERT_TRUE(fit.Fit(line));
  // The data ends at z = 9, so checking at -50 and 50 magnifies a small tilt that would hardly
  // show among the points.
  EXPECT_NEAR(line.Distance(MPoint3D(0, 0, -50)), 0.0, 1e-5);
  EXPECT_NEAR(line.Distance(MPoint3D(0, 0, 50)), 0.0, 1e-5);
  // The value is a mean of squares: each of the 20 points is 0.1 away, giving 0.01.
  EXPECT_NEAR(fit.GetValue(), 0.01, 1e-9);
}

TEST(MLineFit, FailuresLeaveTheLineUnchanged) {
  const MArray<MPoint3D> same = Points({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  MLineFit fit(same);
  MLine3D line(MPoint3D(9, 9, 9), MPoint3D(8, 8, 8));
  // Coincident points define no direction, so there is nothing to estimate.
  EXPECT_FALSE(fit.EstimateLine(line));
  EXPECT_EQ(line.P0, MPoint3D(9, 9, 9));
  const MArray<MPoint3D> two = Points({{0, 0, 0}, {1, 0, 0}});
  MLineFit fixedDir(two);
  fixedDir.SetOption(MFitter::FixedDirection, true);
  // These two points would define a line, yet the estimate refuses once the direction is fixed.
  // Fit accepts the same option, as the next test shows.
  EXPECT_FALSE(fixedDir.EstimateLine(line));
  const MArray<MPoint3D> one = Points({{0, 0, 0}});
  EXPECT_FALSE(MLineFit(one).EstimateLine(line));
}

TEST(MLineFit, FixedOptions) {
  const MArray<MPoint3D> pts = Points({{1, 0, 0}, {1, 0, 2}, {1, 0, 4}, {1, 0, 6}});
  MLineFit fit(pts);
  fit.SetOption(MFitter::FixedDirection, true);
  MLine3D line;
  ASSERT_TRUE(fit.Fit(line));  // centroid (1, 0, 3) along the default (0, 0, 1)
  EXPECT_EQ(line.P0, MPoint3D(1, 0, 3));
  EXPECT_EQ(line.P1, MPoint3D(1, 0, 4));
  MLineFit both(pts);
  both.SetOption(MFitter::FixedPoint, true);
  both.SetOption(MFitter::FixedDirection, true);
  both.SetFixedPoint(MPoint3D(5, 5, 5));
  ASSERT_TRUE(both.Fit(line));
  // With point and direction both fixed, the data has no influence: P1 is the fixed point plus the
  // default direction (0, 0, 1).
  EXPECT_EQ(line.P0, MPoint3D(5, 5, 5));
  EXPECT_EQ(line.P1, MPoint3D(5, 5, 6));
  MLineFit pivot(pts);
  pivot.SetOption(MFitter::FixedPoint, true);
  // The pivot lies on the line through the points, so turning about it can still reach an exact
  // fit.
  pivot.SetFixedPoint(MPoint3D(1, 0, -2));
  ASSERT_TRUE(pivot.Fit(line));
  EXPECT_EQ(line.P0, MPoint3D(1, 0, -2));
  EXPECT_NEAR(line.Direction(true).z, 1.0, 1e-8);
}

TEST(MLineFit, ObjectiveStrideAndIndices) {
  const MArray<MPoint3D> pts = Points({{0, 1, 0}, {0, 2, 0}, {0, 3, 0}, {0, 4, 0}});
  MLineFit fit(pts);
  fit.SetStride(2);
  MVectorDense x(6);
  x.SetZero();
  x[5] = 1;  // the z axis
  double value = 0;
  ASSERT_TRUE(fit.Evaluate(x, value));
  // Stride 2 visits points 0 and 2, at distances 1 and 3 from the axis, and the sum 10 is divided
  // by the full count of 4.
  EXPECT_DOUBLE_EQ(value, (1.0 + 9.0) / 4);
  MIntegerArray idx;
  idx.Add(3);
  MLineFit one(pts, &idx);
  ASSERT_TRUE(one.Evaluate(x, value));
  // The index list selects only the point at y = 4, so the mean is 16 / 1.
  EXPECT_DOUBLE_EQ(value, 16.0);
  // The gradient agrees with finite differences.
  MLineFit full(pts);
  // The direction part has squared length 0.16 + 0.04 + 0.81 = 1.01, so the check does not rest on
  // a unit direction.
  const double p[6] = {0.3, -0.2, 0.1, 0.4, 0.2, 0.9};
  for (int i = 0; i < 6; ++i) x[i] = p[i];
  MVectorDense g(6);
  ASSERT_TRUE(full.EvaluateWithGradient(x, value, g));
  for (int i = 0; i < 6; ++i) {
    MVectorDense lo(x), hi(x);
    lo[i] -= 1e-6;
    hi[i] += 1e-6;
    double flo, fhi;
    full.Evaluate(lo, flo);
    full.Evaluate(hi, fhi);
    // A central difference: the two samples lie 2e-6 apart.
    EXPECT_NEAR(g[i], (fhi - flo) / 2e-6, 1e-6) << i;
  }
}

TEST(MLine2DFit, RegressionAndRefinement) {
  MArray<MPoint2D> pts;
  pts.Add(MPoint2D(0, 1));
  pts.Add(MPoint2D(1, 3));
  pts.Add(MPoint2D(2, 5));
  MLine2DFit fit(pts);
  MLine2D line;
  ASSERT_TRUE(fit.RegressionLine(line));
  // The points satisfy y = 2x + 1, and the line is returned by its points at x = 0 and x = 1.
  EXPECT_NEAR(line.GetP0().y, 1.0, 1e-14);
  EXPECT_NEAR(line.GetP1().y, 3.0, 1e-14);
  EXPECT_EQ(line.GetP0().x, 0.0);
  MLine2D far;
  ASSERT_TRUE(fit.FarthestPairLine(far));
  // The squared distance between the outer points is 4 + 16 = 20, against 5 for neighbours.
  EXPECT_EQ(far.GetP0(), MPoint2D(0, 1));
  EXPECT_EQ(far.GetP1(), MPoint2D(2, 5));
  ASSERT_TRUE(fit.RefineLine(far));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(far.Distance(pts[i], false), 0.0, 1e-6);

  MArray<MPoint2D> vertical;
  vertical.Add(MPoint2D(1, 0));
  vertical.Add(MPoint2D(1, 2));
  MLine2DFit v(vertical);
  MLine2D untouched(MPoint2D(7, 7), MPoint2D(8, 8));
  // Both points share x = 1, so y cannot be written as a function of x and no slope exists.
  EXPECT_FALSE(v.RegressionLine(untouched));
  EXPECT_EQ(untouched.GetP0(), MPoint2D(7, 7));
  MLine2D coincident(MPoint2D(1, 1), MPoint2D(1, 1));
  // Refinement needs a starting direction, which two equal points cannot give.
  EXPECT_FALSE(v.RefineLine(coincident));
}

}  // namespace
