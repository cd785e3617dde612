/*
 * Does the arithmetic and filing for 4x4 matrices passed as bare arrays of sixteen doubles, with
 * element [r][c] at index 4r + c. The functions keep no state, and the caller owns the arrays.
 * Filing continues past a failed element and reports the failure in the combined result.
 */
#include "framework/math/mtransformmatrix.h"

#include <cmath>

namespace mtransformmatrix {

namespace {
MString ElementTag(int r, int c) {
  MString tag;
  tag.Format(_T("%d%d"), r, c);
  return tag;
}
}  // namespace

void SetIdentity(double m[16]) {
  // The diagonal lies at 0, 5, 10 and 15, the multiples of 5.
  for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0 : 0.0;
}

void Multiply(const double a[16], const double b[16], double out[16]) {
  // The product is gathered in a local array because out may be a or b, whose elements are still
  // needed until the last sum.
  double r[16];
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      r[4 * i + j] = a[4 * i] * b[j] + a[4 * i + 1] * b[4 + j] + a[4 * i + 2] * b[8 + j] +
                     a[4 * i + 3] * b[12 + j];
    }
  }
  for (int i = 0; i < 16; ++i) out[i] = r[i];
}

void SetElementaryRotation(double m[16], double angle, int axis) {
  SetIdentity(m);
  if (axis < 0 || axis > 2) return;
  // d and e follow axis cyclically, which gives the right-handed sign for all three axes: axis 1
  // has d = 2, e = 0, so sin lands at [0][2] and -sin at [2][0].
  const int d = (axis + 1) % 3;
  const int e = (axis + 2) % 3;
  const double c = std::cos(angle), s = std::sin(angle);
  m[4 * d + d] = c;
  m[4 * d + e] = -s;
  m[4 * e + d] = s;
  m[4 * e + e] = c;
}

double NormFrobenius(const double m[16]) {
  double sum = 0.0;
  for (int i = 0; i < 16; ++i) sum += m[i] * m[i];
  return std::sqrt(std::fabs(sum));
}

// Largest absolute row sum; Norm1 takes columns instead. Both include the last row, so a pure
// translation (3, 0, 0) gives 4 here.
double NormInfinity(const double m[16]) {
  double best = 0.0;
  for (int r = 0; r < 4; ++r) {
    double s = 0.0;
    for (int c = 0; c < 4; ++c) s += std::fabs(m[4 * r + c]);
    if (s > best) best = s;
  }
  return best;
}

double Norm1(const double m[16]) {
  double best = 0.0;
  for (int c = 0; c < 4; ++c) {
    double s = 0.0;
    for (int r = 0; r < 4; ++r) s += std::fabs(m[4 * r + c]);
    if (s > best) best = s;
  }
  return best;
}

double NormOfDifference(const double a[16], const double b[16], char type) {
  double d[16];
  for (int i = 0; i < 16; ++i) d[i] = a[i] - b[i];
  if (type == '1') return Norm1(d);
  if (type == 'I') return NormInfinity(d);
  return NormFrobenius(d);
}

bool ReadBinary(MFiler& filer, const MClassVersion& version, double m[16]) {
  // Leaves m untouched on a version mismatch.
  if (version.Read(filer) != 1) return false;
  bool ok = true;
  for (int i = 0; i < 16; ++i) ok = filer.ReadDouble(&m[i]) && ok;
  return ok;
}

bool WriteBinary(MFiler& filer, const MClassVersion& version, const double m[16]) {
  version.Write(filer);
  bool ok = true;
  for (int i = 0; i < 16; ++i) ok = filer.WriteDouble(m[i]) && ok;
  return ok;
}

bool ReadImpTagged(MFilerTagged& filer, double m[16], const double deflt[16]) {
  bool ok = true;
  for (int i = 0; i < 16; ++i) {
    // Index 6 is filed under "12". The read comes before && ok, so a failure does not stop the
    // remaining elements from being read.
    ok = filer.ReadDouble(ElementTag(i / 4, i % 4), &m[i], deflt[i]) && ok;
  }
  return ok;
}

bool WriteImpTagged(MFilerTagged& filer, const double m[16]) {
  bool ok = true;
  for (int i = 0; i < 16; ++i) ok = filer.WriteDouble(ElementTag(i / 4, i % 4), m[i]) && ok;
  return ok;
}

}  // namespace mtransformmatrix
