/*
 * Reads and writes the optical-CMM property sets, with the common members first, then the version,
 * then the device's own values. The two sets treat failures differently: the driver set still
 * handles its version after the common part failed, whereas the device set stops at the first
 * failure. In both, a version that is too high raises newerVersion and fails the read.
 */
#include "localisers/OcmmSettings/ocmmproperties.h"

bool MOcmmDriverProperties::ReadContent(MFilerTagged& filer,
                                        const MCommonDriverProperties& defaults) {
  const bool common = MCommonDriverProperties::ReadContent(filer, defaults);
  LONG version = 0;
  // The result goes into a local, so the version is read and newerVersion can be raised even when
  // the common members failed.
  const bool read = filer.ReadLong(_T("Version"), &version, 0);
  if (version > kOcmmVersion) newerVersion = true;
  // The comparison is signed and has no lower limit: 1, 0 and negative numbers pass, 2 does not.
  return common && read && version <= kOcmmVersion;
}

bool MOcmmDriverProperties::WriteContent(MFilerTagged& filer) const {
  const bool common = MCommonDriverProperties::WriteContent(filer);
  return filer.WriteLong(_T("Version"), kOcmmVersion) && common;
}

bool MOcmmDeviceProperties::ReadContent(MFilerTagged& filer,
                                        const MCommonDeviceProperties& defaults) {
  if (!MCommonDeviceProperties::ReadContent(filer, defaults)) return false;
  LONG version = 0;
  if (!filer.ReadLong(_T("Version"), &version, 0)) return false;
  if (version > kOcmmVersion) {
    // The flag lets a caller tell a set that is too new from one that could not be read, as both
    // return false.
    newerVersion = true;
    return false;
  }
  const MString none;
  // The && chain reads from left to right in the order WriteContent uses. That differs from the
  // order of declaration: the Vexscan probe's serial comes before the cameras. The fallback for
  // the tip number is kNoTip, as in a new set, and not 0.
  return filer.ReadString(_T("ConnectedHalcySerial"), &ConnectedHalcySerial, none) &&
         filer.ReadString(_T("ConnectedVexscanProbeSerial"), &ConnectedVexscanProbeSerial,
                          none) &&
         filer.ReadString(_T("ConnectedCameras"), &ConnectedCameras, none) &&
         filer.ReadString(_T("ActiveProbeSerial"), &ActiveProbeSerial, none) &&
         filer.ReadString(_T("ORBISversion"), &ORBISversion, none) &&
         filer.ReadDouble(_T("MaxScanningFrequency"), &MaxScanningFrequency, 0.0) &&
         filer.ReadLong(_T("HalcyTipNumber"), &HalcyTipNumber, kNoTip) &&
         filer.ReadDouble(_T("HalcyTipRadius"), &HalcyTipRadius, 0.0) &&
         filer.ReadULong(_T("HalcyTipStatus"), &HalcyTipStatus, 0) &&
         filer.ReadLong(_T("NumberOfLEDs"), &NumberOfLEDs, 0);
}

bool MOcmmDeviceProperties::WriteContent(MFilerTagged& filer) const {
  // A failure ends the chain, so the values before it have already been handed to the filer when
  // false is returned.
  return MCommonDeviceProperties::WriteContent(filer) &&
         filer.WriteLong(_T("Version"), kOcmmVersion) &&
         filer.WriteString(_T("ConnectedHalcySerial"), ConnectedHalcySerial) &&
         filer.WriteString(_T("ConnectedVexscanProbeSerial"), ConnectedVexscanProbeSerial) &&
         filer.WriteString(_T("ConnectedCameras"), ConnectedCameras) &&
         filer.WriteString(_T("ActiveProbeSerial"), ActiveProbeSerial) &&
         filer.WriteString(_T("ORBISversion"), ORBISversion) &&
         filer.WriteDouble(_T("MaxScanningFrequency"), MaxScanningFrequency) &&
         filer.WriteLong(_T("HalcyTipNumber"), HalcyTipNumber) &&
         filer.WriteDouble(_T("HalcyTipRadius"), HalcyTipRadius) &&
         filer.WriteULong(_T("HalcyTipStatus"), HalcyTipStatus) &&
         filer.WriteLong(_T("NumberOfLEDs"), NumberOfLEDs);
}
