/*
 * Maps camera pixels to points in the laser plane and back through a 4 x 3 homogeneous matrix
 * whose rows give x, y, z and w. The forward direction multiplies by the matrix; the reverse first
 * derives five parameters (origin, angle, width, height) with Decompose and uses a closed formula.
 * SetFromParameters is the opposite of Decompose, which lets version 1 records, holding just those
 * parameters, be read into the matrix and written from it. Version 2 records hold the twelve
 * elements themselves.
 */
#include "framework/scandata/mplaneprojection.h"

#include <cmath>

#include "framework/core/mguid.h"
#include "framework/math/debugprintf.h"

namespace {

// Indices are zero-based, so the keys run from H00 to H32.
MString ElementKey(int r, int c) {
  MString key;
  key.Format(_T("H%d%d"), r, c);
  return key;
}

// The legacy parameters as GetParameters derives them, with H normalised by H[2][2].
struct Legacy {
  // (ox, oy) is the pixel at which rows 0 and 3 both give zero, and phi is in radians.
  double ox, oy, phi, width, height;
};

// Row 1 and the first two elements of row 2 are not looked at, so the result describes a matrix of
// the form that SetFromParameters builds. For width 2, height 3, phi 0 and origin (0, 0), h[2][2]
// is -6, l00 is -1/3 and l31 is -1/6, which gives back height 3 and width 2.
Legacy Decompose(const double (&h)[4][3]) {
  // Dividing by h[2][2] cancels any common scale of the matrix.
  const double n = h[2][2];
  const double l00 = h[0][0] / n, l01 = h[0][1] / n, l02 = h[0][2] / n;
  const double l30 = h[3][0] / n, l31 = h[3][1] / n, l32 = h[3][2] / n;
  Legacy p{};
  p.height = 1.0 / std::sqrt(l00 * l00 + l01 * l01);
  p.width = 1.0 / (p.height * std::sqrt(l30 * l30 + l31 * l31));
  // h[2][2] is -width * height, so the division flipped the signs of cos and sin; negating both
  // restores the quadrant.
  p.phi = std::atan2(-l01, -l00);
  // Solves row 0 = 0 and row 3 = 0 for the pixel, first for its v coordinate and then for u.
  p.oy = (l32 * l00 - l02 * l30) / (l30 * l01 - l31 * l00);
  p.ox = -(l01 * p.oy + l02) / l00;
  return p;
}

}  // namespace

// With the zero matrix PixelToPlane computes 0 / 0 and returns false until a matrix is set or
// read.
MPerspective::MPerspective() {
  for (auto& row : m_h)
    for (double& e : row) e = 0.0;
}

// With origin (0, 0), phi 0, width 2 and height 3, pixel (4, -2) gives x = 8, z = -6 and w = -2,
// so the plane point is (-4, 3).
bool MPerspective::PixelToPlane(const MPoint2D& pixel, MPoint2D& plane) const {
  const double u = pixel.x, v = pixel.y;
  const double x = m_h[0][0] * u + m_h[0][1] * v + m_h[0][2];
  const double z = m_h[2][0] * u + m_h[2][1] * v + m_h[2][2];
  const double w = m_h[3][0] * u + m_h[3][1] * v + m_h[3][2];
  plane = MPoint2D(x / w, z / w);
  // A pixel with w = 0 has no finite image; the division then yields infinity or NaN, which is
  // reported here.
  return std::isfinite(plane.x) && std::isfinite(plane.y);
}

bool MPerspective::PixelToPoint(const MPoint2D& pixel, MPoint3D& point) const {
  MPoint2D plane;
  const bool ok = PixelToPlane(pixel, plane);
  point = MPoint3D(plane.x, 0.0, plane.y);
  return ok;
}

// Inverts PixelToPlane and ignores point.y. With the same numbers, (-4, 0, 3) gives f = 1 and
// returns to pixel (4, -2). A point with z = 0 gives a non-finite pixel and false.
bool MPerspective::PlaneToPixel(const MPoint3D& point, MPoint2D& pixel) const {
  const Legacy p = Decompose(m_h);
  const double c = std::cos(p.phi), s = std::sin(p.phi);
  const double f = p.height / point.z;
  pixel = MPoint2D(p.ox + f * (s * p.width - c * point.x), p.oy - f * (s * point.x + c * p.width));
  return std::isfinite(pixel.x) && std::isfinite(pixel.y);
}

// Row 0 is width times the pixel's distance from the origin along the direction phi, and row 3 is
// its distance across that direction. Row 1 stays zero because the laser plane is y = 0.
void MPerspective::SetFromParameters(const MPoint2D& origin, double phi, double width,
                                     double height) {
  const double c = std::cos(phi), s = std::sin(phi);
  m_h[0][0] = width * c;
  m_h[0][1] = width * s;
  m_h[0][2] = -width * (c * origin.x + s * origin.y);
  m_h[1][0] = m_h[1][1] = m_h[1][2] = 0.0;
  m_h[2][0] = m_h[2][1] = 0.0;
  m_h[2][2] = -width * height;
  m_h[3][0] = -s;
  m_h[3][1] = c;
  m_h[3][2] = s * origin.x - c * origin.y;
}

void MPerspective::GetParameters(MPoint2D& origin, double& phi, double& width,
                                 double& height) const {
  const Legacy p = Decompose(m_h);
  origin = MPoint2D(p.ox, p.oy);
  phi = p.phi;
  width = p.width;
  height = p.height;
}

// Afterwards a pixel p maps to where p + offset mapped before: with offset (10, 5), pixel (0, 0)
// takes the place of (10, 5). Changing the last column is enough because the map is linear before
// the division by w.
void MPerspective::OffsetPixel(const MPoint2D& offset) {
  for (auto& row : m_h) row[2] += row[0] * offset.x + row[1] * offset.y;
}

MMatrixDense MPerspective::GetMatrix() const {
  MMatrixDense m(4, 3);
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m(r, c) = m_h[r][c];
  return m;
}

bool MPerspective::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version == 2) {
    bool ok = true;
    for (auto& row : m_h)
      for (double& e : row) ok = filer.ReadDouble(&e) && ok;
    return ok;
  }
  // Versions other than 1 and 2 leave the matrix unchanged.
  if (version != 1) return false;
  double phi = 0.0, width = 0.0, height = 0.0;
  MPoint2D origin;
  MGuid guid;
  bool ok = filer.ReadDouble(&phi);
  ok = filer.ReadDouble(&width) && ok;
  ok = filer.ReadDouble(&height) && ok;
  ok = origin.ReadBinary(filer) && ok;
  // The GUID is read to move past its bytes and is then dropped.
  ok = guid.ReadBinary(filer) && ok;
  // This runs even after a failed read, so on false the matrix may have been built from partly
  // zero parameters.
  SetFromParameters(origin, phi, width, height);
  return ok;
}

bool MPerspective::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  for (const auto& row : m_h)
    for (double e : row) ok = filer.WriteDouble(e) && ok;
  return ok;
}

// Stores the derived parameters in the order in which ReadBinary takes them for version 1. The
// GUID is newly generated, so writing the same matrix twice gives different records.
bool MPerspective::WriteBinaryVersion1(MFiler& filer) const {
  MPoint2D origin;
  double phi = 0.0, width = 0.0, height = 0.0;
  GetParameters(origin, phi, width, height);
  MGuid guid;
  bool ok = guid.Generate();
  ok = filer.WriteVersion(_T("MPerspective"), 1) && ok;
  ok = filer.WriteDouble(phi) && ok;
  ok = filer.WriteDouble(width) && ok;
  ok = filer.WriteDouble(height) && ok;
  ok = origin.WriteBinary(filer) && ok;
  ok = guid.WriteBinary(filer) && ok;
  return ok;
}

bool MPerspective::ReadTagged(MFilerTagged& filer, const MString& tag,
                              const MPerspective& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  LONG version = 0;
  bool ok = filer.ReadLong(_T("Version"), &version, 0);
  // Version 1 groups hold the parameters, with zero as the default; the deflt argument matters
  // just for the element form and for a missing group.
  if (version == 1) {
    MGuid guid;
    MPoint2D origin;
    double phi = 0.0, width = 0.0, height = 0.0;
    ok = guid.Read(filer, _T("Guid"), MGuid()) && ok;
    ok = origin.Read(filer, _T("Origin"), MPoint2D()) && ok;
    ok = filer.ReadDouble(_T("Phi"), &phi, 0.0) && ok;
    ok = filer.ReadDouble(_T("W"), &width, 0.0) && ok;
    ok = filer.ReadDouble(_T("Z"), &height, 0.0) && ok;
    SetFromParameters(origin, phi, width, height);
  } else {
    // Any other version, including the default 0, is read element by element, each with its own
    // default from deflt.
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 3; ++c)
        ok = filer.ReadDouble(ElementKey(r, c), &m_h[r][c], deflt.m_h[r][c]) && ok;
  }
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MPerspective::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = filer.WriteLong(_T("Version"), GetClassVersion()) && ok;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) ok = filer.WriteDouble(ElementKey(r, c), m_h[r][c]) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

void MPerspective::Print() const {
  MPoint2D origin;
  double phi = 0.0, width = 0.0, height = 0.0;
  GetParameters(origin, phi, width, height);
  DebugPrintf(_T("Origin: (%f, %f)\n"), origin.x, origin.y);
  DebugPrintf(_T("Phi:    %f\n"), phi);
  DebugPrintf(_T("Width:  %f\n"), width);
  DebugPrintf(_T("Height: %f\n"), height);
  // Indices are printed one-based, unlike the tagged keys: m_h[3][2] appears here as H(4,3) but is
  // stored as H32.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) DebugPrintf(_T("H(%d,%d) = %f;\n"), r + 1, c + 1, m_h[r][c]);
}
