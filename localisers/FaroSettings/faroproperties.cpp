/*
 * Reads and writes the driver's and the device's property sets as tagged values, each following
 * the common members handled by its base class. A failed value does not stop the work: the
 * remaining ones are still tried, and the results are gathered into one return value. A version
 * above the supported one therefore fails the read, yet the members after it are read all the
 * same.
 */
#include "localisers/FaroSettings/faroproperties.h"

namespace {

// A newer version sets newer.
bool ReadFaroVersion(MFilerTagged& filer, ULONG maximum, bool& newer) {
  ULONG version = 0;
  const bool read = filer.ReadULong(_T("Version"), &version, 0);
  // The flag is only raised here and never cleared, so a value set before the call survives a
  // version that is not newer.
  if (version > maximum) newer = true;
  // With a maximum of 1, a stored 0 or 1 passes when the read succeeded, while 2 fails and raises
  // the flag.
  return read && version <= maximum;
}

}  // namespace

bool MFARODriverProperties::ReadContent(MFilerTagged& filer,
                                        const MCommonDriverProperties& defaults) {
  // A fresh set supplies the fallback values; the defaults argument goes to the base class alone.
  const MFARODriverProperties d;
  bool ok = MCommonDriverProperties::ReadContent(filer, defaults);
  // The call stands to the left of && so that the version is read even when the common members
  // failed. Swapping the operands would skip it.
  ok = ReadFaroVersion(filer, kFaroVersion, newerVersion) && ok;
  return filer.ReadString(_T("FaroUsbDriverVersion"), &faroUsbDriverVersion,
                          d.faroUsbDriverVersion) &&
         ok;
}

bool MFARODriverProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = MCommonDriverProperties::WriteContent(filer);
  // The constant is written, not a version remembered from reading, because the members are
  // written in this layout.
  ok = filer.WriteULong(_T("Version"), kFaroVersion) && ok;
  return filer.WriteString(_T("FaroUsbDriverVersion"), faroUsbDriverVersion) && ok;
}

bool MFARODeviceProperties::ReadContent(MFilerTagged& filer,
                                        const MCommonDeviceProperties& defaults) {
  const MFARODeviceProperties d;
  bool ok = MCommonDeviceProperties::ReadContent(filer, defaults);
  ok = ReadFaroVersion(filer, kFaroVersion, newerVersion) && ok;
  // When the group cannot be opened, the read fails and the five members keep the values they had.
  // The fallbacks from d come in only through the single reads inside the group.
  if (filer.BeginGroup(_T("ArmInfo"))) {
    ok = filer.ReadBool(_T("InfoValid"), &armInfoValid, d.armInfoValid) && ok;
    ok = filer.ReadLong(_T("NumberOfJoints"), &numberOfJoints, d.numberOfJoints) && ok;
    ok = filer.ReadString(_T("SerialNumber"), &serialNumber, d.serialNumber) && ok;
    ok = filer.ReadLong(_T("CalibrationDate"), &calibrationDate, d.calibrationDate) && ok;
    ok = filer.ReadLong(_T("CertificationDate"), &certificationDate, d.certificationDate) && ok;
    // The group is closed whatever failed inside it, so that "ProbeInfo" is looked for beside
    // "ArmInfo" and not within it.
    ok = filer.EndGroup() && ok;
  } else {
    ok = false;
  }
  if (filer.BeginGroup(_T("ProbeInfo"))) {
    // "InfoValid" and "CalibrationDate" occur in both groups; the enclosing group alone tells the
    // arm's value from the probe's.
    ok = filer.ReadBool(_T("InfoValid"), &probeInfoValid, d.probeInfoValid) && ok;
    ok = filer.ReadString(_T("Name"), &probeName, d.probeName) && ok;
    // The fallback is NaN, as for the two calibration figures below. It compares unequal to
    // everything, itself included, so test for it with isnan.
    ok = filer.ReadDouble(_T("Radius"), &probeRadius, d.probeRadius) && ok;
    ok = filer.ReadString(_T("Type"), &probeType, d.probeType) && ok;
    ok = filer.ReadLong(_T("CalibrationDate"), &probeCalibrationDate, d.probeCalibrationDate) && ok;
    ok = filer.ReadDouble(_T("CalibrationTwoSigma"), &probeCalibrationTwoSigma,
                          d.probeCalibrationTwoSigma) &&
         ok;
    ok = filer.ReadDouble(_T("CalibrationMaxError"), &probeCalibrationMaxError,
                          d.probeCalibrationMaxError) &&
         ok;
    ok = filer.EndGroup() && ok;
  } else {
    ok = false;
  }
  return ok;
}

bool MFARODeviceProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = MCommonDeviceProperties::WriteContent(filer);
  // Names, groups and value types must match those in ReadContent; a change on one side needs the
  // same change on the other.
  ok = filer.WriteULong(_T("Version"), kFaroVersion) && ok;
  ok = filer.BeginGroup(_T("ArmInfo")) && ok;
  ok = filer.WriteBool(_T("InfoValid"), armInfoValid) && ok;
  ok = filer.WriteLong(_T("NumberOfJoints"), numberOfJoints) && ok;
  ok = filer.WriteString(_T("SerialNumber"), serialNumber) && ok;
  ok = filer.WriteLong(_T("CalibrationDate"), calibrationDate) && ok;
  ok = filer.WriteLong(_T("CertificationDate"), certificationDate) && ok;
  ok = filer.EndGroup() && ok;
  ok = filer.BeginGroup(_T("ProbeInfo")) && ok;
  ok = filer.WriteBool(_T("InfoValid"), probeInfoValid) && ok;
  ok = filer.WriteString(_T("Name"), probeName) && ok;
  ok = filer.WriteDouble(_T("Radius"), probeRadius) && ok;
  ok = filer.WriteString(_T("Type"), probeType) && ok;
  ok = filer.WriteLong(_T("CalibrationDate"), probeCalibrationDate) && ok;
  ok = filer.WriteDouble(_T("CalibrationTwoSigma"), probeCalibrationTwoSigma) && ok;
  ok = filer.WriteDouble(_T("CalibrationMaxError"), probeCalibrationMaxError) && ok;
  return filer.EndGroup() && ok;
}
