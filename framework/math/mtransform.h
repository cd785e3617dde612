// MTransform3D: the homogeneous 4x4 transform of a pose, a (uniformly scaled) rotation R and a
// translation t stored row by row (element [r][c] is the (4r + c)-th double); a point p maps to
// R p + t and A.B applies B first. Euler angles are fixed-axis XYZ: R = Rz(rz) Ry(ry) Rx(rx).
// An unset transform holds a quiet NaN in [0][0].
#pragma once

#include <limits>

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/math/mmatrix.h"
#include "framework/math/mpoint.h"

class MTransform3D {
 public:
  static constexpr MClassVersion kClassVersion{_T("MTransform3D"), 1};
  static BYTE GetClassVersion() { return kClassVersion.GetVersion(); }
  static constexpr double InvalidValue = std::numeric_limits<double>::quiet_NaN();
  static bool IsValidValue(double x);

  // true: the identity; false: unset (NaN in [0][0]).
  explicit MTransform3D(bool identity = true);
  // Linear part from a 3x3 matrix, translation t, last row (0, 0, 0, 1).
  MTransform3D(const MMatrixDense& rotation, const MPoint3D& t);

  double operator()(int r, int c) const { return m_m[4 * r + c]; }
  double& operator()(int r, int c) { return m_m[4 * r + c]; }
  double GetElement(int r, int c) const { return m_m[4 * r + c]; }
  double& ElementRef(int r, int c) { return m_m[4 * r + c]; }
  const double* GetData() const { return m_m; }
  double* GetData() { return m_m; }

  void SetIdentity();
  void SetZero();
  void Invalidate() { m_m[0] = InvalidValue; }
  bool IsSet() const { return IsValidValue(m_m[0]); }

  // The vectors become the columns of R (t and the last row unchanged).
  void SetAxes(const MPoint3D& x, const MPoint3D& y, const MPoint3D& z);
  void SetAxes(const MPoint3D& x, const MPoint3D& y, const MPoint3D& z, const MPoint3D& origin);
  void GetAxes(MPoint3D& x, MPoint3D& y, MPoint3D& z, MPoint3D& origin) const;
  void SetTranslation(double x, double y, double z);
  void SetTranslation(const MPoint3D& t) { SetTranslation(t.x, t.y, t.z); }
  // From the first three entries of a parameter vector.
  void SetTranslation(const MVectorDense& parameters);
  void GetTranslation(MPoint3D& t) const;
  MPoint3D GetTranslation() const;
  void Translate(double dx, double dy, double dz);
  void Translate(const MPoint3D& d) { Translate(d.x, d.y, d.z); }
  void Translate(const MVectorDense& parameters);
  // R multiplied by s.
  void Scale(double s);
  // The largest Euclidean norm of the columns of R.
  double GetScale() const;
  // R multiplied by s / GetScale.
  void SetScale(double s);
  void SetRotationXYZ(double rx, double ry, double rz);
  void SetRotationZYZ(double alpha, double beta, double gamma);
  // (rx, ry, rz, tx, ty, tz[, s]): R = Rz Ry Rx (times s), t, last row (0, 0, 0, 1).
  void SetFromParameters(const MVectorDense& parameters);
  void SetRotation(const MMatrixDense& r);
  // r must be 3x3.
  void GetRotation(MMatrixDense& r) const;
  // Copies m only when it passes IsValid (0.01); false and unchanged otherwise.
  bool SetChecked(const MTransform3D& m);

  void GetAnglesXYZ(double& rx, double& ry, double& rz) const;
  void GetPose(double& rx, double& ry, double& rz, double& tx, double& ty, double& tz) const;
  void GetPose(double& rx, double& ry, double& rz, MPoint3D& t) const;
  void GetAnglesZYZ(double& alpha, double& beta, double& gamma) const;

  // R p + t in place.
  void Transform(MPoint3D& p) const { Transform(p.x, p.y, p.z); }
  void Transform(double& x, double& y, double& z) const {
    const double* m = m_m;
    const double m0 = m[0], m1 = m[1], m2 = m[2], m3 = m[3], m4 = m[4], m5 = m[5], m6 = m[6],
                 m7 = m[7], m8 = m[8], m9 = m[9], m10 = m[10], m11 = m[11];
    const double px = x, py = y, pz = z;
    x = m0 * px + m1 * py + m2 * pz + m3;
    y = m4 * px + m5 * py + m6 * pz + m7;
    z = m8 * px + m9 * py + m10 * pz + m11;
  }
  void Transform(float& x, float& y, float& z) const;
  // R v in place.
  void Rotate(MPoint3D& v) const;
  // R v, normalised when HasScale.
  void RotateDirection(MPoint3D& v) const;

  bool HasRotation() const;
  bool HasTranslation() const;
  bool HasScale() const;
  double NormFrobenius() const;
  double NormInfinity() const;
  double Norm1() const;
  // '1': Norm1, 'I': NormInfinity, anything else: NormFrobenius, of this - other.
  double NormOfDifference(const MTransform3D& other, char type) const;
  bool IsValid(double tolerance) const;
  bool IsRigid(double tolerance = 0.01) const;

  void PostMultiply(const MTransform3D& b);  // this = this . b
  void PreMultiply(const MTransform3D& b);   // this = b . this
  // In place for a uniformly scaled rotation; a scale below 1e-10 leaves it unchanged.
  void Invert();
  // A copy of all sixteen elements, inverted by Invert.
  MTransform3D Inverse() const;
  // R by its general inverse, t = 0; false (unchanged) when R is singular.
  bool InvertLinearPart();
  // R by R^-1 and t by -R^-1 t; false (unchanged) when R is singular.
  bool InvertAffine();
  bool SetInverseLinearPart(const MTransform3D& source);
  bool SetInverseAffine(const MTransform3D& source);
  // this = b . Inverse(a): the transform carrying a onto b.
  void SetRelative(const MTransform3D& a, const MTransform3D& b);

  static MTransform3D Translation(const MPoint3D& t);
  static MTransform3D Translation(double x, double y, double z);
  static MTransform3D TranslationAlongAxis(int axis, double distance);
  static MTransform3D ElementaryRotation(double angle, int axis);
  static MTransform3D RotationZ(double angle) { return ElementaryRotation(angle, 2); }
  static MTransform3D RotationXYZ(double rx, double ry, double rz);
  static MTransform3D ElementaryRotationDerivative(double angle, int axis);
  static MTransform3D RotationXYZDerivative(double rx, double ry, double rz, int which);
  static MTransform3D TranslationDerivative(int index);
  static MTransform3D ParameterDerivative(const MVectorDense& parameters, int index);

  // this = this . R_axis(angle).
  void RotateAbout(int axis, double angle);
  // this = this . Rz(rz) . Ry(ry) . Rx(rx).
  void RotateXYZ(double rx, double ry, double rz);
  // Columns orthonormalised (x, then z = x . c1, then y = z . x) with t; false when a column
  // is degenerate. The output's last row is unchanged.
  bool Orthonormalized(MTransform3D& out) const;

  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  bool ReadImpTagged(MFilerTagged& filer, const MTransform3D& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;
  bool Read(MFilerTagged& filer, const MString& tag, const MTransform3D& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;

 private:
  double m_m[16];
};

// A . B.
MTransform3D Multiply(const MTransform3D& a, const MTransform3D& b);
// out = A . B (out may be A or B).
void Multiply(const MTransform3D& a, const MTransform3D& b, MTransform3D& out);

// The names under which the line-scanner code reaches these operations.
inline void CopyMatrix4x4(MTransform3D& dst, const MTransform3D& src) { dst = src; }
// The sixteen elements, row by row.
void SetMatrix4x4(MTransform3D& dst, const double src[16]);
inline void SetIdentityMatrix4x4(MTransform3D& m) { m.SetIdentity(); }
inline void InvertTransformMatrix(const MTransform3D& src, MTransform3D& dst) {
  dst = src.Inverse();
}
// Three rows from twelve doubles (row by row), last row (0, 0, 0, 1).
void Matrix4x4FromArray3x4(MTransform3D& dst, const double src[12]);
