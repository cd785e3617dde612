// MLine2D (a line or segment of the measuring plane through P0 and P1) and MLine3D (a 3D line
// through P0 and P1, direction P1 - P0).
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mpoint.h"

class MStatistics;

class MLine2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MLine2D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MLine2D() = default;
  MLine2D(const MPoint2D& p0, const MPoint2D& p1) : m_p0(p0), m_p1(p1) {}

  const MPoint2D& GetP0() const { return m_p0; }
  const MPoint2D& GetP1() const { return m_p1; }
  MPoint2D& GetP0() { return m_p0; }
  MPoint2D& GetP1() { return m_p1; }
  void SetP0(const MPoint2D& p) { m_p0 = p; }
  void SetP1(const MPoint2D& p) { m_p1 = p; }

  // P1 - P0, divided by its length when normalised (no zero test).
  MPoint2D Direction(bool normalised) const;
  // Distance of q from the infinite line; signed: positive to the left of P0 -> P1.
  double Distance(const MPoint2D& q, bool isSigned) const;
  // Intersection of the infinite lines; false (output untouched) when parallel.
  bool Intersect(const MLine2D& other, MPoint2D& point) const;
  // Unsigned angle between the directions, in [0, pi].
  double AngleTo(const MLine2D& other) const;
  // The shortest of the endpoint differences, along and across this line's unit direction.
  void GetEndpointOffset(const MLine2D& other, double& along, double& across) const;
  void Reverse();
  // Moves P0 and P1 along the line to the extreme projections of the points.
  void FitToPoints(const MArray<MPoint2D>& points);
  // Statistics of the unsigned distances of the points.
  void DistanceStatistics(const MArray<MPoint2D>& points, MStatistics& statistics) const;

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MPoint2D m_p0;
  MPoint2D m_p1;
};

class MLine3D {
 public:
  MLine3D() = default;
  MLine3D(const MPoint3D& p0, const MPoint3D& p1) : P0(p0), P1(p1) {}

  // P1 - P0, normalised when asked (a zero direction stays zero).
  MPoint3D Direction(bool normalised) const;
  MPoint3D Midpoint() const;
  // The foot of q on the line (P0 for a zero direction).
  MPoint3D ProjectPoint(const MPoint3D& q) const;
  double SquaredDistance(const MPoint3D& q) const;
  double Distance(const MPoint3D& q) const;

  MPoint3D P0;
  MPoint3D P1;
};
