/*
 * Grows an axis-parallel box point by point, maps points into it, and stores it in binary or
 * tagged form as Min followed by Max. Once past the version or group check, the readers go on to
 * Max even when Min failed.
 */
#include "framework/math/mbox.h"

#include <cfloat>

MBoundingBox2D::MBoundingBox2D() : Min(DBL_MAX, DBL_MAX), Max(-DBL_MAX, -DBL_MAX) {}

void MBoundingBox2D::Extend(const MPoint2D& p) {
  Min = MPoint2D::Min(Min, p);
  Max = MPoint2D::Max(Max, p);
}

MPoint2D MBoundingBox2D::NormalizePoint(const MPoint2D& p) const {
  // Both extents are divisors, so the box needs nonzero width and height. With Min (2, 0) and Max
  // (6, 4), the point (3, 2) gives (0.25, 0.5).
  return {(p.x - Min.x) / (Max.x - Min.x), (p.y - Min.y) / (Max.y - Min.y)};
}

bool MBoundingBox2D::ReadBinary(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  bool ok = Min.ReadBinary(filer);
  ok = Max.ReadBinary(filer) && ok;
  return ok;
}

bool MBoundingBox2D::WriteBinary(MFiler& filer) const {
  kClassVersion.Write(filer);
  bool ok = Min.WriteBinary(filer);
  ok = Max.WriteBinary(filer) && ok;
  return ok;
}

bool MBoundingBox2D::ReadImpTagged(MFilerTagged& filer, const MBoundingBox2D& deflt) {
  bool ok = Min.Read(filer, _T("Min"), deflt.Min);
  ok = Max.Read(filer, _T("Max"), deflt.Max) && ok;
  return ok;
}

bool MBoundingBox2D::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = Min.Write(filer, _T("Min"));
  ok = Max.Write(filer, _T("Max")) && ok;
  return ok;
}

bool MBoundingBox2D::Read(MFilerTagged& filer, const MString& tag, const MBoundingBox2D& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even when a corner failed.
  return filer.EndGroup() && ok;
}

bool MBoundingBox2D::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = WriteImpTagged(filer) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}
