// MAffineTransform3D: a general affine map in the same row-major 4x4 storage as MTransform3D
// (any 3x3 linear part), with a general inverse. Default construction gives the identity.
#pragma once

#include "framework/math/mtransform.h"

class MAffineTransform3D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MAffineTransform3D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MAffineTransform3D();

  double operator()(int r, int c) const { return m_m[4 * r + c]; }
  double& operator()(int r, int c) { return m_m[4 * r + c]; }
  const double* GetData() const { return m_m; }
  double* GetData() { return m_m; }

  void SetAxes(const MPoint3D& x, const MPoint3D& y, const MPoint3D& z);
  void GetAxes(MPoint3D& x, MPoint3D& y, MPoint3D& z, MPoint3D& origin) const;
  void Translate(const MPoint3D& d);
  void PostMultiply(const MAffineTransform3D& b);  // this = this . b
  void PreMultiply(const MAffineTransform3D& b);   // this = b . this
  static MAffineTransform3D Translation(const MPoint3D& t);
  static MAffineTransform3D ElementaryRotation(double angle, int axis);
  void RotateAbout(int axis, double angle);
  void RotateXYZ(double rx, double ry, double rz);
  double NormFrobenius() const;
  double NormInfinity() const;
  double Norm1() const;
  double NormOfDifference(const MAffineTransform3D& other, char type) const;

  // The first three rows of m; the last row unchanged.
  void SetUpper(const MTransform3D& m);
  void SetUpper(const MAffineTransform3D& m);
  // Adds the other's first three rows.
  void AddUpper(const MAffineTransform3D& other);
  // First three rows times s, last row (0, 0, 0, 1).
  MAffineTransform3D Scaled(double s) const;
  // General inverse in place; a zero determinant is replaced by 1e-15 (never fails).
  void Invert();
  bool IsSingular(double tolerance) const;
  bool IsValid(double tolerance) const;
  bool IsRigid(double tolerance) const;
  // Maps the axis-parallel box with corners a and b onto [-0.5, 0.5]^3.
  void SetBoxNormalization(const MPoint3D& a, const MPoint3D& b);
  // The orthonormalised transform, as MTransform3D::Orthonormalized.
  bool ToRigid(MTransform3D& out) const;

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MAffineTransform3D& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MAffineTransform3D& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

 private:
  double m_m[16];
};

MAffineTransform3D Multiply(const MAffineTransform3D& a, const MAffineTransform3D& b);
