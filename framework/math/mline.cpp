/*
 * Computes distances, projections and intersections of lines given by two points, in the plane and
 * in space. The methods work from the difference P1 - P0: dot products give positions along the
 * line, and in the plane cross products give the side. The 2D line can also be stretched over a
 * set of points, measured against them and stored in binary form.
 */
#include "framework/math/mline.h"

#include <cfloat>
#include <cmath>

#include "framework/math/mstatistics.h"

// ---- MLine2D

MPoint2D MLine2D::Direction(bool normalised) const {
  const MPoint2D d = m_p1 - m_p0;
  return normalised ? d.Normalized() : d;
}

double MLine2D::Distance(const MPoint2D& q, bool isSigned) const {
  const MPoint2D d = m_p1 - m_p0;
  const MPoint2D v = q - m_p0;
  const double along = v.Dot(d);
  // Squared length of v minus its squared projection on d. For P0 = (0, 0), P1 = (2, 0) and q =
  // (3, 4) this is 25 - 36 / 4 = 16, so the distance is 4. Rounding can push it slightly below
  // zero for points on the line, hence the clamp before the root.
  const double c = v.SquaredNorm() - along * along / d.SquaredNorm();
  const double dist = c < 0.0 ? 0.0 : std::sqrt(c);
  if (!isSigned) return dist;
  const double side = d.Cross(v);
  return side > 0.0 ? dist : (side < 0.0 ? -dist : 0.0);
}

bool MLine2D::Intersect(const MLine2D& other, MPoint2D& point) const {
  const MPoint2D d1 = m_p1 - m_p0;
  const MPoint2D d2 = other.m_p1 - other.m_p0;
  const MPoint2D& q0 = other.m_p0;
  const double e = d1.x * d2.y - d1.y * d2.x;
  // e is the product of both lengths and the sine of the angle between the lines, so the limit
  // depends on the lengths too.
  if (std::fabs(e) < 1e-10) return false;
  const double f = d2.y * q0.x - q0.y * d2.x;
  const double g = m_p0.x * d1.y - d1.x * m_p0.y;
  point = MPoint2D((d1.x * f - d2.x * g) / e, (d1.y * f - d2.y * g) / e);
  return true;
}

double MLine2D::AngleTo(const MLine2D& other) const {
  return Direction(false).AngleTo(other.Direction(false), false);
}

void MLine2D::GetEndpointOffset(const MLine2D& other, double& along, double& across) const {
  // All four pairings are compared, so the result does not depend on which way the other line
  // runs.
  const MPoint2D candidates[4] = {other.m_p0 - m_p0, other.m_p1 - m_p0, other.m_p1 - m_p1,
                                  other.m_p0 - m_p1};
  MPoint2D v = candidates[0];
  for (int i = 1; i < 4; ++i)
    if (candidates[i].Norm() < v.Norm()) v = candidates[i];
  const MPoint2D u = Direction(true);
  along = u.Dot(v);
  across = u.Cross(v);
}

void MLine2D::Reverse() { std::swap(m_p0, m_p1); }

void MLine2D::FitToPoints(const MArray<MPoint2D>& points) {
  MPoint2D u = m_p1 - m_p0;
  u.Normalize();
  double smin = DBL_MAX, smax = -DBL_MAX;
  for (int i = 0; i < points.GetSize(); ++i) {
    const double s = u.Dot(points[i] - m_p0);
    if (s <= smin) smin = s;
    if (s >= smax) smax = s;
  }
  // Both ends are measured from the old P0, which the next line overwrites. Projections 2, 5 and
  // -1 put P0 one unit back and P1 five units ahead of it.
  const MPoint2D p0 = m_p0;
  m_p0 = p0 + smin * u;
  m_p1 = p0 + smax * u;
}

void MLine2D::DistanceStatistics(const MArray<MPoint2D>& points, MStatistics& statistics) const {
  statistics.Reset();
  for (int i = 0; i < points.GetSize(); ++i) statistics.Add(Distance(points[i], false));
  statistics.Compute();
}

bool MLine2D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = m_p0.ReadBinary(filer);
  // The read stands before && so that the second point is consumed even when the first one failed.
  ok = m_p1.ReadBinary(filer) && ok;
  return ok;
}

bool MLine2D::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = m_p0.WriteBinary(filer);
  ok = m_p1.WriteBinary(filer) && ok;
  return ok;
}

// ---- MLine3D

MPoint3D MLine3D::Direction(bool normalised) const {
  const MPoint3D d = P1 - P0;
  return normalised ? d.Normalized() : d;
}

MPoint3D MLine3D::Midpoint() const { return 0.5 * (P0 + P1); }

MPoint3D MLine3D::ProjectPoint(const MPoint3D& q) const {
  const MPoint3D u = Direction(true);
  return P0 + u.Dot(q - P0) * u;
}

double MLine3D::SquaredDistance(const MPoint3D& q) const {
  const MPoint3D d = P1 - P0;
  const MPoint3D v = q - P0;
  const double d2 = d.SquaredNorm();
  // Coincident ends leave a point instead of a line; the distance to P0 then replaces a division
  // by zero.
  if (d2 < DBL_MIN) return v.SquaredNorm();
  const double along = v.Dot(d);
  const double c = v.SquaredNorm() - along * along / d2;
  return c < 0.0 ? 0.0 : c;
}

double MLine3D::Distance(const MPoint3D& q) const { return std::sqrt(SquaredDistance(q)); }
