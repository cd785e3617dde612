// MPerspective: the projective mapping of a sensor pixel (u, v) into the laser plane, a 4 x 3
// matrix H over the homogeneous pixel (u, v, 1) giving (X, Y, Z, W); the plane point is
// (X / W, Z / W). Row 1 is carried but not used. The legacy parameters (origin, angle Phi,
// width, height) describe the perspectives of the older files.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mpoint.h"

class MPerspective {
 public:
  static constexpr MClassVersion kClassVersion{_T("MPerspective"), 2};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  // All twelve elements 0.
  MPerspective();
  MPerspective(const MPerspective&) = default;
  MPerspective& operator=(const MPerspective&) = default;
  virtual ~MPerspective() = default;

  double GetElement(int row, int column) const { return m_h[row][column]; }
  void SetElement(int row, int column, double value) { m_h[row][column] = value; }

  // (x, z) = (X / W, Z / W); false when the result is not finite (W = 0).
  bool PixelToPlane(const MPoint2D& pixel, MPoint2D& plane) const;
  // The same as the point (x, 0, z).
  bool PixelToPoint(const MPoint2D& pixel, MPoint3D& point) const;
  // The inverse of the legacy model recovered from H (y is ignored); false when the result is
  // not finite (z = 0 or a degenerate H).
  bool PlaneToPixel(const MPoint3D& point, MPoint2D& pixel) const;

  void SetFromParameters(const MPoint2D& origin, double phi, double width, double height);
  void GetParameters(MPoint2D& origin, double& phi, double& width, double& height) const;
  // The new perspective of (u, v) equals the old one of (u + tu, v + tv).
  void OffsetPixel(const MPoint2D& offset);
  // H as a 4 x 3 matrix.
  MMatrixDense GetMatrix() const;

  // Version 2: the twelve elements row by row; version 1 (legacy parameters) is read too.
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // Version 1: Phi, width, height, the origin and a new GUID.
  bool WriteBinaryVersion1(MFiler& filer) const;
  // Inside the group of the tag: "Version" and "H00" ... "H32" (version 1: "Guid", "Origin",
  // "Phi", "W", "Z").
  bool ReadTagged(MFilerTagged& filer, const MString& tag, const MPerspective& deflt);
  bool WriteTagged(MFilerTagged& filer, const MString& tag) const;
  void Print() const;

 private:
  double m_h[4][3];
};
