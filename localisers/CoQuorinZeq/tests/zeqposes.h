// Poses of a probe made about known geometry for the qualification's tests: the ball centre of a
// known tip offset held on one pivot point (a cone) or on a sphere of known radius.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "framework/math/mtransform.h"

namespace zeq_test {

struct Vec {
  double x, y, z;
};

// R = Rz(yaw) Ry(tilt) Rx(roll), angles in degrees.
inline MTransform3D Rotation(double yaw, double tilt, double roll) {
  constexpr double k = 3.14159265358979323846 / 180.0;
  MTransform3D m;
  m.SetRotationXYZ(roll * k, tilt * k, yaw * k);
  return m;
}

inline Vec Apply(const MTransform3D& m, const Vec& p) {
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z, m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z,
          m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z};
}

// A pose with rotation m whose ball centre (tip) lies at `centre`.
inline MTransform3D PoseWithTipAt(MTransform3D m, const Vec& tip, const Vec& centre) {
  const Vec r = Apply(m, tip);
  m.SetTranslation(centre.x - r.x, centre.y - r.y, centre.z - r.z);
  return m;
}

// Poses pivoting about `pivot`: tilts from 10 to 60 degrees at yaws around the circle.
inline std::vector<MTransform3D> PivotPoses(const Vec& tip, const Vec& pivot, int n, double noise = 0.0,
                                            unsigned seed = 7) {
  std::mt19937 random(seed);
  std::normal_distribution<double> error(0.0, noise > 0.0 ? noise : 1.0);
  std::vector<MTransform3D> poses;
  for (int i = 0; i < n; ++i) {
    const double yaw = 360.0 * i / n + 7.0 * (i % 3);
    const double tilt = 10.0 + 50.0 * ((i * 7) % n) / n;
    const double roll = 40.0 * std::sin(i * 0.7);
    MTransform3D pose = PoseWithTipAt(Rotation(yaw, tilt, roll), tip, pivot);
    if (noise > 0.0) pose.Translate(error(random), error(random), error(random));
    poses.push_back(pose);
  }
  return poses;
}

// Poses whose ball centre lies on the sphere of `radius` about `centre`, touching from the
// upper hemisphere, the probe axis leaning off the surface normal by up to 50 degrees.
inline std::vector<MTransform3D> SpherePoses(const Vec& tip, const Vec& centre, double radius, int n) {
  std::vector<MTransform3D> poses;
  for (int i = 0; i < n; ++i) {
    const double yaw = 360.0 * i / n;
    const double polar = 15.0 + 60.0 * ((i * 5) % n) / n;  // from the top
    constexpr double k = 3.14159265358979323846 / 180.0;
    const Vec normal{std::sin(polar * k) * std::cos(yaw * k), std::sin(polar * k) * std::sin(yaw * k),
                     std::cos(polar * k)};
    const Vec ball{centre.x + radius * normal.x, centre.y + radius * normal.y, centre.z + radius * normal.z};
    const double lean = 50.0 * std::sin(i * 1.3);
    poses.push_back(PoseWithTipAt(Rotation(yaw + 90.0 * std::cos(i * 0.9), polar + lean, 30.0 * std::cos(i * 0.4)),
                                  tip, ball));
  }
  return poses;
}

}  // namespace zeq_test
