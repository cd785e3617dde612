// MQuaternion: w + x i + y j + z k, for orientations along a trajectory: conversion to and
// from the rotation of an MTransform3D, rotation of vectors, the derivative of the rotation
// matrix, finite differences and Taylor steps. Not kept normalised.
#pragma once

#include "framework/math/mtransform.h"
#include "framework/math/mtransformaffine.h"

class MQuaternion {
 public:
  static constexpr MClassVersion kClassVersion{_T("MQuaternion"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MQuaternion() = default;
  MQuaternion(double pw, double px, double py, double pz) : w(pw), x(px), y(py), z(pz) {}
  MQuaternion& operator=(double s);

  MQuaternion& operator+=(const MQuaternion& b);
  MQuaternion& operator-=(const MQuaternion& b);
  MQuaternion& operator*=(double s);
  MQuaternion& operator/=(double s);
  void Negate();
  void Conjugate();
  double Dot(const MQuaternion& b) const { return w * b.w + x * b.x + y * b.y + z * b.z; }
  double SquaredNorm() const { return Dot(*this); }
  double Norm() const;
  // Divides by the norm (no zero test).
  void Normalize();
  // Conjugate divided by the squared norm.
  void Invert();
  // Negated when Dot(b) < 0.
  void AlignWith(const MQuaternion& b);
  void Multiply(const MQuaternion& b);           // this = this . b
  void MultiplyByInverse(const MQuaternion& b);  // this = this . b^-1
  static MQuaternion Product(const MQuaternion& a, const MQuaternion& b);

  // The vector part of q (0, v) q* for a unit q.
  void Rotate(MPoint3D& v) const;
  // Angle in [0, pi] and unit axis; for a zero vector part the axis is (1, 0, 0).
  void ToAxisAngle(MPoint3D& axis, double& angle) const;
  // Rotation of the normalised quaternion, zero translation, through SetChecked (0.01);
  // false and out unchanged when refused.
  bool ToTransform(MTransform3D& out) const;
  // Sets the rotation part as ToTransform, keeping the transform's translation.
  bool ApplyTo(MTransform3D& transform) const;
  // Derivative of the rotation matrix in the direction dq into the first three rows of out
  // (translation column 0; last row unchanged).
  void RotationDerivative(MAffineTransform3D& out, const MQuaternion& dq) const;
  bool ToTransformAndDerivative(MTransform3D& out, MAffineTransform3D& derivative,
                                const MQuaternion& dq) const;
  // From the linear part of the transform, w >= 0.
  void SetFromRotation(const MTransform3D& transform);

  // Samples at -h, 0, +h.
  static void CentralDifferences(const MQuaternion& q0, const MQuaternion& q1,
                                 const MQuaternion& q2, double h, MQuaternion& first,
                                 MQuaternion& second);
  // Derivatives at q0 from qa at a*h and qb at b*h.
  static void Differences(const MQuaternion& q0, const MQuaternion& qa, int a,
                          const MQuaternion& qb, int b, double h, MQuaternion& first,
                          MQuaternion& second);
  void SetTaylor1(const MQuaternion& q, const MQuaternion& dq, double h);
  void SetTaylor2(const MQuaternion& q, const MQuaternion& dq, const MQuaternion& d2q,
                  double h);

  // "%f + %f i + %f j + %f k\n" to the debug output.
  void Print() const;

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MQuaternion& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MQuaternion& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

  double w = 0.0;
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

MQuaternion operator+(const MQuaternion& a, const MQuaternion& b);
MQuaternion operator-(const MQuaternion& a, const MQuaternion& b);
MQuaternion operator*(const MQuaternion& a, double s);
MQuaternion operator-(const MQuaternion& a);
