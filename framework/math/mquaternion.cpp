/*
 * Carries out quaternion arithmetic and moves orientations between quaternions, axis and angle,
 * and rotation matrices. The length is not kept at one: SetRotationRows and RotationDerivative
 * divide by the norm themselves, whereas Rotate and ToAxisAngle take the components as they stand
 * and so need a unit quaternion. The matrix conversions fill a local transform and hand it to
 * SetChecked. The difference and Taylor functions treat the components as plain numbers, so
 * samples should first be given matching signs with AlignWith.
 */
#include "framework/math/mquaternion.h"

#include <cfloat>
#include <cmath>

#include "framework/math/debugprintf.h"

MQuaternion& MQuaternion::operator=(double s) {
  w = s;
  x = y = z = 0.0;
  return *this;
}

MQuaternion& MQuaternion::operator+=(const MQuaternion& b) {
  w += b.w; x += b.x; y += b.y; z += b.z;
  return *this;
}

MQuaternion& MQuaternion::operator-=(const MQuaternion& b) {
  w -= b.w; x -= b.x; y -= b.y; z -= b.z;
  return *this;
}

MQuaternion& MQuaternion::operator*=(double s) {
  w *= s; x *= s; y *= s; z *= s;
  return *this;
}

MQuaternion& MQuaternion::operator/=(double s) {
  w /= s; x /= s; y /= s; z /= s;
  return *this;
}

void MQuaternion::Negate() { *this *= -1.0; }

void MQuaternion::Conjugate() {
  x = -x; y = -y; z = -z;
}

double MQuaternion::Norm() const { return std::sqrt(SquaredNorm()); }

void MQuaternion::Normalize() { *this /= Norm(); }

void MQuaternion::Invert() {
  const double n2 = SquaredNorm();
  Conjugate();
  *this /= n2;
}

// q and -q give the same rotation, yet differencing them would show a jump of 2|q|; the sign with
// a non-negative dot product keeps neighbouring samples close.
void MQuaternion::AlignWith(const MQuaternion& b) {
  if (Dot(b) < 0.0) Negate();
}

MQuaternion MQuaternion::Product(const MQuaternion& a, const MQuaternion& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + b.w * a.x + a.y * b.z - a.z * b.y,
          a.w * b.y + b.w * a.y + a.z * b.x - a.x * b.z,
          a.w * b.z + b.w * a.z + a.x * b.y - a.y * b.x};
}

// Product returns a new value before the assignment takes place, so b may be this same object.
void MQuaternion::Multiply(const MQuaternion& b) { *this = Product(*this, b); }

void MQuaternion::MultiplyByInverse(const MQuaternion& b) {
  MQuaternion inv(b);
  inv.Invert();
  *this = Product(*this, inv);
}

// With q = (0, 0, 0, 1) the vector (1, 0, 0) gives k i = j, then j (-k) = -i, which is (-1, 0, 0):
// a half-turn about z. A quaternion of norm n would also scale the vector by n squared.
void MQuaternion::Rotate(MPoint3D& v) const {
  MQuaternion conj(*this);
  conj.Conjugate();
  const MQuaternion r = Product(Product(*this, MQuaternion(0.0, v.x, v.y, v.z)), conj);
  v = MPoint3D(r.x, r.y, r.z);
}

void MQuaternion::ToAxisAngle(MPoint3D& axis, double& angle) const {
  const double s = std::sqrt(x * x + y * y + z * z);
  // For small s the first two terms of the series of 2 asin(s), 2 s + s^3 / 3, stand in for the
  // call.
  angle = s > 0.00001 ? 2.0 * std::asin(s) : s * (s * s / 3.0 + 2.0);
  axis = s > 0.0 ? MPoint3D(x / s, y / s, z / s) : MPoint3D(1.0, 0.0, 0.0);
}

namespace {

// Fills the 3x3 part and leaves the translation to the caller. Dividing by the norm makes any
// non-zero multiple of q give the same matrix. For w = z = sqrt(0.5) and x = y = 0, m(0, 0) is 0,
// m(0, 1) is -1 and m(1, 0) is 1: a quarter-turn from x to y.
void SetRotationRows(const MQuaternion& q, MTransform3D& m) {
  const double n = q.Norm();
  const double w = q.w / n, x = q.x / n, y = q.y / n, z = q.z / n;
  m(0, 0) = 1.0 - 2.0 * (y * y + z * z);
  m(0, 1) = 2.0 * (x * y - w * z);
  m(0, 2) = 2.0 * (w * y + x * z);
  m(1, 0) = 2.0 * (x * y + w * z);
  m(1, 1) = 1.0 - 2.0 * (x * x + z * z);
  m(1, 2) = 2.0 * (y * z - w * x);
  m(2, 0) = 2.0 * (x * z - w * y);
  m(2, 1) = 2.0 * (y * z + w * x);
  m(2, 2) = 1.0 - 2.0 * (x * x + y * y);
}

}  // namespace

bool MQuaternion::ToTransform(MTransform3D& out) const {
  MTransform3D m;
  SetRotationRows(*this, m);
  return out.SetChecked(m);
}

bool MQuaternion::ApplyTo(MTransform3D& transform) const {
  MTransform3D m;
  SetRotationRows(*this, m);
  // The old position goes in before the check, so an accepted result changes the rotation alone.
  m.SetTranslation(transform.GetTranslation());
  return transform.SetChecked(m);
}

// Applies the product rule to each entry of SetRotationRows, with q and d both divided by the norm
// of q. That norm is held constant, which matches the normalised rotation when d is perpendicular
// to q.
void MQuaternion::RotationDerivative(MAffineTransform3D& out, const MQuaternion& d) const {
  const double n = Norm();
  const double w = this->w / n, x = this->x / n, y = this->y / n, z = this->z / n;
  const double dw = d.w / n, dx = d.x / n, dy = d.y / n, dz = d.z / n;
  out(0, 0) = -4.0 * (y * dy + z * dz);
  out(0, 1) = 2.0 * (x * dy + y * dx - w * dz - z * dw);
  out(0, 2) = 2.0 * (w * dy + y * dw + x * dz + z * dx);
  out(1, 0) = 2.0 * (w * dz + z * dw + x * dy + y * dx);
  out(1, 1) = -4.0 * (x * dx + z * dz);
  out(1, 2) = 2.0 * (y * dz + z * dy - w * dx - x * dw);
  out(2, 0) = 2.0 * (x * dz + z * dx - w * dy - y * dw);
  out(2, 1) = 2.0 * (w * dx + x * dw + y * dz + z * dy);
  out(2, 2) = -4.0 * (x * dx + y * dy);
  out(0, 3) = out(1, 3) = out(2, 3) = 0.0;
}

bool MQuaternion::ToTransformAndDerivative(MTransform3D& out, MAffineTransform3D& derivative,
                                           const MQuaternion& dq) const {
  const bool ok = ToTransform(out);
  // Written even when out was refused, so the returned flag speaks for out alone.
  RotationDerivative(derivative, dq);
  return ok;
}

void MQuaternion::SetFromRotation(const MTransform3D& t) {
  const double r00 = t(0, 0), r11 = t(1, 1), r22 = t(2, 2);
  // The diagonal gives the magnitudes: W is 2|w|, X is 2|x| and so on. fabs absorbs a sum that
  // rounding has pushed just below zero.
  const double W = std::sqrt(std::fabs(1.0 + r00 + r11 + r22));
  const double X = std::sqrt(std::fabs(1.0 + r00 - r11 - r22));
  const double Y = std::sqrt(std::fabs(1.0 - r00 + r11 - r22));
  const double Z = std::sqrt(std::fabs(1.0 - r00 - r11 + r22));
  // In terms of the quaternion these are 4wx, 4wy, 4wz, 4xy, 4yz and 4xz, in the same order as the
  // products in p, so only the signs remain to be found.
  const double v[6] = {t(2, 1) - t(1, 2), t(0, 2) - t(2, 0), t(1, 0) - t(0, 1),
                       t(1, 0) + t(0, 1), t(2, 1) + t(1, 2), t(2, 0) + t(0, 2)};
  const double p[6] = {W * X, W * Y, W * Z, X * Y, Y * Z, X * Z};
  double best = DBL_MAX;
  int winner = 0;
  // Tries the eight sign choices for x, y and z and keeps the one whose products lie closest to v.
  // A quarter-turn about z has v[2] = p[2] = 2, so a positive z fits exactly.
  for (int s = 0; s < 8; ++s) {
    const double sx = (s & 4) ? 1.0 : -1.0, sy = (s & 2) ? 1.0 : -1.0, sz = (s & 1) ? 1.0 : -1.0;
    // Predicted signs of the six products (w taken non-negative).
    const double sign[6] = {sx, sy, sz, sx * sy, sy * sz, sx * sz};
    double sum = 0.0;
    for (int k = 0; k < 6; ++k) {
      sum += sign[k] < 0.0 ? std::fabs(v[k] + p[k]) : std::fabs(v[k] - p[k]);
    }
    // The strict test keeps the first of equal fits. A half-turn about z has every product zero,
    // so s = 0 wins and z becomes -1, which is the same rotation as z = 1.
    if (sum < best) {
      best = sum;
      winner = s;
    }
  }
  w = W / 2.0;
  x = ((winner & 4) ? X : -X) / 2.0;
  y = ((winner & 2) ? Y : -Y) / 2.0;
  z = ((winner & 1) ? Z : -Z) / 2.0;
}

void MQuaternion::CentralDifferences(const MQuaternion& q0, const MQuaternion& q1,
                                     const MQuaternion& q2, double h, MQuaternion& first,
                                     MQuaternion& second) {
  // h must not be zero, and first must not refer to one of the samples because second is still
  // computed from them. Values 1, 4, 9 with h = 1 give 4 and 2.
  first = (q2 - q0) * (1.0 / (2.0 * h));
  second = (q0 - q1 * 2.0 + q2) * (1.0 / (h * h));
}

// Solves the two expansions e = (k h) f' + (k h)^2 f'' / 2, for k = a and k = b, for both
// derivatives. a and b must be distinct and non-zero, and h non-zero. Samples 0, 1, 4 of t squared
// with a = 1, b = 2, h = 1 give den = 2, first = 0 and second = 2.
void MQuaternion::Differences(const MQuaternion& q0, const MQuaternion& qa, int a,
                              const MQuaternion& qb, int b, double h, MQuaternion& first,
                              MQuaternion& second) {
  const double da = a, db = b;
  const double den = da * db * (db - da) * h;
  const MQuaternion ea = qa - q0, eb = qb - q0;
  first = (ea * (db * db) - eb * (da * da)) * (1.0 / den);
  second = (eb * da - ea * db) * (2.0 / (den * h));
}

// The step generally leaves unit length, so normalise before Rotate or ToAxisAngle; the matrix
// conversions do not need it.
void MQuaternion::SetTaylor1(const MQuaternion& q, const MQuaternion& dq, double h) {
  *this = q + dq * h;
}

void MQuaternion::SetTaylor2(const MQuaternion& q, const MQuaternion& dq,
                             const MQuaternion& d2q, double h) {
  *this = q + dq * h + d2q * (h * h / 2.0);
}

void MQuaternion::Print() const {
  DebugPrintf(_T("%f + %f i + %f j + %f k\n"), w, x, y, z);
}

bool MQuaternion::ReadBinary(MFiler& filer) {
  // A wrong version returns before any component is touched. After that ok stands to the right of
  // each read, so one failure does not skip the rest and misalign the stream.
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = filer.ReadDouble(&w);
  ok = filer.ReadDouble(&x) && ok;
  ok = filer.ReadDouble(&y) && ok;
  ok = filer.ReadDouble(&z) && ok;
  return ok;
}

bool MQuaternion::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = filer.WriteDouble(w);
  ok = filer.WriteDouble(x) && ok;
  ok = filer.WriteDouble(y) && ok;
  ok = filer.WriteDouble(z) && ok;
  return ok;
}

// Works inside whatever group is already open; Read puts a named group around it.
bool MQuaternion::ReadImpTagged(MFilerTagged& filer, const MQuaternion& deflt) {
  bool ok = filer.ReadDouble(_T("R"), &w, deflt.w);
  ok = filer.ReadDouble(_T("I"), &x, deflt.x) && ok;
  ok = filer.ReadDouble(_T("J"), &y, deflt.y) && ok;
  ok = filer.ReadDouble(_T("K"), &z, deflt.z) && ok;
  return ok;
}

bool MQuaternion::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteDouble(_T("R"), w);
  ok = filer.WriteDouble(_T("I"), x) && ok;
  ok = filer.WriteDouble(_T("J"), y) && ok;
  ok = filer.WriteDouble(_T("K"), z) && ok;
  return ok;
}

bool MQuaternion::Read(MFilerTagged& filer, const MString& tag, const MQuaternion& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup comes first so that the group is closed even when a value failed.
  return filer.EndGroup() && ok;
}

bool MQuaternion::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

MQuaternion operator+(const MQuaternion& a, const MQuaternion& b) {
  return {a.w + b.w, a.x + b.x, a.y + b.y, a.z + b.z};
}

MQuaternion operator-(const MQuaternion& a, const MQuaternion& b) {
  return {a.w - b.w, a.x - b.x, a.y - b.y, a.z - b.z};
}

MQuaternion operator*(const MQuaternion& a, double s) {
  return {a.w * s, a.x * s, a.y * s, a.z * s};
}

MQuaternion operator-(const MQuaternion& a) { return {-a.w, -a.x, -a.y, -a.z}; }
