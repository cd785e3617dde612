/*
 * Stores a named rectangle and moves it through a versioned binary stream or a tagged group. The
 * limits live in the inherited Min and Max, whose y members hold the plane's z, so the 3D tests
 * compare p.z with Min.y and Max.y. Both readers branch on the stored version to consume older
 * layouts, keeping only the box and, where present, the name.
 */
#include "framework/scandata/mfieldofview.h"

#include "framework/math/debugprintf.h"
#include "framework/math/mquad.h"

namespace {

// Written as "Version" by Write; Read chooses the layout from it, so the two must change together.
constexpr LONG kTaggedVersion = 3;

}  // namespace

void MFieldOfView::GetRange(double& minX, double& maxX, double& minZ, double& maxZ) const {
  minX = Min.x;
  maxX = Max.x;
  minZ = Min.y;
  maxZ = Max.y;
}

void MFieldOfView::Set(const MPoint2D& min, const MPoint2D& max) {
  Min = min;
  Max = max;
}

// Unlike a default-constructed box, the result still accepts the point (0, 0) in Contains, while
// the strict tests accept nothing.
void MFieldOfView::Clear() {
  Min = MPoint2D(0.0, 0.0);
  Max = MPoint2D(0.0, 0.0);
}

bool MFieldOfView::Contains(const MPoint2D& p) const {
  return Min.x <= p.x && p.x <= Max.x && Min.y <= p.y && p.y <= Max.y;
}

// With z limits 0 and 10, a point at 10 fails here but passes the z part of Contains.
bool MFieldOfView::ContainsZ(const MPoint2D& p) const { return Min.y < p.y && p.y < Max.y; }

bool MFieldOfView::ContainsXZ(const MPoint3D& p) const {
  return Min.x < p.x && p.x < Max.x && Min.y < p.z && p.z < Max.y;
}

bool MFieldOfView::ContainsZ(const MPoint3D& p) const { return Min.y < p.z && p.z < Max.y; }

bool MFieldOfView::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version < 1 || version > 3) return false;
  bool ok = true;
  // Older records put a flag and a quadrilateral before the box. Both are read only to move the
  // stream on to the box.
  if (version <= 2) {
    bool isRectangular = false;
    ok = filer.ReadBool(&isRectangular);
    MQuadrilateral2D quad;
    // The read stands left of && so that it runs even after an earlier failure.
    ok = quad.ReadBinary(filer) && ok;
  }
  ok = MBoundingBox2D::ReadBinary(filer) && ok;
  if (version >= 2) {
    ok = m_name.ReadBinary(filer) && ok;
  } else {
    // Version 1 has no name, so a reused object must drop its old one.
    m_name = MString();
  }
  return ok;
}

bool MFieldOfView::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = MBoundingBox2D::WriteBinary(filer) && ok;
  ok = m_name.WriteBinary(filer) && ok;
  return ok;
}

bool MFieldOfView::WriteBinaryVersion1(MFiler& filer) const {
  bool ok = filer.WriteVersion(_T("MFieldOfView"), 1);
  ok = filer.WriteBool(true) && ok;
  MQuadrilateral2D quad;
  quad.SetRectangle(Min, Max);
  ok = quad.WriteBinary(filer) && ok;
  ok = MBoundingBox2D::WriteBinary(filer) && ok;
  return ok;
}

bool MFieldOfView::WriteBinaryLegacy(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok = MBoundingBox2D::WriteBinary(filer) && ok;
  ok = m_name.WriteBinary(filer, 1) && ok;
  return ok;
}

bool MFieldOfView::Read(MFilerTagged& filer, const MString& tag, const MFieldOfView& deflt) {
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  LONG version = 0;
  // A group without "Version" counts as 0 and takes the oldest layout: quadrilateral read, name
  // from deflt.
  bool ok = filer.ReadLong(_T("Version"), &version, 0);
  if (version <= 2) {
    bool isRectangular = false;
    ok = filer.ReadBool(_T("IsRectangular"), &isRectangular, false) && ok;
    MQuadrilateral2D quad;
    ok = quad.Read(filer, _T("QuadFOV"), MQuadrilateral2D()) && ok;
  }
  ok = MBoundingBox2D::Read(filer, _T("QuadPreferredFOV"), deflt.GetBoundingBox()) && ok;
  if (version < 2) {
    m_name = deflt.m_name;
  } else {
    ok = filer.ReadString(_T("Name"), &m_name, deflt.m_name) && ok;
  }
  // Called before ok is tested, so a failed member does not leave the group open.
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MFieldOfView::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = filer.WriteLong(_T("Version"), kTaggedVersion) && ok;
  ok = MBoundingBox2D::Write(filer, _T("QuadPreferredFOV")) && ok;
  ok = filer.WriteString(_T("Name"), m_name) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

void MFieldOfView::Print() const {
  DebugPrintf(_T("FOV Name: %s\n"), static_cast<const TCHAR*>(m_name));
  DebugPrintf(_T("FOV : [%.1f , %.1f] x [%.1f , %.1f]\n"), Min.x, Max.x, Min.y, Max.y);
}
