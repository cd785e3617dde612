/*
 * Solves small scalar equations and compares numbers within tolerances; SolveSinCos relies on both
 * NormalizeAngle and the relative comparison.
 */
#include "framework/math/mscalar.h"

#include <cmath>

namespace {
constexpr double kScalarPi = 3.141592653589793;
}

double NormalizeAngle(double x) {
  const double q = x / kScalarPi;
  double n = std::floor(q);
  // Moving an exact multiple down one step puts x in (n pi, (n + 1) pi], which is what lets pi
  // stay and turns -pi into pi. For 3 pi / 2, n = 1 is odd, so 2 pi is subtracted and -pi/2
  // results.
  if (n == q) n -= 1.0;
  const bool even = std::fmod(n, 2.0) == 0.0;
  return even ? x - n * kScalarPi : x - (n + 1.0) * kScalarPi;
}

int SolveQuadratic(double a, double b, double c, double& x1, double& x2) {
  if (a == 0.0) {
    if (b == 0.0) return c == 0.0 ? -1 : 0;
    x1 = -c / b;
    return 1;
  }
  const double disc = b * b - 4.0 * a * c;
  if (disc < 0.0) return 0;
  if (disc == 0.0) {
    x1 = -b / (2.0 * a);
    return 1;
  }
  const double root = std::sqrt(disc);
  // For positive a this is the larger root; RotationOntoLine takes its first landing from it.
  x1 = (root - b) / (2.0 * a);
  x2 = (-b - root) / (2.0 * a);
  return 2;
}

int SolveSinCos(double a, double b, double c, double& t1, double& t2) {
  const double r = std::sqrt(a * a + b * b);
  if (r == 0.0) return -2;
  const double s = c / r;
  // Rewrites the left side as r sin(t + phi), with sin phi = a / r and cos phi = b / r. asin
  // covers only the half with a non-negative cosine, hence the reflection below.
  double phi = std::asin(a / r);
  if (b / r < 0.0) phi = kScalarPi - phi;
  // Tested before the range check, so an s that rounding has put just above 1 still counts as a
  // single solution.
  if (AreRelativelyEqual(std::fabs(s), 1.0, 1e-10)) {
    t1 = s > 0.0 ? NormalizeAngle(kScalarPi / 2.0 - phi) : NormalizeAngle(-kScalarPi / 2.0 - phi);
    return 1;
  }
  if (std::fabs(s) > 1.0) return -1;
  const double alpha = std::asin(s);
  t1 = NormalizeAngle(alpha - phi);
  t2 = NormalizeAngle(kScalarPi - alpha - phi);
  return 2;
}

bool IsWithinRatio(double u, double v, double ratio) {
  const double mn = u < v ? u : v;
  const double mx = u < v ? v : u;
  // With ratio 0.1, 100 and 105 pass because 105 is at most 110; the second test mirrors this for
  // negative pairs.
  if (mn >= 0.0 && mx <= (1.0 + ratio) * mn) return true;
  return mx <= 0.0 && mn >= (1.0 + ratio) * mx;
}

bool AreRelativelyEqual(double a, double b, double tolerance) {
  return IsWithinRatio(a, b, tolerance);
}

bool AreAbsolutelyEqual(double a, double b, double tolerance) {
  return std::fabs(a - b) <= tolerance;
}

bool AreNearlyEqual(double a, double b, double absoluteTolerance, double relativeTolerance) {
  return AreAbsolutelyEqual(a, b, absoluteTolerance) ||
         AreRelativelyEqual(a, b, relativeTolerance);
}
