// The scene's small vector algebra on Vec3, shared by its source files.
#pragma once

#include <array>
#include <cmath>

namespace scene::vec {

using Vec3 = std::array<double, 3>;

inline Vec3 Add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
inline Vec3 Sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec3 Scale(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
inline double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
// The order matters: x cross y gives +z, {1,0,0} and {0,1,0} making {0,0,1}, while swapping the
// arguments negates the result.
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
// Needs a vector of non-zero length: the zero vector has norm 0, and scaling it by 1/0 yields NaN
// components.
inline Vec3 Unit(const Vec3& a) { return Scale(a, 1.0 / Norm(a)); }
inline double Rad(double degrees) { return degrees * M_PI / 180.0; }

}  // namespace scene::vec
