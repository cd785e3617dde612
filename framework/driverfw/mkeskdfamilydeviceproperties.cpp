/*
 * Reads and writes the device properties of a scanner as tagged values in the filer's open group.
 * Both directions start with the version and then go through the same tags in the same order, so a
 * new member needs a line in each. A read takes its defaults from another properties object, and
 * neither direction stops at a failed step.
 */
#include "framework/driverfw/mkeskdfamilydeviceproperties.h"

namespace {

constexpr TCHAR kDeviceVersionTag[] = _T("Version");

}  // namespace

MKeskDFamilyDeviceProperties::MKeskDFamilyDeviceProperties()
    : scannerManufacturingDate(true), firmwareFpgaBuildDate(true),
      firmwareDriverBuildDate(true), firmwareServerBuildDate(true), calibrationDate(true) {}

bool MKeskDFamilyDeviceProperties::ReadContent(MFilerTagged& filer,
                                               const MCommonDeviceProperties& defaults) {
  // The defaults may be of another class derived from the common properties. Then the scanner
  // members take theirs from a fresh object, whose dates are those of the moment of this read,
  // while type, identity and display name still come from the object passed in.
  const auto* keskd = dynamic_cast<const MKeskDFamilyDeviceProperties*>(&defaults);
  const MKeskDFamilyDeviceProperties fallback;
  const MKeskDFamilyDeviceProperties& d = keskd ? *keskd : fallback;
  LONG version = 0;
  // An older version is accepted and read with the same tags. A newer one, such as 3 when kVersion
  // is 2, makes the result false and sets newerVersion, yet the members below are still read.
  bool ok = filer.ReadLong(kDeviceVersionTag, &version, 0) && version <= kVersion;
  if (version > kVersion) newerVersion = true;
  // The call stands to the left of && here and in the steps below, so it runs even when ok is
  // already false; with the operands swapped, the first failure would skip all later members.
  ok = filer.ReadString(_T("Type"), &type, defaults.type) && ok;
  ok = filer.ReadString(_T("ConfigurationIdentity"), &configurationIdentity,
                        defaults.configurationIdentity) && ok;
  ok = filer.ReadString(_T("DisplayName"), &displayName, defaults.displayName) && ok;
  ok = filer.ReadString(_T("ScannerSerialNumber"), &scannerSerialNumber, d.scannerSerialNumber) &&
       ok;
  ok = filer.ReadString(_T("ScannerHardwareVersion"), &scannerHardwareVersion,
                        d.scannerHardwareVersion) && ok;
  ok = scannerManufacturingDate.Read(filer, _T("ScannerManufacturingDate"),
                                     d.scannerManufacturingDate) && ok;
  ok = filer.ReadString(_T("FpgaSerialNumber"), &fpgaSerialNumber, d.fpgaSerialNumber) && ok;
  ok = filer.ReadString(_T("FirmwareFpgaVersion"), &firmwareFpgaVersion, d.firmwareFpgaVersion) &&
       ok;
  ok = firmwareFpgaBuildDate.Read(filer, _T("FirmwareFpgaBuildDate"), d.firmwareFpgaBuildDate) &&
       ok;
  ok = filer.ReadString(_T("FirmwareDriverVersion"), &firmwareDriverVersion,
                        d.firmwareDriverVersion) && ok;
  ok = firmwareDriverBuildDate.Read(filer, _T("FirmwareDriverBuildDate"),
                                    d.firmwareDriverBuildDate) && ok;
  ok = filer.ReadString(_T("FirmwareServerVersion"), &firmwareServerVersion,
                        d.firmwareServerVersion) && ok;
  ok = firmwareServerBuildDate.Read(filer, _T("FirmwareServerBuildDate"),
                                    d.firmwareServerBuildDate) && ok;
  // The last step follows the same order of operands, so the calibration date is read before the
  // earlier results count.
  return calibrationDate.Read(filer, _T("CalibrationDate"), d.calibrationDate) && ok;
}

// The version written is the constant kVersion, whatever version the object was read from, because
// the tags written are the current ones.
bool MKeskDFamilyDeviceProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(kDeviceVersionTag, kVersion);
  ok = filer.WriteString(_T("Type"), type) && ok;
  ok = filer.WriteString(_T("ConfigurationIdentity"), configurationIdentity) && ok;
  ok = filer.WriteString(_T("DisplayName"), displayName) && ok;
  ok = filer.WriteString(_T("ScannerSerialNumber"), scannerSerialNumber) && ok;
  ok = filer.WriteString(_T("ScannerHardwareVersion"), scannerHardwareVersion) && ok;
  ok = scannerManufacturingDate.Write(filer, _T("ScannerManufacturingDate")) && ok;
  ok = filer.WriteString(_T("FpgaSerialNumber"), fpgaSerialNumber) && ok;
  ok = filer.WriteString(_T("FirmwareFpgaVersion"), firmwareFpgaVersion) && ok;
  ok = firmwareFpgaBuildDate.Write(filer, _T("FirmwareFpgaBuildDate")) && ok;
  ok = filer.WriteString(_T("FirmwareDriverVersion"), firmwareDriverVersion) && ok;
  ok = firmwareDriverBuildDate.Write(filer, _T("FirmwareDriverBuildDate")) && ok;
  ok = filer.WriteString(_T("FirmwareServerVersion"), firmwareServerVersion) && ok;
  ok = firmwareServerBuildDate.Write(filer, _T("FirmwareServerBuildDate")) && ok;
  return calibrationDate.Write(filer, _T("CalibrationDate")) && ok;
}
