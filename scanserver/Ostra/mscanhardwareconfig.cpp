/*
 * Stores one LONG in two forms, a tagged group that also carries a version line and a binary
 * record of a version byte and the value.
 */
#include "scanserver/Ostra/mscanhardwareconfig.h"

namespace {

const TCHAR kScanHardwareClass[] = _T("MScanHardwareConfig");
constexpr BYTE kScanHardwareVersion = 1;
constexpr LONG kScanHardwareTaggedVersion = 1;

}  // namespace

bool MScanHardwareConfig::Read(MFilerTagged& filer, const MString& group) {
  if (!filer.BeginGroup(group)) return false;
  LONG version = 0;
  // The number itself is not compared, but a failed read of it makes the whole Read false.
  const bool versionRead = filer.ReadLong(_T("Version"), &version, kScanHardwareTaggedVersion);
  const bool typeRead =
      filer.ReadLong(_T("FrameCounterType"), &m_frameCounterType, m_frameCounterType);
  return filer.EndGroup() && versionRead && typeRead;
}

bool MScanHardwareConfig::Write(MFilerTagged& filer, const MString& group) const {
  if (!filer.BeginGroup(group)) return false;
  filer.WriteLong(_T("Version"), kScanHardwareTaggedVersion);
  const bool body = filer.WriteLong(_T("FrameCounterType"), m_frameCounterType);
  return filer.EndGroup() && body;
}

bool MScanHardwareConfig::ReadBinary(MFiler& filer) {
  // The bytes 01 02 00 00 00 give frame counter type 2; a first byte of 07 fails here and leaves
  // the member as it was.
  if (filer.ReadVersion(kScanHardwareClass) != kScanHardwareVersion) return false;
  return filer.ReadLong(&m_frameCounterType);
}

bool MScanHardwareConfig::WriteBinary(MFiler& filer) const {
  return filer.WriteVersion(kScanHardwareClass, kScanHardwareVersion) &&
         filer.WriteLong(m_frameCounterType);
}
