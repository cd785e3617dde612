/*
 * Implements the lengths, angles and storage of 2D and 3D points. The angle methods differ in what
 * they expect: the AngleToUnit forms take the dot product as the cosine, while the others cope
 * with vectors of different lengths. For storage, the tagged Read and Write open a named group and
 * leave the coordinates to ReadImpTagged and WriteImpTagged, which work in whatever group is open.
 * The binary forms check a version first and then depend purely on the order of the coordinates.
 */
#include "framework/math/mpoint.h"

#include <cmath>

#include "framework/math/mscalar.h"

namespace {
constexpr double kPointPi = 3.141592653589793;

// Rounding can lift the dot product of two unit vectors just above 1, where std::acos would return
// NaN.
double ClampedAcos(double c) {
  if (c >= 1.0) return 0.0;
  if (c <= -1.0) return kPointPi;
  return std::acos(c);
}

bool ComponentEqual(double a, double b) {
  // The absolute test serves values near zero, where a relative one is too strict: 0 and 5e-13
  // count as equal.
  return std::fabs(a - b) <= 1e-12 || AreRelativelyEqual(a, b, 1e-10);
}
}  // namespace

// ---- MPoint2D

double MPoint2D::Norm() const { return std::sqrt(SquaredNorm()); }

void MPoint2D::Normalize() {
  const double n = Norm();
  if (n == 0.0) return;
  x /= n;
  y /= n;
}

MPoint2D MPoint2D::Normalized() const {
  const double n = Norm();
  // A zero vector gives 0/0, hence NaN components, unlike MPoint3D::Normalized, so callers must
  // exclude it.
  return {x / n, y / n};
}

double MPoint2D::AngleTo(const MPoint2D& b, bool isSigned) const {
  // Cross and dot both grow with the two lengths, so their ratio needs no unit vectors. From (1,
  // 0) to (0, -2) they are -2 and 0, giving -pi/2.
  const double a = std::atan2(Cross(b), Dot(b));
  return isSigned ? a : std::fabs(a);
}

double MPoint2D::AngleToUnit(const MPoint2D& b, bool isSigned) const {
  const double a = ClampedAcos(Dot(b));
  return isSigned && Cross(b) < 0.0 ? -a : a;
}

MPoint2D MPoint2D::Min(const MPoint2D& a, const MPoint2D& b) {
  // Each coordinate is chosen on its own, so the result may be neither input: (1, 5) and (3, 2)
  // give (1, 2).
  return {a.x < b.x ? a.x : b.x, a.y < b.y ? a.y : b.y};
}

MPoint2D MPoint2D::Max(const MPoint2D& a, const MPoint2D& b) {
  return {a.x > b.x ? a.x : b.x, a.y > b.y ? a.y : b.y};
}

bool MPoint2D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = filer.ReadDouble(&x);
  // Later coordinates are read even when an earlier one failed; ok only gathers the outcome.
  ok = filer.ReadDouble(&y) && ok;
  return ok;
}

bool MPoint2D::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = filer.WriteDouble(x);
  ok = filer.WriteDouble(y) && ok;
  return ok;
}

bool MPoint2D::ReadImpTagged(MFilerTagged& filer, const MPoint2D& deflt) {
  bool ok = filer.ReadDouble(_T("X"), &x, deflt.x);
  ok = filer.ReadDouble(_T("Y"), &y, deflt.y) && ok;
  return ok;
}

bool MPoint2D::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteDouble(_T("X"), x);
  ok = filer.WriteDouble(_T("Y"), y) && ok;
  return ok;
}

bool MPoint2D::Read(MFilerTagged& filer, const MString& tag, const MPoint2D& deflt) {
  // Without the group the whole default applies and EndGroup is not called; inside it, each
  // coordinate has its own default.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup comes first so that the group is closed even when a coordinate failed.
  return filer.EndGroup() && ok;
}

bool MPoint2D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

// ---- MPoint3D

MPoint3D MPoint3D::Divided(double s) const {
  const double r = 1.0 / s;
  return r * *this;
}

void MPoint3D::Divide(double s) { Scale(1.0 / s); }

double MPoint3D::Norm() const { return std::sqrt(SquaredNorm()); }

MPoint3D& MPoint3D::Normalize() {
  const double n = Norm();
  if (n != 0.0) Scale(1.0 / n);
  return *this;
}

MPoint3D MPoint3D::Normalized() const {
  MPoint3D copy(*this);
  return copy.Normalize();
}

bool MPoint3D::IsEqual(const MPoint3D& b) const {
  return ComponentEqual(x, b.x) && ComponentEqual(y, b.y) && ComponentEqual(z, b.z);
}

double MPoint3D::Azimuth() const {
  const double a = std::atan2(y, x);
  return a < 0.0 ? a + 2.0 * kPointPi : a;
}

double MPoint3D::Elevation() const { return std::atan2(z, std::sqrt(x * x + y * y)); }

double MPoint3D::AngleTo(const MPoint3D& b) const {
  const double n = std::sqrt(SquaredNorm() * b.SquaredNorm());
  // The limit applies to the product of the lengths: 1e-10 and 1e-9 give 0, but 1e-10 against a
  // unit vector is still measured.
  if (n < 1e-18) return 0.0;
  return ClampedAcos(Dot(b) / n);
}

double MPoint3D::AngleTo(const MPoint3D& b, const MPoint3D& reference) const {
  const double n = std::sqrt(SquaredNorm() * b.SquaredNorm());
  if (n < 1e-18) return 0.0;
  const double c = Dot(b) / n;
  if (c >= 1.0) return 0.0;
  if (c <= -1.0) return kPointPi;
  const double a = std::acos(c);
  // acos cannot tell the turning direction, so the cross product decides it. From (1, 0, 0) to (0,
  // 1, 0) the angle is pi/2 about +z and 3*pi/2 about -z. A reference at right angles to the cross
  // product takes the second branch.
  return Cross(b).Dot(reference) > 0.0 ? a : 2.0 * kPointPi - a;
}

double MPoint3D::AngleToUnit(const MPoint3D& b) const { return ClampedAcos(Dot(b)); }

// Crossing with the axis of the smallest component keeps the result well away from zero, at least
// about 0.816 times the length of v. For (0, 0, 5) the x and y components tie, y is taken and the
// result is (-5, 0, 0).
MPoint3D MPoint3D::AnyPerpendicular() const {
  MPoint3D e(0.0, 0.0, 1.0);
  const double ax = std::fabs(x), ay = std::fabs(y), az = std::fabs(z);
  if (ax < ay) {
    if (ax < az) e = MPoint3D(1.0, 0.0, 0.0);
  } else if (ay < az) {
    e = MPoint3D(0.0, 1.0, 0.0);
  }
  return Cross(e);
}

bool MPoint3D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  // The coordinates carry no names here, so this order must match WriteBinary.
  bool ok = filer.ReadDouble(&x);
  ok = filer.ReadDouble(&y) && ok;
  ok = filer.ReadDouble(&z) && ok;
  return ok;
}

bool MPoint3D::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = filer.WriteDouble(x);
  ok = filer.WriteDouble(y) && ok;
  ok = filer.WriteDouble(z) && ok;
  return ok;
}

bool MPoint3D::ReadImpTagged(MFilerTagged& filer, const MPoint3D& deflt) {
  bool ok = filer.ReadDouble(_T("X"), &x, deflt.x);
  ok = filer.ReadDouble(_T("Y"), &y, deflt.y) && ok;
  ok = filer.ReadDouble(_T("Z"), &z, deflt.z) && ok;
  return ok;
}

bool MPoint3D::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteDouble(_T("X"), x);
  ok = filer.WriteDouble(_T("Y"), y) && ok;
  ok = filer.WriteDouble(_T("Z"), z) && ok;
  return ok;
}

bool MPoint3D::Read(MFilerTagged& filer, const MString& tag, const MPoint3D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MPoint3D::Write(MFilerTagged& filer, const MString& tag) const {
  // The coordinates and EndGroup are attempted even if BeginGroup fails, and any failure makes the
  // result false.
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}
