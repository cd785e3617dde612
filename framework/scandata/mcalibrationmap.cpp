/*
 * Carries one calibration as a bundle of members through copying, a binary record, a tagged group
 * and a debug dump; nothing here applies it to a pixel. The binary form has no names, so reader
 * and writer depend on the same member order, while the tagged form looks members up by name with
 * a default map beside them. Both forms go on after a failed member and return one combined
 * result.
 */
#include "framework/scandata/mcalibrationmap.h"

#include "framework/math/debugprintf.h"

MCalibrationMap::MCalibrationMap() : m_refSystem(true), m_laser2Scanner(true) {}

// Delegating gives every member a defined start, which matters for m_temperature: SetFrom brings
// over three matrix rows and the fourth stays as constructed.
MCalibrationMap::MCalibrationMap(const MCalibrationMap& other) : MCalibrationMap() {
  *this = other;
}

MCalibrationMap& MCalibrationMap::operator=(const MCalibrationMap& other) {
  if (&other == this) return *this;
  m_perspective = other.m_perspective;
  m_yMapping = other.m_yMapping;
  m_xzMapping = other.m_xzMapping;
  m_refSystem = other.m_refSystem;
  m_laser2Scanner = other.m_laser2Scanner;
  m_fieldOfView = other.m_fieldOfView;
  // SetFrom instead of plain assignment leaves the target's own fourth matrix row in place.
  m_temperature.SetFrom(other.m_temperature);
  m_pinhole = other.m_pinhole;
  m_fieldOfViewUV = other.m_fieldOfViewUV;
  m_sigma = other.m_sigma;
  return *this;
}

void MCalibrationMap::SetFieldOfViewUV(double minU, double minV, double maxU, double maxV) {
  m_fieldOfViewUV = MBoundingBox2D(MPoint2D(minU, minV), MPoint2D(maxU, maxV));
}

bool MCalibrationMap::IsXZMappingZero() const {
  const MPoint2DArray& points = m_xzMapping.GetControlPoints();
  for (int i = 0; i < points.GetSize(); ++i) {
    // The limit applies to the squared length, so it means a length of about 1e-5: (0.00002, 0)
    // gives 4e-10 and returns false. The negated form also returns false for a NaN coordinate; an
    // empty array falls through to true.
    if (!(points[i].SquaredNorm() <= 1e-10)) return false;
  }
  return true;
}

bool MCalibrationMap::ReadBinary(MFiler& filer) {
  const BYTE version = filer.ReadVersion(_T("MCalibrationMap"));
  // A refused version returns before any member is touched; a later failure can leave the map
  // partly overwritten.
  if (version < 1 || version > kVersion) return false;
  bool ok = filer.ReadDouble(&m_sigma);
  // The call stands left of && so that it runs even after a failure; turned round, one failure
  // would skip all remaining reads.
  ok = m_perspective.ReadBinary(filer) && ok;
  ok = m_fieldOfViewUV.ReadBinary(filer) && ok;
  ok = m_yMapping.ReadBinary(filer) && ok;
  ok = m_xzMapping.ReadBinary(filer) && ok;
  ok = m_refSystem.ReadBinary(filer) && ok;
  ok = m_laser2Scanner.ReadBinary(filer) && ok;
  ok = m_fieldOfView.ReadBinary(filer) && ok;
  ok = m_temperature.ReadBinary(filer) && ok;
  ok = m_pinhole.ReadBinary(filer) && ok;
  return ok;
}

bool MCalibrationMap::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(_T("MCalibrationMap"), kVersion);
  ok = filer.WriteDouble(m_sigma) && ok;
  ok = m_perspective.WriteBinary(filer) && ok;
  ok = m_fieldOfViewUV.WriteBinary(filer) && ok;
  ok = m_yMapping.WriteBinary(filer) && ok;
  ok = m_xzMapping.WriteBinary(filer) && ok;
  ok = m_refSystem.WriteBinary(filer) && ok;
  ok = m_laser2Scanner.WriteBinary(filer) && ok;
  ok = m_fieldOfView.WriteBinary(filer) && ok;
  ok = m_temperature.WriteBinary(filer) && ok;
  ok = m_pinhole.WriteBinary(filer) && ok;
  return ok;
}

bool MCalibrationMap::ReadTagged(MFilerTagged& filer, const MString& tag,
                                 const MCalibrationMap& deflt) {
  // Without the group the map takes over deflt, and the result is still false.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  bool ok = filer.ReadDouble(_T("Sigma"), &m_sigma, deflt.m_sigma);
  ok = m_perspective.ReadTagged(filer, _T("Perspective"), deflt.m_perspective) && ok;
  ok = m_fieldOfViewUV.Read(filer, _T("FieldOfViewUV"), deflt.m_fieldOfViewUV) && ok;
  ok = m_yMapping.ReadTagged(filer, _T("YMapping"), deflt.m_yMapping) && ok;
  ok = m_xzMapping.ReadTagged(filer, _T("XZMapping"), deflt.m_xzMapping) && ok;
  ok = m_refSystem.Read(filer, _T("RefSystem"), deflt.m_refSystem) && ok;
  ok = m_laser2Scanner.Read(filer, _T("Laser2Scanner"), deflt.m_laser2Scanner) && ok;
  ok = m_fieldOfView.ReadTagged(filer, _T("FieldOfView"), deflt.m_fieldOfView) && ok;
  ok = m_temperature.ReadTagged(filer, _T("Temperature"), deflt.m_temperature) && ok;
  ok = m_pinhole.Read(filer, _T("Pinhole"), deflt.m_pinhole) && ok;
  // Called even after a failed member, so the group opened above is closed again.
  ok = filer.EndGroup() && ok;
  return ok;
}

bool MCalibrationMap::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok = filer.WriteDouble(_T("Sigma"), m_sigma) && ok;
  ok = m_perspective.WriteTagged(filer, _T("Perspective")) && ok;
  ok = m_fieldOfViewUV.Write(filer, _T("FieldOfViewUV")) && ok;
  ok = m_yMapping.WriteTagged(filer, _T("YMapping")) && ok;
  ok = m_xzMapping.WriteTagged(filer, _T("XZMapping")) && ok;
  ok = m_refSystem.Write(filer, _T("RefSystem")) && ok;
  ok = m_laser2Scanner.Write(filer, _T("Laser2Scanner")) && ok;
  ok = m_fieldOfView.WriteTagged(filer, _T("FieldOfView")) && ok;
  ok = m_temperature.WriteTagged(filer, _T("Temperature")) && ok;
  ok = m_pinhole.Write(filer, _T("Pinhole")) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}

void MCalibrationMap::Print() const {
  DebugPrintf(_T("Perspective: \n"));
  m_perspective.Print();
  DebugPrintf(_T("Field of view:\n"));
  m_fieldOfView.Print();
  DebugPrintf(_T("UVField of view:\n"));
  DebugPrintf(_T("[%.1f %.1f] x [%.1f %.1f]\n"), m_fieldOfViewUV.Min.x, m_fieldOfViewUV.Min.y,
              m_fieldOfViewUV.Max.x, m_fieldOfViewUV.Max.y);
  DebugPrintf(_T("\n"));
  // Sigma is in millimetres and printed in micrometres: 0.012 appears as 12.0000, while the
  // initial -1 takes the other branch.
  if (m_sigma > 0.0) {
    DebugPrintf(_T("Sigma:  %.4f mu\n"), m_sigma * 1000.0);
  } else {
    DebugPrintf(_T("Sigma: (unknown)\n"));
  }
  DebugPrintf(_T("Temperature Compensation Matrix: \n"));
  m_temperature.Dump();
}
