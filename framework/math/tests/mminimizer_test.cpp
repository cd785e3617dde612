// The conjugate-gradient minimizers on the bowl and Rosenbrock's valley, the iteration limit and
// the coordinate method.
#include "framework/math/mminimizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// f = (x - 1)^2 + 4 (y + 2)^2.
class Bowl : public IFunctionNWithDeriv {
 public:
  // Counts each Evaluate call, including the one made inside EvaluateWithGradient, so a test can
  // tell whether a minimiser did any work of its own.
  int evaluations = 0;
  int GetDimension() override { return 2; }
  bool Evaluate(const MVectorDense& v, double& value) override {
    ++evaluations;
    value = (v[0] - 1) * (v[0] - 1) + 4 * (v[1] + 2) * (v[1] + 2);
    return true;
  }
  bool EvaluateWithGradient(const MVectorDense& v, double& value, MVectorDense& g) override {
    Evaluate(v, value);
    g[0] = 2 * (v[0] - 1);
    g[1] = 8 * (v[1] + 2);
    return true;
  }
};

// Rosenbrock's valley, minimum at (1, 1).
class Rosenbrock : public IFunctionNWithDeriv {
 public:
  int GetDimension() override { return 2; }
  bool Evaluate(const MVectorDense& v, double& value) override {
    value = 100 * std::pow(v[1] - v[0] * v[0], 2) + std::pow(1 - v[0], 2);
    return true;
  }
  bool EvaluateWithGradient(const MVectorDense& v, double& value, MVectorDense& g) override {
    Evaluate(v, value);
    g[0] = -400 * v[0] * (v[1] - v[0] * v[0]) - 2 * (1 - v[0]);
    g[1] = 200 * (v[1] - v[0] * v[0]);
    return true;
  }
};

// The gradient call succeeds while plain evaluation fails, so the starting point is accepted and
// the failure first appears when a line search asks for a value.
class Failing : public IFunctionNWithDeriv {
 public:
  int GetDimension() override { return 1; }
  bool Evaluate(const MVectorDense&, double&) override { return false; }
  bool EvaluateWithGradient(const MVectorDense&, double& value, MVectorDense& g) override {
    value = 1.0;
    g[0] = 1.0;
    return true;
  }
};

// Minimize expects the value and gradient at the start to be filled in already, so they are
// computed here first. That costs one evaluation, which the counting test allows for. x is updated
// in place, fx ends as the final value, and value receives it only when a pointer is given.
template <class F>
int Minimise(F& f, MVectorDense& x, int method, int maxIterations = 100, double* value = nullptr) {
  MVectorDense g(f.GetDimension());
  double fx;
  f.EvaluateWithGradient(x, fx, g);
  MFletcherReevesF minimiser(f);
  const int result = minimiser.Minimize(x, fx, g, maxIterations, 1e-12, 1e-12, method, 1e-8);
  if (value) *value = fx;
  return result;
}

MVectorDense Point(double a, double b) {
  MVectorDense v(2);
  v[0] = a;
  v[1] = b;
  return v;
}

TEST(MFletcherReevesF, EveryMethodFindsTheBowlMinimum) {
  for (int method : {0, 1, 2, 3}) {
    // A fresh function and start for each method keep the runs independent. The curvatures, 2
    // along x and 8 along y, differ, so the negative gradient at the origin, (2, -16), does not
    // point at the minimum (1, -2).
    Bowl f;
    MVectorDense x = Point(0, 0);
    double value;
    ASSERT_EQ(Minimise(f, x, method, 200, &value), MFletcherReevesF::Converged) << method;
    EXPECT_NEAR(x[0], 1.0, 1e-5) << method;
    EXPECT_NEAR(x[1], -2.0, 1e-5) << method;
    EXPECT_LT(value, 1e-9);
  }
}

TEST(MFletcherReevesF, PolakRibiereIsQuickOnTheBowl) {
  Bowl f;
  MVectorDense x = Point(0, 0);
  // On a quadratic in two variables, conjugate directions with exact line searches arrive in two
  // steps; the limit of 6 leaves room for inexact searches and the convergence check.
  EXPECT_EQ(Minimise(f, x, MFletcherReevesF::PolakRibiere, 6), MFletcherReevesF::Converged);
}

TEST(MFletcherReevesF, PolakRibiereFollowsRosenbrocksValley) {
  Rosenbrock f;
  MVectorDense x = Point(-1.2, 1.0);
  ASSERT_EQ(Minimise(f, x, MFletcherReevesF::PolakRibiere, 1000), MFletcherReevesF::Converged);
  EXPECT_NEAR(x[0], 1.0, 1e-3);
  // The valley floor follows y = x^2, so near (1, 1) an error of 1e-3 in x comes with about 2e-3
  // in y.
  EXPECT_NEAR(x[1], 1.0, 2e-3);
}

TEST(MFletcherReevesF, ZeroGradientConvergesWithoutMoving) {
  Bowl f;
  // Both gradient components are exactly zero at this point, so there is no direction to search.
  // The exact comparisons below hold only if no step is taken.
  MVectorDense x = Point(1, -2);
  ASSERT_EQ(Minimise(f, x, MFletcherReevesF::PolakRibiere), MFletcherReevesF::Converged);
  EXPECT_EQ(x[0], 1.0);
  EXPECT_EQ(x[1], -2.0);
}

TEST(MFletcherReevesF, IterationLimitAndFailure) {
  Bowl f;
  MVectorDense x = Point(0, 0);
  // A limit of 0 must return before the first line search.
  EXPECT_EQ(Minimise(f, x, MFletcherReevesF::PolakRibiere, 0), MFletcherReevesF::IterationLimit);
  EXPECT_EQ(f.evaluations, 1);  // only the caller's evaluation
  // One steepest descent step from the origin cannot reach the minimum, so the limit is hit again.
  EXPECT_EQ(Minimise(f, x, MFletcherReevesF::SteepestDescent, 1), MFletcherReevesF::IterationLimit);

  Failing bad;
  MVectorDense y(1);
  y[0] = 0.0;
  EXPECT_EQ(Minimise(bad, y, MFletcherReevesF::PolakRibiere), MFletcherReevesF::Failed);
  // A failed run must leave the caller's point where it started.
  EXPECT_EQ(y[0], 0.0);
}

// Records the search directions of the line minimisations.
class DirectionRecorder : public MFletcherReevesF {
 public:
  using MFletcherReevesF::MFletcherReevesF;
  // One entry for each line minimisation, in call order, scaled to unit length so that axes can be
  // recognised whatever the length of h.
  std::vector<std::pair<double, double>> directions;
  // Minimize reaches its line search through this virtual method, so the override sees each
  // direction and then hands the work to the base class unchanged.
  bool LineMinimise(const MVectorDense& x, double fx, const MVectorDense& g,
                    const MVectorDense& h, double& step, double& fmin, double tol) override {
    const double n = h.Norm();
    directions.emplace_back(h[0] / n, h[1] / n);
    return MFletcherReevesF::LineMinimise(x, fx, g, h, step, fmin, tol);
  }
};

TEST(MFletcherReevesF, CoordinateMethodAlternatesAxesAndRestartsEveryTwoNIterations) {
  // f = (x - 1)^2 + 4 (y + 2)^2 + x y keeps the gradient off the axes.
  class Coupled : public Bowl {
   public:
    bool EvaluateWithGradient(const MVectorDense& v, double& value, MVectorDense& g) override {
      Evaluate(v, value);
      // The x y term adds y to the first component and x to the second. At the start (3, 3) this
      // gives 7 and 43, well away from either axis.
      g[0] = 2 * (v[0] - 1) + v[1];
      g[1] = 8 * (v[1] + 2) + v[0];
      return true;
    }
    bool Evaluate(const MVectorDense& v, double& value) override {
      // The base call has to come first, because it assigns value and the coupling term is added
      // to it.
      Bowl::Evaluate(v, value);
      value += v[0] * v[1];
      return true;
    }
  } f;
  MVectorDense x = Point(3, 3), g(2);
  double fx;
  f.EvaluateWithGradient(x, fx, g);
  DirectionRecorder m(f);
  // Zero tolerances keep the run going to its limit of 5, so iterations 0 to 4 each record a
  // direction.
  const int result = m.Minimize(x, fx, g, 5, 0.0, 0.0, MFletcherReevesF::Coordinates, 1e-10);
  EXPECT_EQ(result, MFletcherReevesF::IterationLimit) << x[0] << " " << x[1] << " " << fx;
  // An assertion that ends the test here protects the indexing up to element 4 below.
  ASSERT_GE(m.directions.size(), 5u);
  // Accepts an axis in either sense, but the other component must be exactly zero.
  auto unit = [](std::pair<double, double> d) {
    return (std::fabs(std::fabs(d.first) - 1) < 1e-12 && d.second == 0) ||
           (std::fabs(std::fabs(d.second) - 1) < 1e-12 && d.first == 0);
  };
  EXPECT_FALSE(unit(m.directions[0]));  // the start: negative gradient
  EXPECT_EQ(m.directions[1], std::make_pair(0.0, 1.0));  // coordinate 1 mod 2
  EXPECT_EQ(m.directions[2], std::make_pair(1.0, 0.0));
  EXPECT_EQ(m.directions[3], std::make_pair(0.0, 1.0));
  EXPECT_FALSE(unit(m.directions[4]));  // iteration 4 = 2n: reset to the negative gradient
}

// f(t) = (t + 3)^2 along the one variable.
class Shifted : public IFunctionNWithDeriv {
 public:
  // Positions tried through Evaluate, in order. EvaluateWithGradient computes its value itself and
  // records nothing, so the list holds plain trial evaluations only.
  std::vector<double> points;
  int GetDimension() override { return 1; }
  bool Evaluate(const MVectorDense& v, double& value) override {
    points.push_back(v[0]);
    value = (v[0] + 3) * (v[0] + 3);
    return true;
  }
  bool EvaluateWithGradient(const MVectorDense& v, double& value, MVectorDense& g) override {
    value = (v[0] + 3) * (v[0] + 3);
    g[0] = 2 * (v[0] + 3);
    return true;
  }
};

TEST(MFletcherReevesF, UphillFirstStepMakesTheBracketSearchTheNegativeSide) {
  Shifted f;
  MFletcherReevesF m(f);
  MVectorDense x(1), g(1), h(1);
  x[0] = 0.0;
  // The gradient and the value 9.0 passed below match the function at 0: 2 x (0 + 3) = 6 and (0 +
  // 3)^2 = 9. LineMinimise takes both from the caller.
  g[0] = 6.0;
  h[0] = 1.0;  // a direction that points uphill
  double step = 0, fmin = 0;
  ASSERT_TRUE(m.LineMinimise(x, 9.0, g, h, step, fmin, 1e-8));
  // The step is a signed multiple of h, so a minimum behind the start comes back as a negative
  // step.
  EXPECT_NEAR(step, -3.0, 1e-6);
  EXPECT_NEAR(fmin, 0.0, 1e-10);
  ASSERT_GE(f.points.size(), 2u);
  EXPECT_EQ(f.points[0], 1.0);   // the first trial step, uphill
  EXPECT_EQ(f.points[1], -1.0);  // then the other side: c = b + (b - a) with a = 1, b = 0
}

TEST(MFletcherReevesF, BrentRejectsAnInvalidBracket) {
  Shifted f;
  MFletcherReevesF m(f);
  double x, fx;
  // The two calls break one condition each: here the points are in order but the middle value 2
  // exceeds 1; below, the middle value is the lowest but 3 lies outside 0 to 2.
  EXPECT_FALSE(m.Brent(0, 1, 2, 1.0, 2.0, 3.0, 1e-8, 1e-10, x, fx));  // fb > fa
  EXPECT_FALSE(m.Brent(0, 3, 2, 5.0, 1.0, 3.0, 1e-8, 1e-10, x, fx));  // b outside
}

}  // namespace
