// The scalar helpers: angle normalising, quadratic and sine-cosine equations, ratio checks and NaN
// comparisons.
#include "framework/math/mscalar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The result lies in (-pi, pi]: -pi itself moves up to +pi, while +pi stays. Whole turns are added
// or removed, so -3 pi/2 becomes pi/2.
TEST(NormalizeAngle, ReducesIntoHalfOpenTurn) {
  const struct { double in, out; } cases[] = {
      {M_PI, M_PI}, {-M_PI, M_PI}, {0.0, 0.0}, {2 * M_PI, 0.0},
      {3 * M_PI, M_PI}, {-3 * M_PI / 2, M_PI / 2}, {7.0, 7.0 - 2 * M_PI}, {-0.5, -0.5},
  };
  for (const auto& c : cases) EXPECT_NEAR(NormalizeAngle(c.in), c.out, 1e-14) << c.in;
}

TEST(SolveQuadratic, CountsAndRoots) {
  double x1 = 99, x2 = 99;
  // -1 means that every x is a solution, 0 that there is none. With no root the outputs keep their
  // old values.
  EXPECT_EQ(SolveQuadratic(0, 0, 0, x1, x2), -1);
  EXPECT_EQ(SolveQuadratic(0, 0, 1, x1, x2), 0);
  EXPECT_EQ(x1, 99);
  // A zero leading coefficient falls back to the linear equation 2x - 4 = 0, with its root in x1.
  ASSERT_EQ(SolveQuadratic(0, 2, -4, x1, x2), 1);
  EXPECT_EQ(x1, 2);
  ASSERT_EQ(SolveQuadratic(1, -3, 2, x1, x2), 2);
  EXPECT_EQ(x1, 2);
  EXPECT_EQ(x2, 1);
  // The discriminant is 4 - 4 = 0, and a double root is counted once.
  ASSERT_EQ(SolveQuadratic(1, 2, 1, x1, x2), 1);
  EXPECT_EQ(x1, -1);
  EXPECT_EQ(SolveQuadratic(1, 0, 1, x1, x2), 0);
}

// The equation is a cos t + b sin t = c. The result is the number of solutions, -1 when c is out
// of reach (cos t = 2) and -2 when a and b are both zero.
TEST(SolveSinCos, SolutionsSatisfyTheEquation) {
  double t1 = 0, t2 = 0;
  ASSERT_EQ(SolveSinCos(1, 0, 0.5, t1, t2), 2);
  EXPECT_NEAR(t1, -M_PI / 3, 1e-14);
  EXPECT_NEAR(t2, M_PI / 3, 1e-14);
  EXPECT_EQ(SolveSinCos(0, 0, 1, t1, t2), -2);
  EXPECT_EQ(SolveSinCos(1, 0, 2, t1, t2), -1);
  ASSERT_EQ(SolveSinCos(0, 1, 1, t1, t2), 1);
  EXPECT_NEAR(t1, M_PI / 2, 1e-14);
  // A general case, checked against the equation itself.
  const double a = -0.7, b = 1.9, c = 0.4;
  ASSERT_EQ(SolveSinCos(a, b, c, t1, t2), 2);
  EXPECT_NEAR(a * std::cos(t1) + b * std::sin(t1), c, 1e-12);
  EXPECT_NEAR(a * std::cos(t2) + b * std::sin(t2), c, 1e-12);
}

TEST(IsWithinRatio, SameSignAndFactor) {
  // A tolerance of 0.1 allows a factor of 1.1, so 1.05 passes and 1.2 does not. Opposite signs
  // fail at any tolerance tried here, and zero matches zero but not 1e-300.
  EXPECT_TRUE(IsWithinRatio(1, 1.05, 0.1));
  EXPECT_FALSE(IsWithinRatio(1, 1.2, 0.1));
  EXPECT_TRUE(IsWithinRatio(-1, -1.05, 0.1));
  EXPECT_FALSE(IsWithinRatio(-1, 1, 10));
  EXPECT_TRUE(IsWithinRatio(0, 0, 0));
  EXPECT_FALSE(IsWithinRatio(0, 1e-300, 0.1));
  EXPECT_TRUE(AreRelativelyEqual(1000.0, 1000.0 + 1e-8, 1e-10));
  EXPECT_FALSE(AreRelativelyEqual(0.0, 1e-11, 1e-10));
  // Near zero a relative test fails even for 1e-11; the additional absolute tolerance accepts it.
  EXPECT_TRUE(AreNearlyEqual(0.0, 1e-11, 1e-10, 1e-10));
}

TEST(Predicates, NaNComparesFalse) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(Equal(nan, nan));
  EXPECT_FALSE(Less(nan, 1));
  EXPECT_FALSE(LessOrEqual(nan, 1));
  EXPECT_FALSE(Greater(1, nan));
  // Both NaN still gives false, so GreaterOrEqual cannot be written as the negation of Less.
  EXPECT_FALSE(GreaterOrEqual(nan, nan));
  EXPECT_TRUE(LessOrEqual(1, 1));
}

}  // namespace
