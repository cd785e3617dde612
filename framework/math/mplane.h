// MPlane: a plane through Origin with unit Normal (normalised by the constructors and setters
// unless zero).
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mline.h"

class MStatistics;

class MPlane {
 public:
  static constexpr MClassVersion kClassVersion{_T("MPlane"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MPlane() = default;
  MPlane(const MPoint3D& origin, const MPoint3D& normal) { Set(origin, normal); }
  MPlane(const MPoint3D& p0, const MPoint3D& p1, const MPoint3D& p2) { Set(p0, p1, p2); }

  void Set(const MPoint3D& origin, const MPoint3D& normal);
  // Origin p0, normal (p1 - p0) x (p2 - p0).
  void Set(const MPoint3D& p0, const MPoint3D& p1, const MPoint3D& p2);
  void SetOrigin(const MPoint3D& origin) { m_origin = origin; }
  void SetNormal(const MPoint3D& normal);
  void SetNormalUnnormalised(const MPoint3D& normal) { m_normal = normal; }
  const MPoint3D& GetOrigin() const { return m_origin; }
  const MPoint3D& GetNormal() const { return m_normal; }

  // (q - Origin) . Normal, its absolute value unless signed.
  double Distance(const MPoint3D& q, bool isSigned) const;
  MPoint3D Project(const MPoint3D& q) const;
  // Exactly equal normals and (Origin - other.Origin) . Normal exactly 0.
  bool operator==(const MPlane& other) const;
  // The same plane, with either orientation of the normal.
  bool IsEqual(const MPlane& other) const;
  // The common line; false (output untouched) for parallel planes.
  bool Intersect(const MPlane& other, MLine3D& line) const;
  // The crossing point; false when the line is parallel to the plane.
  bool Intersect(const MLine3D& line, MPoint3D& point) const;
  // Statistics of the signed distances of all points, or of those the indices list.
  void DistanceStatistics(const MArray<MPoint3D>& points, MStatistics& statistics,
                          const MIntegerArray* indices = nullptr) const;

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;

 private:
  MPoint3D m_origin;
  MPoint3D m_normal;
};
