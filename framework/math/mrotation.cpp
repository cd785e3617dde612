/*
 * Reduces each geometric requirement to an axis and an angle, from which RotationAboutLine builds
 * the transform. For a point turned about a pivot, the code finds where the point should land and
 * lets RotationBetween turn the old direction into the new one. For a fixed axis, it works out the
 * angle directly. The point functions return a count or status, and fall back to the nearest
 * approach when the target is out of reach.
 */
#include "framework/math/mrotation.h"

#include <algorithm>
#include <cmath>

#include "framework/math/mscalar.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Rotates v about u, which must have unit length; c and s are the cosine and sine of the angle.
MPoint3D RodriguesImage(const MPoint3D& v, const MPoint3D& u, double c, double s) {
  return c * v + s * u.Cross(v) + ((1.0 - c) * u.Dot(v)) * u;
}

// Landing point of b on the plane's circle about the foot fa, radius sqrt(r2 - d2), along dir.
MTransform3D TurnOnto(const MPoint3D& a, const MPoint3D& b, const MPoint3D& fa, double r2,
                      double d2, MPoint3D dir) {
  dir.Normalize();
  // dir has to lie in the plane for the landing point to do so. The max absorbs a slightly
  // negative difference when the sphere about a just touches the plane.
  const MPoint3D landing = fa + std::sqrt(std::max(0.0, r2 - d2)) * dir;
  return RotationBetween(a, b - a, landing - a);
}

}  // namespace

MTransform3D RotationAboutLine(double angle, const MPoint3D& o, const MPoint3D& a) {
  const MPoint3D u = a.Normalized();
  const double c = std::cos(angle), s = std::sin(angle);
  const MPoint3D ex = RodriguesImage(MPoint3D(1, 0, 0), u, c, s);
  const MPoint3D ey = RodriguesImage(MPoint3D(0, 1, 0), u, c, s);
  const MPoint3D ez = RodriguesImage(MPoint3D(0, 0, 1), u, c, s);
  MTransform3D m;
  // The columns are the images of the coordinate axes, and the translation o - R o holds o in
  // place. A half-turn about the vertical line through (1, 0, 0) has translation (2, 0, 0), which
  // is where the origin lands.
  m.SetAxes(ex, ey, ez, o - RodriguesImage(o, u, c, s));
  return m;
}

MTransform3D RotationAboutAxis(double angle, const MPoint3D& a) {
  return RotationAboutLine(angle, MPoint3D(), a);
}

MTransform3D RotationAboutCoordinateAxis(double angle, const MPoint3D& o, int axis) {
  const MPoint3D dir = axis == 0 ? MPoint3D(1, 0, 0) : axis == 1 ? MPoint3D(0, 1, 0)
                                                                 : MPoint3D(0, 0, 1);
  return RotationAboutLine(angle, o, dir);
}

MTransform3D RotationBetween(const MPoint3D& pivot, const MPoint3D& from, const MPoint3D& to) {
  MPoint3D w = from.Cross(to);
  double angle;
  // The cross product vanishes for parallel and for opposite directions alike, so the dot product
  // separates them: no turn for the first, a half-turn about any perpendicular for the second. The
  // threshold applies to the unscaled vectors, so their lengths count.
  if (w.SquaredNorm() < 1e-12) {
    if (from.Dot(to) > 0.0) return MTransform3D();
    w = from.AnyPerpendicular();
    angle = kPi;
  } else {
    w.Normalize();
    angle = from.AngleTo(to);
  }
  return RotationAboutLine(angle, pivot, w);
}

MTransform3D RotationBetween(const MPoint3D& from, const MPoint3D& to) {
  return RotationBetween(MPoint3D(), from, to);
}

// b moves on a sphere about a, which cuts the plane in a circle around the foot fa. Landing on the
// side of b's own foot gives the smallest turn.
int RotationOntoPlane(const MPoint3D& a, const MPoint3D& b, const MPlane& plane,
                      MTransform3D& out) {
  const MPoint3D& q = plane.GetOrigin();
  const MPoint3D& n = plane.GetNormal();
  const double r2 = (b - a).SquaredNorm();
  const double d = (a - q).Dot(n);
  const MPoint3D fa = a - d * n;
  if (r2 < d * d) {
    out = RotationBetween(a, b - a, fa - a);
    return 0;
  }
  const MPoint3D fb = b - (b - q).Dot(n) * n;
  const MPoint3D dd = fb - fa;
  // b stands straight above or below a, so every point of the circle is equally near and any
  // direction will do.
  if (dd.SquaredNorm() < 1e-12) {
    out = TurnOnto(a, b, fa, r2, d * d, n.AnyPerpendicular());
  } else {
    // Scales dd to the circle's radius without normalising it. With a 3 above the plane, b at
    // distance 5 and feet 2 apart, the factor is sqrt(16 / 4) = 2 and b lands 4 from fa.
    const MPoint3D landing = fa + std::sqrt(std::max(0.0, (r2 - d * d) / dd.SquaredNorm())) * dd;
    out = RotationBetween(a, b - a, landing - a);
  }
  return 1;
}

int RotationOntoPlaneTowards(const MPoint3D& a, const MPoint3D& b, const MPlane& plane,
                             const MPoint3D& c, MTransform3D& out) {
  const MPoint3D& q = plane.GetOrigin();
  const MPoint3D& n = plane.GetNormal();
  const double r2 = (b - a).SquaredNorm();
  const double d = (a - q).Dot(n);
  const MPoint3D fa = a - d * n;
  if (r2 < d * d) {
    out = RotationBetween(a, b - a, fa - a);
    return 0;
  }
  const MPoint3D toC = (c - (c - q).Dot(n) * n) - fa;
  const MPoint3D toB = (b - (b - q).Dot(n) * n) - fa;
  // Order of preference: towards the hint's foot, else towards b's foot, else any direction in the
  // plane. A foot within 1e-6 of fa gives no usable direction.
  MPoint3D dir = n.AnyPerpendicular();
  if (toC.SquaredNorm() > 1e-12) {
    dir = toC;
  } else if (toB.SquaredNorm() > 1e-12) {
    dir = toB;
  }
  out = TurnOnto(a, b, fa, r2, d * d, dir);
  return 1;
}

int RotationOntoHalfPlane(const MPoint3D& o, const MPoint3D& a, const MPoint3D& w1,
                          const MPoint3D& w2, MTransform3D& out) {
  const MPoint3D u = a.Normalized();
  // Only the parts perpendicular to the axis matter, so neither w1 nor w2 may be parallel to a.
  const MPoint3D p1 = (w1 - w1.Dot(u) * u).Normalized();
  const MPoint3D p2 = (w2 - w2.Dot(u) * u).Normalized();
  // Rounding can carry the dot product just past 1, where acos has no value. acos also loses the
  // sense of the turn, which the cross product restores: about z, from x to -y gives -pi/2.
  double angle = std::acos(std::clamp(p1.Dot(p2), -1.0, 1.0));
  if (p1.Cross(p2).Dot(a) < 0.0) angle = -angle;
  out = RotationAboutLine(angle, o, a);
  return 1;
}

int RotationAboutLineOntoPlane(const MPoint3D& o, const MPoint3D& a, const MPoint3D& p,
                               const MPlane& plane, MTransform3D& first, MTransform3D& second) {
  const MPoint3D& q = plane.GetOrigin();
  const MPoint3D& n = plane.GetNormal();
  const MPoint3D u = a.Normalized();
  // p travels on a circle with centre c and radius rho, at c + rho (cos t e1 + sin t e2), with t =
  // 0 at its present place. Putting this into the plane equation leaves a sin/cos equation in t.
  const MPoint3D c = o + u.Dot(p - o) * u;
  const double rho = (p - c).Norm();
  if (rho <= 1e-12) return -1;
  const MPoint3D e1 = (1.0 / rho) * (p - c);
  const MPoint3D e2 = u.Cross(e1);
  double t1 = 0.0, t2 = 0.0;
  const int count = SolveSinCos(e1.Dot(n), e2.Dot(n), -(c - q).Dot(n) / rho, t1, t2);
  if (count == 1) {
    first = RotationAboutLine(t1, o, a);
    return 1;
  }
  if (count == 2) {
    if (std::fabs(t2) < std::fabs(t1)) std::swap(t1, t2);
    first = RotationAboutLine(t1, o, a);
    second = RotationAboutLine(t2, o, a);
    return 2;
  }
  // Setting the derivative of the distance to zero gives the nearest and farthest points, half a
  // turn apart. When the axis runs along the normal both coefficients are zero, turning changes
  // nothing and the result is -1.
  if (SolveSinCos(e2.Dot(n), -e1.Dot(n), 0.0, t1, t2) < 2) return -1;
  auto distance = [&](double t) {
    const MPoint3D x = c + rho * (std::cos(t) * e1 + std::sin(t) * e2);
    return std::fabs((x - q).Dot(n));
  };
  const double best = distance(t1) < distance(t2) ? t1 : t2;
  first = RotationAboutLine(best, o, a);
  return 0;
}

int RotationOntoLine(const MPoint3D& a, const MPoint3D& b, const MLine3D& line,
                     MTransform3D& first, MTransform3D& second) {
  const MPoint3D& l0 = line.P0;
  const MPoint3D u = (line.P1 - l0).Normalized();
  const double r2 = (b - a).SquaredNorm();
  double t1 = 0.0, t2 = 0.0;
  // Intersects the line with the sphere about a through b. For the x axis from the origin, a = (0,
  // 3, 0) and radius 5, t squared = 16, so first lands at t = 4 and second at t = -4.
  const int count =
      SolveQuadratic(u.Dot(u), 2.0 * u.Dot(l0 - a), (l0 - a).SquaredNorm() - r2, t1, t2);
  switch (count) {
    case 0:
      first = RotationBetween(a, b - a, line.ProjectPoint(a) - a);
      return 0;
    case 1:
      first = RotationBetween(a, b - a, l0 + t1 * u - a);
      return 1;
    case 2:
      first = RotationBetween(a, b - a, l0 + t1 * u - a);
      second = RotationBetween(a, b - a, l0 + t2 * u - a);
      return 2;
    default:
      first = RotationBetween(a, b - a, l0 - a);
      return -1;
  }
}
