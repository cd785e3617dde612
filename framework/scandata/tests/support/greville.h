// Greville abscissae of B-splines, for the tests that give a spline control values which make
// it reproduce a linear function.
#pragma once

#include <vector>

#include "framework/math/mbspline.h"

namespace bspline_test {

// Greville abscissae of a spline: the averages of k - 1 consecutive knots after the first.
inline std::vector<double> Greville(const MBSpline& s) {
  const int k = s.GetOrder(), n = s.GetControlPointCount();
  std::vector<double> g(n, 0.0);
  for (int i = 0; i < n; ++i) {
    for (int j = 1; j < k; ++j) g[i] += s.GetKnot(i + j);
    g[i] /= (k - 1);
  }
  return g;
}

}  // namespace bspline_test
