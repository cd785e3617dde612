/*
 * Stores a scanner profile as a tagged group or a binary record and restores it, older layouts
 * included. The tagged pair works by name, while the binary pair depends on order alone, so a
 * change to one binary method needs the same change in the other. Errors are collected with &=,
 * which does not short-circuit: the remaining members are still processed after a failure, and
 * false can mean a partly replaced profile.
 */
#include "framework/scandata/mscannerprofile.h"

namespace {

// Writer and reader share these names; after a change here, values stored under the old name are
// no longer found.
const TCHAR kScannerModule[] = _T("ScannerModule");
const TCHAR kCalibrationMapFileName[] = _T("Calibration Map File Name");
const TCHAR kPerspectiveCorrectionFileName[] = _T("Perspective Correction File Name");
const TCHAR kROZEDeviceInfoFileName[] = _T("ROZE Device Info File Name");

}  // namespace

// Binary records of versions 1 and 2 carry no such identifier, so a new profile read from one
// keeps the identifier generated here.
MScannerProfile::MScannerProfile() { m_captureImageStore.Generate(); }

bool MScannerProfile::HasSameFiles(const MScannerProfile& other) const {
  return m_calibrationMapFileName == other.m_calibrationMapFileName &&
         m_perspectiveCorrectionFileName == other.m_perspectiveCorrectionFileName &&
         m_rozeDeviceInfoFileName == other.m_rozeDeviceInfoFileName;
}

bool MScannerProfile::Read(MFilerTagged& filer, const MString& tag,
                           const MScannerProfile& deflt) {
  // This is the one case in which deflt is used: the profile takes its values as a whole, yet the
  // result is false. Once the group is open, deflt plays no part.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the short-circuit cannot skip it; the group is closed even when
  // reading its members failed.
  return filer.EndGroup() && ok;
}

bool MScannerProfile::Write(MFilerTagged& filer, const MString& tag) const {
  bool ok = filer.BeginGroup(tag);
  ok &= WriteImpTagged(filer);
  ok &= filer.EndGroup();
  return ok;
}

// Members are written whatever they hold, null identifiers and empty names included.
bool MScannerProfile::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kClassVersion.GetVersion());
  ok &= m_scannerModule.Write(filer, kScannerModule);
  ok &= m_captureImageStore.Write(filer, _T("CaptureImageStore"));
  ok &= m_frameGrabber.Write(filer, _T("FrameGrabber"));
  ok &= m_laserControl.Write(filer, _T("LaserControl"));
  ok &= m_powerSwitch.Write(filer, _T("PowerSwitch"));
  ok &= m_captureStore.Write(filer, _T("CaptureStore"));
  ok &= m_aquisitionSignaler.Write(filer, _T("AquisitionSignaler"));
  ok &= m_videoSwitch.Write(filer, _T("VideoSwitch"));
  ok &= filer.WriteString(kCalibrationMapFileName, m_calibrationMapFileName);
  ok &= filer.WriteString(kPerspectiveCorrectionFileName, m_perspectiveCorrectionFileName);
  ok &= filer.WriteString(kROZEDeviceInfoFileName, m_rozeDeviceInfoFileName);
  return ok;
}

bool MScannerProfile::ReadImpTagged(MFilerTagged& filer, const MScannerProfile&) {
  const MGuid null;
  const MString empty;
  LONG version = 0;
  // The fallback of 0 sends a group without a version down the path for versions before 4, which
  // leaves ScannerModule alone.
  filer.ReadLong(_T("Version"), &version, 0);
  bool ok = true;
  if (version >= 4) ok &= m_scannerModule.Read(filer, kScannerModule, null);
  ok &= m_captureImageStore.Read(filer, _T("CaptureImageStore"), null);
  ok &= m_frameGrabber.Read(filer, _T("FrameGrabber"), null);
  ok &= m_laserControl.Read(filer, _T("LaserControl"), null);
  ok &= m_powerSwitch.Read(filer, _T("PowerSwitch"), null);
  ok &= m_captureStore.Read(filer, _T("CaptureStore"), null);
  ok &= m_aquisitionSignaler.Read(filer, _T("AquisitionSignaler"), null);
  ok &= m_videoSwitch.Read(filer, _T("VideoSwitch"), null);
  ok &= filer.ReadString(kCalibrationMapFileName, &m_calibrationMapFileName, empty);
  ok &= filer.ReadString(kPerspectiveCorrectionFileName, &m_perspectiveCorrectionFileName,
                         empty);
  ok &= filer.ReadString(kROZEDeviceInfoFileName, &m_rozeDeviceInfoFileName, empty);
  return ok;
}

bool MScannerProfile::WriteBinary(MFiler& filer) const {
  bool ok = kClassVersion.Write(filer);
  ok &= m_scannerModule.WriteBinary(filer);
  ok &= m_captureImageStore.WriteBinary(filer);
  ok &= m_frameGrabber.WriteBinary(filer);
  ok &= m_laserControl.WriteBinary(filer);
  ok &= m_powerSwitch.WriteBinary(filer);
  ok &= m_captureStore.WriteBinary(filer);
  ok &= m_aquisitionSignaler.WriteBinary(filer);
  ok &= m_videoSwitch.WriteBinary(filer);
  ok &= filer.WriteString(m_calibrationMapFileName);
  ok &= filer.WriteString(m_perspectiveCorrectionFileName);
  ok &= filer.WriteString(m_rozeDeviceInfoFileName);
  return ok;
}

bool MScannerProfile::ReadBinary(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  // The check comes before the first member is read, so an unsupported version leaves the profile
  // unchanged.
  if (version < 1 || version > 4) return false;
  bool ok = true;
  // Members that an older record lacks are skipped, not cleared. Version 3 starts with
  // CaptureImageStore, versions 1 and 2 with FrameGrabber.
  if (version >= 4) ok &= m_scannerModule.ReadBinary(filer);
  if (version >= 3) ok &= m_captureImageStore.ReadBinary(filer);
  ok &= m_frameGrabber.ReadBinary(filer);
  ok &= m_laserControl.ReadBinary(filer);
  ok &= m_powerSwitch.ReadBinary(filer);
  ok &= m_captureStore.ReadBinary(filer);
  ok &= m_aquisitionSignaler.ReadBinary(filer);
  ok &= m_videoSwitch.ReadBinary(filer);
  ok &= filer.ReadString(&m_calibrationMapFileName);
  ok &= filer.ReadString(&m_perspectiveCorrectionFileName);
  ok &= filer.ReadString(&m_rozeDeviceInfoFileName);
  // A version 1 record ends with one more string. It is read and discarded so that the filer
  // stands behind the record for whatever follows.
  if (version == 1) {
    MString dropped;
    ok &= filer.ReadString(&dropped);
  }
  return ok;
}
