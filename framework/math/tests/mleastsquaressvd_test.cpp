// SolveLeastSquaresSvd: several right-hand sides in one solve, the singular-value ratio, refusals.
#include "framework/math/mleastsquaressvd.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "framework/math/mleastsquares.h"

namespace {

// Rows (1, t, t^2) at t = 0 .. 5: a quadratic fit.
MMatrixDense Quadratic(int rows) {
  MMatrixDense a(rows, 3);
  for (int i = 0; i < rows; ++i) {
    a.ElementRef(i, 0) = 1.0;
    a.ElementRef(i, 1) = i;
    a.ElementRef(i, 2) = i * i;
  }
  return a;
}

TEST(SolveLeastSquaresSvd, EachRightHandSideAsMLinearLSQSolvesIt) {
  const MMatrixDense a = Quadratic(6);
  MMatrixDense b(6, 2);
  for (int i = 0; i < 6; ++i) {
    // The data follow 1 + 0.5 t - 0.25 t^2 with an alternating error of 0.01, so the fit must come
    // out close to these coefficients.
    b.ElementRef(i, 0) = 1.0 + 0.5 * i - 0.25 * i * i + (i % 2 ? 0.01 : -0.01);
    b.ElementRef(i, 1) = std::sin(i);
  }
  MMatrixDense work = a;
  // The solve returns its solutions in place of the right-hand sides, so it gets copies, and a and
  // b stay intact for the comparison below.
  MMatrixDense x = b;
  MVectorDense singular;
  ASSERT_TRUE(SolveLeastSquaresSvd(work, x, DBL_MAX, singular));
  ASSERT_EQ(singular.GetSize(), 3);
  // Singular values are expected in descending order; the ratio test further down relies on the
  // first being the largest.
  EXPECT_GT(singular[0], singular[1]);
  EXPECT_GT(singular[1], singular[2]);
  for (int c = 0; c < 2; ++c) {
    // Solves one column at a time as the reference. Only the first three rows of x hold solution
    // values, although it has six rows.
    MLinearLSQ lsq(a, b.GetColumn(c));
    MVectorDense expected;
    ASSERT_TRUE(lsq.Solve(expected));
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(x.GetElement(j, c), expected[j], 1e-12) << c << ", " << j;
  }
  EXPECT_NEAR(x.GetElement(0, 0), 1.0, 0.05);
  EXPECT_NEAR(x.GetElement(2, 0), -0.25, 0.01);
}

// The third column repeats the first but for 1e-9: with a ratio of 1e4 its singular value is
// dropped and the minimum-norm solution splits the weight, as MLinearLSQ does.
TEST(SolveLeastSquaresSvd, DropsSingularValuesBelowTheRatio) {
  MMatrixDense a = Quadratic(5);
  for (int i = 0; i < 5; ++i) a.ElementRef(i, 2) = 1.0 + (i == 2 ? 1e-9 : 0.0);
  MMatrixDense b(5, 1);
  for (int i = 0; i < 5; ++i) b.ElementRef(i, 0) = 2.0 + 3.0 * i;
  // The reference is built and solved first, because the call below overwrites b with the
  // solution.
  MLinearLSQ lsq(a, b.GetColumn(0));
  lsq.SetThreshold(1e4);
  MVectorDense expected;
  ASSERT_TRUE(lsq.Solve(expected));
  MVectorDense singular;
  ASSERT_TRUE(SolveLeastSquaresSvd(a, b, 1e4, singular));
  EXPECT_LT(singular[2], singular[0] / 1e4);
  for (int j = 0; j < 3; ++j) EXPECT_NEAR(b.GetElement(j, 0), expected[j], 1e-9) << j;
  // The data are 2 + 3 t and two nearly equal columns share the constant: the shortest solution
  // splits 2 into 1 and 1.
  EXPECT_NEAR(b.GetElement(0, 0), 1.0, 1e-9);
  EXPECT_NEAR(b.GetElement(2, 0), 1.0, 1e-9);
}

// Fewer equations than unknowns: b has room for the n solution values.
TEST(SolveLeastSquaresSvd, UnderdeterminedGivesTheMinimumNormSolution) {
  MMatrixDense a(1, 2);
  a.ElementRef(0, 0) = 1.0;
  a.ElementRef(0, 1) = 1.0;
  // Two rows for a single equation: the first carries the right-hand side, and the solution needs
  // both.
  MMatrixDense b(2, 1);
  b.ElementRef(0, 0) = 2.0;
  MVectorDense singular;
  ASSERT_TRUE(SolveLeastSquaresSvd(a, b, DBL_MAX, singular));
  // Every pair with the sum 2 solves the equation; (1, 1) has the smallest norm, while (2, 0)
  // would be longer.
  EXPECT_NEAR(b.GetElement(0, 0), 1.0, 1e-12);
  EXPECT_NEAR(b.GetElement(1, 0), 1.0, 1e-12);
}

TEST(SolveLeastSquaresSvd, RefusesMisshapedAndNonFiniteSystems) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One refusal per row: the shapes of both matrices, the value placed in each, and a text that
  // names the case when it fails.
  struct Row {
    const char* what;
    int aRows, aCols, bRows, bCols;
    double aValue, bValue;
  } rows[] = {
      {"empty matrix", 0, 0, 0, 1, 1.0, 1.0},
      {"no right-hand side", 4, 2, 4, 0, 1.0, 1.0},
      {"right-hand sides too short", 4, 2, 3, 1, 1.0, 1.0},
      {"room missing for the solution", 1, 2, 1, 1, 1.0, 1.0},
      {"NaN in the matrix", 4, 2, 4, 1, nan, 1.0},
      {"infinity in the right-hand side", 4, 2, 4, 1, 1.0, -inf},
  };
  for (const Row& r : rows) {
    MMatrixDense a(r.aRows, r.aCols);
    a.SetAll(1.0);
    // The special value goes into the last matrix element, so a check that stops early would miss
    // it. The guard keeps the empty matrix from being indexed.
    if (r.aRows > 0) a.ElementRef(r.aRows - 1, r.aCols - 1) = r.aValue;
    MMatrixDense b(r.bRows, r.bCols);
    b.SetAll(1.0);
    // A right-hand side without rows or columns has no element to set.
    if (r.bRows > 0 && r.bCols > 0) b.ElementRef(0, 0) = r.bValue;
    MVectorDense singular;
    EXPECT_FALSE(SolveLeastSquaresSvd(a, b, DBL_MAX, singular)) << r.what;
  }
}

}  // namespace
