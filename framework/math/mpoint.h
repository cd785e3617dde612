// MPoint2D and MPoint3D: plain 2D and 3D points or vectors of doubles with their vector
// algebra and their binary (version byte 1, then the coordinates) and tagged ("X", "Y", "Z")
// forms.
#pragma once

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"

class MPoint2D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MPoint2D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MPoint2D() = default;
  MPoint2D(double px, double py) : x(px), y(py) {}

  double Dot(const MPoint2D& b) const { return x * b.x + y * b.y; }
  // The scalar x*b.y - y*b.x.
  double Cross(const MPoint2D& b) const { return x * b.y - y * b.x; }
  double SquaredNorm() const { return x * x + y * y; }
  double Norm() const;
  // In place; a zero vector stays unchanged.
  void Normalize();
  // A copy divided by the norm, without a zero test.
  MPoint2D Normalized() const;
  // atan2(cross, dot): signed in (-pi, pi] (positive when b lies counter-clockwise), else its
  // absolute value.
  double AngleTo(const MPoint2D& b, bool isSigned) const;
  // For unit vectors: acos of the dot product (clamped), negated when signed and cross < 0.
  double AngleToUnit(const MPoint2D& b, bool isSigned) const;

  // Component-wise minimum and maximum.
  static MPoint2D Min(const MPoint2D& a, const MPoint2D& b);
  static MPoint2D Max(const MPoint2D& a, const MPoint2D& b);

  MPoint2D& operator+=(const MPoint2D& b) { x += b.x; y += b.y; return *this; }
  MPoint2D& operator-=(const MPoint2D& b) { x -= b.x; y -= b.y; return *this; }
  bool operator==(const MPoint2D& b) const { return x == b.x && y == b.y; }

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MPoint2D& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MPoint2D& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

  double x = 0.0;
  double y = 0.0;
};

inline MPoint2D operator+(const MPoint2D& a, const MPoint2D& b) { return {a.x + b.x, a.y + b.y}; }
inline MPoint2D operator-(const MPoint2D& a, const MPoint2D& b) { return {a.x - b.x, a.y - b.y}; }
inline MPoint2D operator*(double s, const MPoint2D& v) { return {s * v.x, s * v.y}; }

class MPoint3D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MPoint3D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }

  MPoint3D() = default;
  MPoint3D(double px, double py, double pz) : x(px), y(py), z(pz) {}

  void Scale(double s) { x *= s; y *= s; z *= s; }
  // (1/s) * v, the reciprocal formed once.
  MPoint3D Divided(double s) const;
  // Multiplies by the reciprocal 1/s in place (no zero test).
  void Divide(double s);
  // this += s * b.
  void AddScaled(const MPoint3D& b, double s) { x += s * b.x; y += s * b.y; z += s * b.z; }
  void Negate() { x = -x; y = -y; z = -z; }

  double Dot(const MPoint3D& b) const { return x * b.x + y * b.y + z * b.z; }
  MPoint3D Cross(const MPoint3D& b) const {
    return {y * b.z - z * b.y, z * b.x - x * b.z, x * b.y - y * b.x};
  }
  double SquaredNorm() const { return x * x + y * y + z * z; }
  double Norm() const;
  // Multiplies by 1/norm in place; a zero vector stays unchanged.
  MPoint3D& Normalize();
  // The normalised copy; an unchanged copy of a zero vector.
  MPoint3D Normalized() const;

  bool operator==(const MPoint3D& b) const { return x == b.x && y == b.y && z == b.z; }
  // Per component: |difference| <= 1e-12, or else AreRelativelyEqual with tolerance 1e-10.
  bool IsEqual(const MPoint3D& b) const;

  // atan2(y, x) in [0, 2*pi).
  double Azimuth() const;
  // atan2(z, sqrt(x*x + y*y)).
  double Elevation() const;
  // The unsigned angle in [0, pi]; 0 when either vector is (almost) zero.
  double AngleTo(const MPoint3D& b) const;
  // The angle from this vector to b turning positively about reference, in [0, 2*pi).
  double AngleTo(const MPoint3D& b, const MPoint3D& reference) const;
  // For unit vectors: acos of the dot product, clamped.
  double AngleToUnit(const MPoint3D& b) const;
  // v x e with e the coordinate axis of v's smallest-magnitude component (ties go to z);
  // not normalised.
  MPoint3D AnyPerpendicular() const;

  MPoint3D& operator+=(const MPoint3D& b) { x += b.x; y += b.y; z += b.z; return *this; }
  MPoint3D& operator-=(const MPoint3D& b) { x -= b.x; y -= b.y; z -= b.z; return *this; }

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MPoint3D& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MPoint3D& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

inline MPoint3D operator+(const MPoint3D& a, const MPoint3D& b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline MPoint3D operator-(const MPoint3D& a, const MPoint3D& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline MPoint3D operator-(const MPoint3D& a) { return {-a.x, -a.y, -a.z}; }
inline MPoint3D operator*(double s, const MPoint3D& v) { return {s * v.x, s * v.y, s * v.z}; }
