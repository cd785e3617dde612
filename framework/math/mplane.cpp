/*
 * Answers distance, projection and intersection queries on a plane held as a point and a normal.
 * The queries work through dot products with the normal, so their results are true lengths only
 * while it has unit length. Both Set overloads pass through SetNormal to ensure that, whereas
 * ReadBinary stores the normal just as it was written.
 */
#include "framework/math/mplane.h"

#include <cmath>

#include "framework/math/mstatistics.h"

void MPlane::Set(const MPoint3D& origin, const MPoint3D& normal) {
  m_origin = origin;
  SetNormal(normal);
}

void MPlane::Set(const MPoint3D& p0, const MPoint3D& p1, const MPoint3D& p2) {
  m_origin = p0;
  // Three collinear points give a zero cross product and so a zero normal, after which Distance
  // returns 0 for finite points.
  SetNormal((p1 - p0).Cross(p2 - p0));
}

void MPlane::SetNormal(const MPoint3D& normal) { m_normal = normal.Normalized(); }

double MPlane::Distance(const MPoint3D& q, bool isSigned) const {
  const double d = (q - m_origin).Dot(m_normal);
  return isSigned ? d : std::fabs(d);
}

MPoint3D MPlane::Project(const MPoint3D& q) const {
  return q - (q - m_origin).Dot(m_normal) * m_normal;
}

bool MPlane::operator==(const MPlane& other) const {
  return m_normal == other.m_normal && (m_origin - other.m_origin).Dot(m_normal) == 0.0;
}

bool MPlane::IsEqual(const MPlane& other) const {
  if (!m_normal.IsEqual(other.m_normal) && !m_normal.IsEqual(-other.m_normal)) return false;
  // Normalising the offset makes the test one of angle, not of distance. Coincident origins give a
  // zero vector, which passes.
  const MPoint3D v = (m_origin - other.m_origin).Normalized();
  return std::fabs(v.Dot(m_normal)) < 1e-14;
}

bool MPlane::Intersect(const MPlane& other, MLine3D& line) const {
  const MPoint3D& m1 = m_normal;
  const MPoint3D& m2 = other.m_normal;
  const MPoint3D d = m1.Cross(m2);
  // w lies in the other plane at right angles to the common line, so moving along it from
  // other.m_origin must meet this plane. For unit normals den is the squared sine of the angle
  // between the planes. With z = 5 and x = 2 as the planes, t is 5 and x becomes (2, 0, 5).
  const MPoint3D w = m2.Cross(d);
  const double den = w.Dot(m1);
  if (std::fabs(den) <= 1e-10) return false;
  const double t = (m_origin - other.m_origin).Dot(m1) / den;
  const MPoint3D x = other.m_origin + t * w;
  line = MLine3D(x, x + d);
  return true;
}

bool MPlane::Intersect(const MLine3D& line, MPoint3D& point) const {
  const MPoint3D u = line.Direction(true);
  const double g = m_normal.Dot(u);
  if (std::fabs(g) <= 1e-10) return false;
  point = line.P0 + ((m_origin - line.P0).Dot(m_normal) / g) * u;
  return true;
}

void MPlane::DistanceStatistics(const MArray<MPoint3D>& points, MStatistics& statistics,
                                const MIntegerArray* indices) const {
  statistics.Reset();
  if (indices != nullptr) {
    for (int i = 0; i < indices->GetSize(); ++i)
      statistics.Add(Distance(points[(*indices)[i]], true));
  } else {
    for (int i = 0; i < points.GetSize(); ++i) statistics.Add(Distance(points[i], true));
  }
  statistics.Compute();
}

bool MPlane::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = m_origin.ReadBinary(filer);
  // The read stands before && so that it runs even after a failure.
  ok = m_normal.ReadBinary(filer) && ok;
  return ok;
}

bool MPlane::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = m_origin.WriteBinary(filer);
  ok = m_normal.WriteBinary(filer) && ok;
  return ok;
}
