// The sphere fit of a scan's points.
#include "simulators/scene/scene_fit.h"

#include <cmath>

namespace scene {

SphereFit FitSphere(const std::vector<Vec3>& points, const Vec3& start) {
  // Gauss-Newton on the distances to the surface; the start radius is the mean distance.
  double s[4] = {start[0], start[1], start[2], 0};
  for (const Vec3& p : points) s[3] += std::hypot(p[0] - s[0], p[1] - s[1], p[2] - s[2]);
  s[3] /= static_cast<double>(points.size());
  for (int iteration = 0; iteration < 20; ++iteration) {
    double a[4][5] = {};
    for (const Vec3& p : points) {
      const double d = std::hypot(p[0] - s[0], p[1] - s[1], p[2] - s[2]);
      const double j[4] = {-(p[0] - s[0]) / d, -(p[1] - s[1]) / d, -(p[2] - s[2]) / d, -1};
      for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 4; ++k) a[i][k] += j[i] * j[k];
        a[i][4] -= j[i] * (d - s[3]);
      }
    }
    // Gauss-Jordan without pivoting: the normal matrix is positive definite.
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < 4; ++k) {
        if (k == i) continue;
        const double f = a[k][i] / a[i][i];
        for (int m = i; m < 5; ++m) a[k][m] -= f * a[i][m];
      }
    }
    for (int i = 0; i < 4; ++i) s[i] += a[i][4] / a[i][i];
  }
  return {{s[0], s[1], s[2]}, s[3]};
}

}  // namespace scene
