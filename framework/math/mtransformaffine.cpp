/*
 * Builds, composes, inverts and checks affine maps held as sixteen row-major doubles. Products,
 * norms, elementary rotations and element-wise filing are passed to mtransformmatrix, while the
 * inverse, the validity tests and the box mapping are worked out here. Rotations are composed by
 * multiplying on the right, so the order of calls matters. SetAxes, Translate, SetUpper, AddUpper
 * and Invert write the first three rows only and count on a last row of (0, 0, 0, 1), which
 * IsValid tests.
 */
#include "framework/math/mtransformaffine.h"

#include <cmath>

#include "framework/math/mtransformmatrix.h"

MAffineTransform3D::MAffineTransform3D() { mtransformmatrix::SetIdentity(m_m); }

void MAffineTransform3D::SetAxes(const MPoint3D& x, const MPoint3D& y, const MPoint3D& z) {
  const MPoint3D* axes[3] = {&x, &y, &z};
  for (int c = 0; c < 3; ++c) {
    (*this)(0, c) = axes[c]->x;
    (*this)(1, c) = axes[c]->y;
    (*this)(2, c) = axes[c]->z;
  }
}

void MAffineTransform3D::GetAxes(MPoint3D& x, MPoint3D& y, MPoint3D& z,
                                 MPoint3D& origin) const {
  MPoint3D* axes[4] = {&x, &y, &z, &origin};
  for (int c = 0; c < 4; ++c) *axes[c] = MPoint3D((*this)(0, c), (*this)(1, c), (*this)(2, c));
}

// Adding to the fourth column shifts the result after the linear part has acted, so d is neither
// rotated nor scaled by this map.
void MAffineTransform3D::Translate(const MPoint3D& d) {
  m_m[3] += d.x;
  m_m[7] += d.y;
  m_m[11] += d.z;
}

void MAffineTransform3D::PostMultiply(const MAffineTransform3D& b) {
  mtransformmatrix::Multiply(m_m, b.m_m, m_m);
}

void MAffineTransform3D::PreMultiply(const MAffineTransform3D& b) {
  mtransformmatrix::Multiply(b.m_m, m_m, m_m);
}

MAffineTransform3D MAffineTransform3D::Translation(const MPoint3D& t) {
  MAffineTransform3D m;
  m.Translate(t);
  return m;
}

MAffineTransform3D MAffineTransform3D::ElementaryRotation(double angle, int axis) {
  MAffineTransform3D m;
  mtransformmatrix::SetElementaryRotation(m.m_m, angle, axis);
  return m;
}

void MAffineTransform3D::RotateAbout(int axis, double angle) {
  PostMultiply(ElementaryRotation(angle, axis));
}

// Each factor goes on the right, so a point meets Rx first, then Ry, then Rz, and last the map
// held before the call.
void MAffineTransform3D::RotateXYZ(double rx, double ry, double rz) {
  PostMultiply(ElementaryRotation(rz, 2));
  PostMultiply(ElementaryRotation(ry, 1));
  PostMultiply(ElementaryRotation(rx, 0));
}

double MAffineTransform3D::NormFrobenius() const { return mtransformmatrix::NormFrobenius(m_m); }
double MAffineTransform3D::NormInfinity() const { return mtransformmatrix::NormInfinity(m_m); }
double MAffineTransform3D::Norm1() const { return mtransformmatrix::Norm1(m_m); }

double MAffineTransform3D::NormOfDifference(const MAffineTransform3D& other, char type) const {
  return mtransformmatrix::NormOfDifference(m_m, other.m_m, type);
}

void MAffineTransform3D::SetUpper(const MTransform3D& m) {
  for (int i = 0; i < 12; ++i) m_m[i] = m.GetData()[i];
}

void MAffineTransform3D::SetUpper(const MAffineTransform3D& m) {
  for (int i = 0; i < 12; ++i) m_m[i] = m.m_m[i];
}

// The last row stays out of the sum so that its 1 does not become 2; with Scaled this allows
// weighted sums of maps.
void MAffineTransform3D::AddUpper(const MAffineTransform3D& other) {
  for (int i = 0; i < 12; ++i) m_m[i] += other.m_m[i];
}

MAffineTransform3D MAffineTransform3D::Scaled(double s) const {
  MAffineTransform3D r;
  for (int i = 0; i < 12; ++i) r.m_m[i] = s * m_m[i];
  return r;
}

void MAffineTransform3D::Invert() {
  static const int kNext[3] = {1, 2, 0};
  static const int kAfter[3] = {2, 0, 1};
  const MAffineTransform3D& a = *this;
  double cof[3][3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // The cyclic indices give each cofactor its sign without a separate factor: i = 0, j = 1
      // yields p = 1, q = 2, c = 2, e = 0, hence a12 a20 - a10 a22.
      const int p = kNext[i], q = kAfter[i], c = kNext[j], e = kAfter[j];
      cof[i][j] = a(p, c) * a(q, e) - a(p, e) * a(q, c);
    }
  }
  double det = a(0, 0) * cof[0][0] + a(1, 0) * cof[1][0] + a(2, 0) * cof[2][0];
  // Keeps the divisions below from dividing by zero: diag(1, 1, 0) gets 1e15 at [2][2]. IsSingular
  // can detect such a map beforehand.
  if (det == 0.0) det = 1e-15;
  // Saved because the last loop overwrites the fourth column while later rows still need the whole
  // old translation.
  const MPoint3D t(m_m[3], m_m[7], m_m[11]);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) (*this)(i, j) = cof[j][i] / det;
  const MAffineTransform3D& r = *this;
  for (int i = 0; i < 3; ++i) (*this)(i, 3) = -(r(i, 0) * t.x + r(i, 1) * t.y + r(i, 2) * t.z);
}

bool MAffineTransform3D::IsSingular(double tolerance) const {
  const MAffineTransform3D& a = *this;
  const double det = a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
                     a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
                     a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
  // The tolerance is absolute, and the determinant follows the cube of a uniform scale: a scale of
  // 0.01 already gives 1e-6.
  return std::fabs(det) <= tolerance;
}

bool MAffineTransform3D::IsValid(double tolerance) const {
  // The negated form makes a NaN in the last row fail too, since every comparison with NaN is
  // false.
  if (!(std::fabs(m_m[12]) <= tolerance && std::fabs(m_m[13]) <= tolerance &&
        std::fabs(m_m[14]) <= tolerance && std::fabs(m_m[15] - 1.0) <= tolerance))
    return false;
  for (int i = 0; i < 12; ++i)
    if (!std::isfinite(m_m[i])) return false;
  return true;
}

// Multiplies the map by (R^T, -R^T t), which is its inverse only if R is orthonormal, and compares
// the product with the identity. A uniform scale of 2 puts 4 on the diagonal and fails.
bool MAffineTransform3D::IsRigid(double tolerance) const {
  if (!IsValid(tolerance)) return false;
  MAffineTransform3D q;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q(i, j) = (*this)(j, i);
  for (int i = 0; i < 3; ++i)
    q(i, 3) = -(q(i, 0) * m_m[3] + q(i, 1) * m_m[7] + q(i, 2) * m_m[11]);
  const MAffineTransform3D p = Multiply(*this, q);
  if (!(std::fabs(p(3, 3) - 1.0) <= tolerance)) return false;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (!std::isfinite(p(i, j))) return false;
      if (!(std::fabs(p(i, j) - (i == j ? 1.0 : 0.0)) <= tolerance)) return false;
    }
    // The translation of the product cancels only up to an error that grows with t, so it need
    // only be finite.
    if (!std::isfinite(p(i, 3))) return false;
  }
  return true;
}

void MAffineTransform3D::SetBoxNormalization(const MPoint3D& a, const MPoint3D& b) {
  const double lo[3] = {a.x, a.y, a.z};
  const double hi[3] = {b.x, b.y, b.z};
  for (double& v : m_m) v = 0.0;
  for (int k = 0; k < 3; ++k) {
    double g = hi[k] - lo[k];
    // A flat axis is only centred, not stretched. Otherwise, corners 2 and 6 give scale 0.25 and
    // offset -1, taking 2 to -0.5 and 6 to 0.5.
    if (std::fabs(g) < 1e-6) g = 1.0;
    (*this)(k, k) = 1.0 / g;
    (*this)(k, 3) = -((lo[k] + hi[k]) / 2.0) / g;
  }
  m_m[15] = 1.0;
}

bool MAffineTransform3D::ToRigid(MTransform3D& out) const {
  MTransform3D t;
  SetMatrix4x4(t, m_m);
  return t.Orthonormalized(out);
}

bool MAffineTransform3D::ReadBinary(MFiler& filer) {
  return mtransformmatrix::ReadBinary(filer, kClassVersion, m_m);
}

bool MAffineTransform3D::WriteBinary(MFiler& filer) const {
  return mtransformmatrix::WriteBinary(filer, kClassVersion, m_m);
}

bool MAffineTransform3D::ReadImpTagged(MFilerTagged& filer, const MAffineTransform3D& deflt) {
  return mtransformmatrix::ReadImpTagged(filer, m_m, deflt.m_m);
}

bool MAffineTransform3D::WriteImpTagged(MFilerTagged& filer) const {
  return mtransformmatrix::WriteImpTagged(filer, m_m);
}

bool MAffineTransform3D::Read(MFilerTagged& filer, const MString& tag,
                              const MAffineTransform3D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even when an element failed to read.
  return filer.EndGroup() && ok;
}

bool MAffineTransform3D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

MAffineTransform3D Multiply(const MAffineTransform3D& a, const MAffineTransform3D& b) {
  MAffineTransform3D r;
  mtransformmatrix::Multiply(a.GetData(), b.GetData(), r.GetData());
  return r;
}
