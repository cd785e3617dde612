// The linear least-squares solver: overdetermined and consistent systems, dropped components and
// reuse of the decomposition.
#include "framework/math/mleastsquares.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

// y = 1 + 2 t sampled at t = 0, 1, 2 with noise (+0.1, -0.2, +0.1).
void FillLineFit(MLinearLSQ& lsq) {
  // Column 0 is constant and column 1 holds t, so x[0] is the intercept and x[1] the slope.
  const double t[] = {0, 1, 2};
  const double y[] = {1.1, 2.8, 5.1};
  for (int i = 0; i < 3; ++i) {
    lsq.CoefficientRef(i, 0) = 1.0;
    lsq.CoefficientRef(i, 1) = t[i];
    lsq.RhsRef(i) = y[i];
  }
}

TEST(MLinearLSQ, OverdeterminedSolutionAndOrthogonalResidual) {
  MLinearLSQ lsq(3, 2);
  const double t[] = {0, 1, 2};
  const double y[] = {1.1, 2.8, 5.1};
  for (int i = 0; i < 3; ++i) {
    lsq.CoefficientRef(i, 0) = 1.0;
    lsq.CoefficientRef(i, 1) = t[i];
    lsq.RhsRef(i) = y[i];
  }
  MVectorDense x(2), r;
  ASSERT_TRUE(lsq.SolveWithResidual(x, r));
  // Normal equations: [3 3; 3 5] x = [9; 13] -> x = (1, 2).
  EXPECT_NEAR(x[0], 1.0, 1e-14);
  EXPECT_NEAR(x[1], 2.0, 1e-14);
  ASSERT_EQ(r.GetSize(), 3);
  // The residual is A x - b: the fitted values 1, 3, 5 less the data 1.1, 2.8, 5.1 give -0.1, 0.2,
  // -0.1.
  EXPECT_NEAR(r[0], -0.1, 1e-14);
  EXPECT_NEAR(r[1], 0.2, 1e-14);
  // The residual is orthogonal to both columns.
  EXPECT_NEAR(r[0] + r[1] + r[2], 0.0, 1e-14);
  EXPECT_NEAR(r[1] + 2 * r[2], 0.0, 1e-14);
  double sum = 0;
  ASSERT_TRUE(lsq.ResidualSquaredSum(x, sum));
  // The squares add up to 0.01 + 0.04 + 0.01.
  EXPECT_NEAR(sum, 0.06, 1e-14);
}

TEST(MLinearLSQ, SolutionIsSizedToTheUnknowns) {
  // The vector comes in empty, too short and too long; each time the solver must resize it to the
  // two unknowns.
  for (int given : {0, 1, 5}) {
    MLinearLSQ lsq(3, 2);
    FillLineFit(lsq);
    MVectorDense x(given), r;
    ASSERT_TRUE(lsq.SolveWithResidual(x, r)) << given;
    ASSERT_EQ(x.GetSize(), 2) << given;
    EXPECT_NEAR(x[1], 2.0, 1e-14) << given;
  }
}

TEST(MLinearLSQ, ConsistentSystemHasZeroResidual) {
  // Stored row by row as (1, 0), (0, 1), (1, 1). The third equation is the sum of the first two,
  // and so is its right-hand side: 2 - 1 = 1.
  const double a[] = {1, 0, 0, 1, 1, 1};
  MVectorDense b(3);
  b[0] = 2;
  b[1] = -1;
  b[2] = 1;
  MLinearLSQ lsq(MMatrixDense(3, 2, a), b);
  MVectorDense x(2), r;
  ASSERT_TRUE(lsq.SolveWithResidual(x, r));
  EXPECT_NEAR(x[0], 2.0, 1e-14);
  EXPECT_NEAR(x[1], -1.0, 1e-14);
  EXPECT_LT(r.Norm(), 1e-14);
}

TEST(MLinearLSQ, ZeroColumnAndThresholdDropComponents) {
  MLinearLSQ lsq(3, 3);
  // Column 1 is zero; column 2 is tiny (singular value 1e-5 against about 1).
  for (int i = 0; i < 3; ++i) {
    lsq.CoefficientRef(i, 0) = 1.0;
    lsq.CoefficientRef(i, 1) = 0.0;
    lsq.CoefficientRef(i, 2) = i == 1 ? 1e-5 : 0.0;
    // The right-hand side is twice column 0 plus once column 2, so the full solution is 2 and 1 in
    // those places.
    lsq.RhsRef(i) = 2.0 + (i == 1 ? 1e-5 : 0.0);
  }
  MVectorDense x(3);
  ASSERT_TRUE(lsq.Solve(x));
  EXPECT_NEAR(x[0], 2.0, 1e-9);
  // Nothing in the equations fixes the unknown of the zero column; dropping its component gives
  // exactly 0.
  EXPECT_EQ(x[1], 0.0);
  EXPECT_NEAR(x[2], 1.0, 1e-6);

  // The threshold is the largest allowed ratio between the greatest singular value and one that is
  // kept. The next solve must honour it although no coefficient changed.
  lsq.SetThreshold(10000.0);
  ASSERT_TRUE(lsq.Solve(x));
  EXPECT_EQ(x[1], 0.0);
  EXPECT_LT(std::fabs(x[2]), 1e-4);  // about 8e-6 is below sqrt(3) / 10000: dropped
}

TEST(MLinearLSQ, CoefficientChangeForcesANewDecompositionButRhsDoesNot) {
  MLinearLSQ lsq(3, 2);
  FillLineFit(lsq);
  MVectorDense x(2);
  ASSERT_TRUE(lsq.Solve(x));
  // A new right-hand side reuses the factors: y = 3 - t exactly.
  for (int i = 0; i < 3; ++i) lsq.RhsRef(i) = 3.0 - i;
  ASSERT_TRUE(lsq.Solve(x));
  EXPECT_NEAR(x[0], 3.0, 1e-14);
  EXPECT_NEAR(x[1], -1.0, 1e-14);
  // Doubling column 1 halves the slope only when A is decomposed again.
  for (int i = 0; i < 3; ++i) lsq.CoefficientRef(i, 1) = 2.0 * i;
  ASSERT_TRUE(lsq.Solve(x));
  // With column 1 now 0, 2, 4 and the data still 3 - t, the slope is -1 / 2. Old factors would
  // still give -1.
  EXPECT_NEAR(x[1], -0.5, 1e-14);
}

TEST(MLinearLSQ, SolveWithAGivenRightHandSideAndSingularValues) {
  MLinearLSQ lsq(3, 2);
  FillLineFit(lsq);
  MVectorDense b(3), x(2);
  b[0] = 0;
  b[1] = 1;
  b[2] = 2;
  // This overload takes its own right-hand side in place of the stored one. A ratio of DBL_MAX
  // puts the cut practically at zero, so both components stay.
  ASSERT_TRUE(lsq.Solve(x, b, DBL_MAX));
  EXPECT_NEAR(x[0], 0.0, 1e-14);
  EXPECT_NEAR(x[1], 1.0, 1e-14);
  const MVectorDense& s = lsq.GetSingularValues();
  ASSERT_EQ(s.GetSize(), 2);
  // Eigenvalues of A^T A = [3 3; 3 5] are 4 +- sqrt(10).
  EXPECT_NEAR(s[0], std::sqrt(4 + std::sqrt(10.0)), 1e-14);
  // The eigenvalues have the sum 8 and the product 16 - 10 = 6, matching the trace and the
  // determinant 15 - 9 of A^T A.
  EXPECT_NEAR(s[1], std::sqrt(4 - std::sqrt(10.0)), 1e-14);
}

TEST(MLinearLSQ, NoEquationsFailsAndResizingStartsOver) {
  MLinearLSQ lsq(0, 2);
  MVectorDense x(2);
  EXPECT_FALSE(lsq.Solve(x));
  // Resizing leaves a zeroed system, so only the diagonal has to be filled in below.
  lsq.SetSize(2, 2);
  EXPECT_EQ(lsq.GetCoefficient(1, 1), 0.0);
  EXPECT_EQ(lsq.GetRhs(1), 0.0);
  lsq.CoefficientRef(0, 0) = 2;
  lsq.CoefficientRef(1, 1) = 4;
  lsq.RhsRef(0) = 1;
  lsq.RhsRef(1) = 1;
  ASSERT_TRUE(lsq.Solve(x));
  EXPECT_NEAR(x[0], 0.5, 1e-15);
  EXPECT_NEAR(x[1], 0.25, 1e-15);
}

TEST(MLinearLSQ, NonFiniteCoefficientFailsUntilReplaced) {
  MLinearLSQ lsq(3, 2);
  FillLineFit(lsq);
  lsq.CoefficientRef(2, 1) = INFINITY;
  MVectorDense x(2);
  EXPECT_FALSE(lsq.Solve(x));
  lsq.CoefficientRef(2, 1) = 2.0;
  // A failed decomposition must not stick: writing the coefficient again makes the next solve
  // start afresh.
  ASSERT_TRUE(lsq.Solve(x));
  EXPECT_TRUE(std::isfinite(x[0]) && std::isfinite(x[1]));
}

}  // namespace
