/*
 * Builds, combines, inverts and decomposes 4x4 transforms kept row-major in m_m, with the linear
 * part in the upper left 3x3 block and the translation in elements 3, 7 and 11. Points are column
 * vectors, so the right factor of a product acts first. Rotations from three angles are composed
 * as Rz Ry Rx, apart from the ZYZ pair. Invert and Inverse expect a rotation with one uniform
 * scale, while InvertLinearPart and InvertAffine take a general nonsingular block.
 */
#include "framework/math/mtransform.h"

#include <cmath>

#include "framework/math/mtransformmatrix.h"

namespace {

constexpr double kTransformPi = 3.141592653589793;

// General inverse of the 3x3 block of m (row-major, stride 4) into inv (stride 3); false when
// the fully expanded determinant is exactly 0.
bool Inverse3x3(const double* m, double inv[9]) {
  const double a = m[0], b = m[1], c = m[2];
  const double d = m[4], e = m[5], f = m[6];
  const double g = m[8], h = m[9], i = m[10];
  const double det = a * e * i + b * f * g + c * d * h - c * e * g - b * d * i - a * f * h;
  // A NaN or infinite element, or a product that overflows, also ends here, before inv is touched.
  if (det == 0.0 || !std::isfinite(det)) return false;
  // Transposed cofactors over the determinant: inv[1] takes the cofactor of row 1, column 0, which
  // is c * h - b * i.
  inv[0] = (e * i - f * h) / det;
  inv[1] = (c * h - b * i) / det;
  inv[2] = (b * f - c * e) / det;
  inv[3] = (f * g - d * i) / det;
  inv[4] = (a * i - c * g) / det;
  inv[5] = (c * d - a * f) / det;
  inv[6] = (d * h - e * g) / det;
  inv[7] = (b * g - a * h) / det;
  inv[8] = (a * e - b * d) / det;
  return true;
}

}  // namespace

bool MTransform3D::IsValidValue(double x) { return std::isfinite(x); }

MTransform3D::MTransform3D(bool identity) {
  mtransformmatrix::SetIdentity(m_m);
  if (!identity) Invalidate();
}

MTransform3D::MTransform3D(const MMatrixDense& rotation, const MPoint3D& t) {
  // Needed first: the two setters below write only the upper three rows, so the bottom row 0 0 0 1
  // comes from here.
  mtransformmatrix::SetIdentity(m_m);
  SetRotation(rotation);
  SetTranslation(t);
}

void MTransform3D::SetIdentity() { mtransformmatrix::SetIdentity(m_m); }

void MTransform3D::SetZero() {
  for (double& v : m_m) v = 0.0;
}

void MTransform3D::SetAxes(const MPoint3D& x, const MPoint3D& y, const MPoint3D& z) {
  const MPoint3D* axes[3] = {&x, &y, &z};
  for (int c = 0; c < 3; ++c) {
    (*this)(0, c) = axes[c]->x;
    (*this)(1, c) = axes[c]->y;
    (*this)(2, c) = axes[c]->z;
  }
}

void MTransform3D::SetAxes(const MPoint3D& x, const MPoint3D& y, const MPoint3D& z,
                           const MPoint3D& origin) {
  SetAxes(x, y, z);
  SetTranslation(origin);
}

void MTransform3D::GetAxes(MPoint3D& x, MPoint3D& y, MPoint3D& z, MPoint3D& origin) const {
  MPoint3D* axes[4] = {&x, &y, &z, &origin};
  for (int c = 0; c < 4; ++c) *axes[c] = MPoint3D((*this)(0, c), (*this)(1, c), (*this)(2, c));
}

void MTransform3D::SetTranslation(double x, double y, double z) {
  m_m[3] = x;
  m_m[7] = y;
  m_m[11] = z;
}

void MTransform3D::SetTranslation(const MVectorDense& p) { SetTranslation(p[0], p[1], p[2]); }

void MTransform3D::GetTranslation(MPoint3D& t) const { t = GetTranslation(); }

MPoint3D MTransform3D::GetTranslation() const { return {m_m[3], m_m[7], m_m[11]}; }

void MTransform3D::Translate(double dx, double dy, double dz) {
  m_m[3] += dx;
  m_m[7] += dy;
  m_m[11] += dz;
}

void MTransform3D::Translate(const MVectorDense& p) { Translate(p[0], p[1], p[2]); }

void MTransform3D::Scale(double s) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) (*this)(r, c) *= s;
}

// The scale is the length of the longest column. Columns of lengths 2, 2 and 3 give 3; a zero
// linear part gives 0.0.
double MTransform3D::GetScale() const {
  double best = 0.0;
  for (int c = 0; c < 3; ++c) {
    const double n = MPoint3D((*this)(0, c), (*this)(1, c), (*this)(2, c)).Norm();
    if (n > best) best = n;
  }
  return best;
}

// The linear part must not be zero, since its present scale is the divisor. Going from scale 2 to
// 3 multiplies by 1.5.
void MTransform3D::SetScale(double s) { Scale(s / GetScale()); }

void MTransform3D::SetRotationXYZ(double rx, double ry, double rz) {
  const MTransform3D r = RotationXYZ(rx, ry, rz);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = r(i, j);
}

// Builds Rz(alpha) Ry(beta) Rz(gamma), so gamma acts on a point first. Any scale in the linear
// part is replaced too; the translation stays.
void MTransform3D::SetRotationZYZ(double alpha, double beta, double gamma) {
  MTransform3D r = ElementaryRotation(alpha, 2);
  r.PostMultiply(ElementaryRotation(beta, 1));
  r.PostMultiply(ElementaryRotation(gamma, 2));
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = r(i, j);
}

void MTransform3D::SetFromParameters(const MVectorDense& p) {
  *this = RotationXYZ(p[0], p[1], p[2]);
  SetTranslation(p[3], p[4], p[5]);
  // The seventh parameter is optional, the first six are required. The scale touches the linear
  // part only, so the translation is used exactly as given.
  if (p.GetSize() >= 7) Scale(p[6]);
}

void MTransform3D::SetRotation(const MMatrixDense& r) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = r.GetElement(i, j);
}

// The target must already hold at least 3 x 3 elements, because it is not resized here.
void MTransform3D::GetRotation(MMatrixDense& r) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r.ElementRef(i, j) = (*this)(i, j);
}

bool MTransform3D::SetChecked(const MTransform3D& m) {
  if (!m.IsValid(0.01)) return false;
  *this = m;
  return true;
}

void MTransform3D::GetAnglesXYZ(double& rx, double& ry, double& rz) const {
  const MTransform3D& r = *this;
  // In Rz Ry Rx the first column is (cos rz cos ry, sin rz cos ry, -sin ry), so both elements
  // vanish only when cos ry is 0. A uniform positive scale cancels in each atan2, and the square
  // root keeps ry between -pi/2 and pi/2.
  if (r(1, 0) != 0.0 || r(0, 0) != 0.0) {
    rz = std::atan2(r(1, 0), r(0, 0));
    ry = std::atan2(-r(2, 0), std::sqrt(r(2, 1) * r(2, 1) + r(2, 2) * r(2, 2)));
    rx = std::atan2(r(2, 1), r(2, 2));
  } else {
    // Here rx and rz turn about the same axis and only their combination is determined. With rx
    // set to 0, elements (0, 1) and (1, 1) are -sin rz and cos rz.
    rx = 0.0;
    ry = r(2, 0) < 0.0 ? kTransformPi / 2.0 : -kTransformPi / 2.0;
    rz = std::atan2(-r(0, 1), r(1, 1));
  }
}

void MTransform3D::GetPose(double& rx, double& ry, double& rz, double& tx, double& ty,
                           double& tz) const {
  GetAnglesXYZ(rx, ry, rz);
  tx = m_m[3];
  ty = m_m[7];
  tz = m_m[11];
}

void MTransform3D::GetPose(double& rx, double& ry, double& rz, MPoint3D& t) const {
  GetAnglesXYZ(rx, ry, rz);
  t = GetTranslation();
}

void MTransform3D::GetAnglesZYZ(double& alpha, double& beta, double& gamma) const {
  // The bottom row of Rz(alpha) Ry(beta) Rz(gamma) starts with -sin beta cos gamma, sin beta sin
  // gamma, which yields gamma. Multiplying by Rz(-gamma) then leaves Rz(alpha) Ry(beta), from
  // which the other two angles are read directly.
  gamma = std::atan2((*this)(2, 1), -(*this)(2, 0));
  const MTransform3D m = Multiply(*this, RotationZ(-gamma));
  alpha = std::atan2(-m(0, 1), m(1, 1));
  beta = std::atan2(-m(2, 0), m(2, 2));
}

void MTransform3D::Transform(float& x, float& y, float& z) const {
  double dx = x, dy = y, dz = z;
  Transform(dx, dy, dz);
  x = static_cast<float>(dx);
  y = static_cast<float>(dy);
  z = static_cast<float>(dz);
}

void MTransform3D::Rotate(MPoint3D& v) const {
  // The copy is needed because each component of v is overwritten while the later rows still use
  // the old values.
  const MPoint3D p = v;
  v.x = m_m[0] * p.x + m_m[1] * p.y + m_m[2] * p.z;
  v.y = m_m[4] * p.x + m_m[5] * p.y + m_m[6] * p.z;
  v.z = m_m[8] * p.x + m_m[9] * p.y + m_m[10] * p.z;
}

void MTransform3D::RotateDirection(MPoint3D& v) const {
  Rotate(v);
  if (HasScale()) v.Normalize();
}

bool MTransform3D::HasRotation() const {
  return m_m[1] != 0.0 || m_m[2] != 0.0 || m_m[4] != 0.0 || m_m[6] != 0.0 || m_m[8] != 0.0 ||
         m_m[9] != 0.0;
}

bool MTransform3D::HasTranslation() const {
  return m_m[3] != 0.0 || m_m[7] != 0.0 || m_m[11] != 0.0;
}

bool MTransform3D::HasScale() const {
  for (int c = 0; c < 3; ++c) {
    const double n2 = MPoint3D((*this)(0, c), (*this)(1, c), (*this)(2, c)).SquaredNorm();
    // Squared lengths are compared, so the tolerance on the length itself is about 5e-11.
    if (std::fabs(n2 - 1.0) > 1e-10) return true;
  }
  return false;
}

double MTransform3D::NormFrobenius() const { return mtransformmatrix::NormFrobenius(m_m); }
double MTransform3D::NormInfinity() const { return mtransformmatrix::NormInfinity(m_m); }
double MTransform3D::Norm1() const { return mtransformmatrix::Norm1(m_m); }

double MTransform3D::NormOfDifference(const MTransform3D& other, char type) const {
  return mtransformmatrix::NormOfDifference(m_m, other.m_m, type);
}

bool MTransform3D::IsValid(double tolerance) const {
  if (!IsValidValue(m_m[0])) return false;
  if (std::fabs(m_m[12]) > tolerance || std::fabs(m_m[13]) > tolerance ||
      std::fabs(m_m[14]) > tolerance || std::fabs(m_m[15] - 1.0) > tolerance)
    return false;
  // A NaN in the bottom row slips through the comparisons above, since NaN > tolerance is false;
  // this loop catches it.
  for (double v : m_m)
    if (!IsValidValue(v)) return false;
  for (int r = 0; r < 3; ++r) {
    // Each row's absolute sum must lie within 1e-5 and 1e5, which refuses a zero row. An identity
    // scaled by 1e-6 fails.
    const double s = std::fabs(m_m[4 * r]) + std::fabs(m_m[4 * r + 1]) + std::fabs(m_m[4 * r + 2]);
    if (s < 0.00001 || s > 100000.0) return false;
  }
  return true;
}

bool MTransform3D::IsRigid(double tolerance) const {
  if (!IsValid(tolerance)) return false;
  if (std::fabs(GetScale() - 1.0) > tolerance) return false;
  // Inverse transposes instead of solving, so the product is the identity only for orthogonal
  // columns of equal length. For diag(1, 1, 0.9) element (2, 2) becomes 0.81, which fails at a
  // tolerance of 0.01.
  const MTransform3D p = Multiply(*this, Inverse());
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::fabs(p(i, j) - (i == j ? 1.0 : 0.0)) > tolerance) return false;
  return true;
}

void MTransform3D::PostMultiply(const MTransform3D& b) {
  // The result overwrites an operand, so the helper has to cope with an output that is also an
  // input; PreMultiply relies on the same.
  mtransformmatrix::Multiply(m_m, b.m_m, m_m);
}

void MTransform3D::PreMultiply(const MTransform3D& b) {
  mtransformmatrix::Multiply(b.m_m, m_m, m_m);
}

// For a linear part s Q the inverse is Q^T / s with translation -Q^T t / s. Scale 2 without
// rotation and t = (4, 0, 0) gives scale 0.5 and (-2, 0, 0). A scale below 1e-10 leaves the
// transform unchanged, and nothing reports it.
void MTransform3D::Invert() {
  const double s = GetScale();
  if (std::fabs(s) < 1e-10) return;
  const bool scaled = std::fabs(s - 1.0) > 1e-10;
  if (scaled) Scale(1.0 / s);
  const MPoint3D t = GetTranslation();
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j) std::swap((*this)(i, j), (*this)(j, i));
  MPoint3D nt = t;
  Rotate(nt);  // R is now Q^T
  // The division by s belongs here because Rotate used the unscaled Q^T; the final Scale does not
  // reach the translation.
  SetTranslation(-nt.x / s, -nt.y / s, -nt.z / s);
  if (scaled) Scale(1.0 / s);
}

MTransform3D MTransform3D::Inverse() const {
  MTransform3D r(*this);
  r.Invert();
  return r;
}

bool MTransform3D::InvertLinearPart() {
  double inv[9];
  if (!Inverse3x3(m_m, inv)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = inv[3 * i + j];
  SetTranslation(0.0, 0.0, 0.0);
  return true;
}

bool MTransform3D::InvertAffine() {
  double inv[9];
  if (!Inverse3x3(m_m, inv)) return false;
  const MPoint3D t = GetTranslation();
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = inv[3 * i + j];
  MPoint3D nt = t;
  // Rotate applies the inverse just stored, so the block has to be written before this step.
  Rotate(nt);
  SetTranslation(-nt.x, -nt.y, -nt.z);
  return true;
}

bool MTransform3D::SetInverseLinearPart(const MTransform3D& source) {
  // Working on a copy leaves this transform untouched on failure and lets source be this very
  // object.
  MTransform3D r(source);
  if (!r.InvertLinearPart()) return false;
  *this = r;
  return true;
}

bool MTransform3D::SetInverseAffine(const MTransform3D& source) {
  MTransform3D r(source);
  if (!r.InvertAffine()) return false;
  *this = r;
  return true;
}

// The result D satisfies D a = b. It is complete before the assignment, so a or b may be this
// object.
void MTransform3D::SetRelative(const MTransform3D& a, const MTransform3D& b) {
  *this = Multiply(b, a.Inverse());
}

MTransform3D MTransform3D::Translation(const MPoint3D& t) { return Translation(t.x, t.y, t.z); }

MTransform3D MTransform3D::Translation(double x, double y, double z) {
  MTransform3D m;
  m.SetTranslation(x, y, z);
  return m;
}

MTransform3D MTransform3D::TranslationAlongAxis(int axis, double distance) {
  MTransform3D m;
  // An axis outside 0 to 2 yields the identity.
  if (axis >= 0 && axis <= 2) m.m_m[4 * axis + 3] = distance;
  return m;
}

MTransform3D MTransform3D::ElementaryRotation(double angle, int axis) {
  MTransform3D m;
  mtransformmatrix::SetElementaryRotation(m.m_m, angle, axis);
  return m;
}

MTransform3D MTransform3D::RotationXYZ(double rx, double ry, double rz) {
  MTransform3D m = ElementaryRotation(rz, 2);
  m.PostMultiply(ElementaryRotation(ry, 1));
  m.PostMultiply(ElementaryRotation(rx, 0));
  return m;
}

MTransform3D MTransform3D::ElementaryRotationDerivative(double angle, int axis) {
  MTransform3D m;
  m.SetZero();
  if (axis < 0 || axis > 2) return m;
  // The two rows and columns that the rotation mixes; for axis 2 they are 0 and 1. The axis itself
  // and the bottom row are constant, so their derivatives stay 0.
  const int d = (axis + 1) % 3;
  const int e = (axis + 2) % 3;
  const double c = std::cos(angle), s = std::sin(angle);
  m(d, d) = -s;
  m(d, e) = -c;
  m(e, d) = c;
  m(e, e) = -s;
  return m;
}

MTransform3D MTransform3D::RotationXYZDerivative(double rx, double ry, double rz, int which) {
  if (which < 0 || which > 2) return MTransform3D();
  // Product rule: each angle occurs in one factor only, so just that factor is differentiated and
  // the order Rz Ry Rx is kept.
  MTransform3D z = which == 2 ? ElementaryRotationDerivative(rz, 2) : ElementaryRotation(rz, 2);
  const MTransform3D y =
      which == 1 ? ElementaryRotationDerivative(ry, 1) : ElementaryRotation(ry, 1);
  const MTransform3D x =
      which == 0 ? ElementaryRotationDerivative(rx, 0) : ElementaryRotation(rx, 0);
  z.PostMultiply(y);
  z.PostMultiply(x);
  return z;
}

MTransform3D MTransform3D::TranslationDerivative(int index) {
  MTransform3D m;
  m.SetZero();
  if (index >= 3 && index <= 5) m(index - 3, 3) = 1.0;
  return m;
}

// Differentiates the transform of SetFromParameters with respect to p[index]: 0 to 2 are the
// angles, 3 to 5 the translation, and larger indices stand for the scale.
MTransform3D MTransform3D::ParameterDerivative(const MVectorDense& p, int index) {
  MTransform3D r;
  if (index <= 2) {
    r = Multiply(Translation(p[3], p[4], p[5]), RotationXYZDerivative(p[0], p[1], p[2], index));
  } else if (index <= 5) {
    r = Multiply(TranslationDerivative(index), RotationXYZ(p[0], p[1], p[2]));
  } else {
    r = RotationXYZ(p[0], p[1], p[2]);
  }
  // The scale multiplies the rotation, so it stays as a factor in the angle derivatives.
  // Translation derivatives have a zero linear part and are unaffected.
  if (p.GetSize() >= 7 && index < 6) r.Scale(p[6]);
  return r;
}

// Turns about the transform's own axis: multiplying on the right leaves the translation as it is.
void MTransform3D::RotateAbout(int axis, double angle) {
  PostMultiply(ElementaryRotation(angle, axis));
}

void MTransform3D::RotateXYZ(double rx, double ry, double rz) {
  PostMultiply(ElementaryRotation(rz, 2));
  PostMultiply(ElementaryRotation(ry, 1));
  PostMultiply(ElementaryRotation(rx, 0));
}

// The first column fixes x, the second only the plane, and y = z x x completes a right-handed set.
// Columns (2, 0, 0) and (1, 3, 0) give x = (1, 0, 0), z = (0, 0, 1), y = (0, 1, 0).
bool MTransform3D::Orthonormalized(MTransform3D& out) const {
  MPoint3D c0, c1, c2, t;
  GetAxes(c0, c1, c2, t);
  MPoint3D x = c0;
  if (x.Norm() < 1e-10) return false;
  x.Normalize();
  MPoint3D z = x.Cross(c1);
  if (z.Norm() < 1e-10) return false;
  z.Normalize();
  // The third column is used for this test alone: it must not lie in the plane of the first two.
  if (std::fabs(c2.Dot(z)) < 1e-10) return false;
  MPoint3D y = z.Cross(x);
  y.Normalize();
  // Written after the last test, so out is unchanged on failure. Its bottom row is not set here.
  out.SetAxes(x, y, z, t);
  return true;
}

bool MTransform3D::ReadBinary(MFiler& filer) {
  return mtransformmatrix::ReadBinary(filer, kClassVersion, m_m);
}

bool MTransform3D::WriteBinary(MFiler& filer) const {
  return mtransformmatrix::WriteBinary(filer, kClassVersion, m_m);
}

bool MTransform3D::ReadImpTagged(MFilerTagged& filer, const MTransform3D& deflt) {
  return mtransformmatrix::ReadImpTagged(filer, m_m, deflt.m_m);
}

bool MTransform3D::WriteImpTagged(MFilerTagged& filer) const {
  return mtransformmatrix::WriteImpTagged(filer, m_m);
}

bool MTransform3D::Read(MFilerTagged& filer, const MString& tag, const MTransform3D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even when reading its contents failed.
  return filer.EndGroup() && ok;
}

bool MTransform3D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  // The call precedes ok in each condition, so every step runs after an earlier failure and the
  // failure is still returned.
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

MTransform3D Multiply(const MTransform3D& a, const MTransform3D& b) {
  MTransform3D r;
  Multiply(a, b, r);
  return r;
}

void Multiply(const MTransform3D& a, const MTransform3D& b, MTransform3D& out) {
  mtransformmatrix::Multiply(a.GetData(), b.GetData(), out.GetData());
}

void SetMatrix4x4(MTransform3D& dst, const double src[16]) {
  for (int i = 0; i < 16; ++i) dst.GetData()[i] = src[i];
}

void Matrix4x4FromArray3x4(MTransform3D& dst, const double src[12]) {
  double* m = dst.GetData();
  for (int i = 0; i < 12; ++i) m[i] = src[i];
  // The 12 source values fill the upper three rows; the bottom row of an affine transform has to
  // be supplied.
  m[12] = m[13] = m[14] = 0.0;
  m[15] = 1.0;
}
