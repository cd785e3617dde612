/*
 * Reads and writes the Cimcore additions to the common driver and device sets. Both reads take the
 * common part first and check the version before touching their own members, setting newerVersion
 * when the document is too new. They differ in strictness: the driver set needs a version that
 * reads successfully, while the device set counts a missing one as version 1. Writing puts out the
 * current version and the full set of members.
 */
#include "localisers/CimcoreSettings/cimcoreproperties.h"

bool MCimcoreDriverProperties::ReadContent(MFilerTagged& filer,
                                           const MCommonDriverProperties& defaults) {
  bool ok = MCommonDriverProperties::ReadContent(filer, defaults);
  LONG version = 0;
  ok = filer.ReadLong(_T("Version"), &version, 0) && ok;
  if (version > kCimcoreVersion) newerVersion = true;
  // Unlike the Arvo sets, this one stops at the first sign of trouble: after a failed common part,
  // a failed version or a newer one, the five members below keep their previous values.
  if (!ok || version > kCimcoreVersion) return false;
  static const MCimcoreDriverProperties empty;
  const auto* cimcore = dynamic_cast<const MCimcoreDriverProperties*>(&defaults);
  // Defaults of another type give a null cast, and the shared empty set, built once on the first
  // call that gets here, supplies empty strings and false.
  const MCimcoreDriverProperties& d = cimcore ? *cimcore : empty;
  ok = filer.ReadString(_T("WinRDSVersion"), &winRdsVersion, d.winRdsVersion) && ok;
  ok = filer.ReadString(_T("WinRDSBuild"), &winRdsBuild, d.winRdsBuild) && ok;
  ok = filer.ReadBool(_T("WinRDSBeta"), &winRdsBeta, d.winRdsBeta) && ok;
  ok = filer.ReadString(_T("RXXCVersion"), &rxxcVersion, d.rxxcVersion) && ok;
  ok = filer.ReadString(_T("XDATVersion"), &xdatVersion, d.xdatVersion) && ok;
  return ok;
}

bool MCimcoreDriverProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = MCommonDriverProperties::WriteContent(filer);
  ok = filer.WriteLong(_T("Version"), kCimcoreVersion) && ok;
  ok = filer.WriteString(_T("WinRDSVersion"), winRdsVersion) && ok;
  ok = filer.WriteString(_T("WinRDSBuild"), winRdsBuild) && ok;
  ok = filer.WriteBool(_T("WinRDSBeta"), winRdsBeta) && ok;
  ok = filer.WriteString(_T("RXXCVersion"), rxxcVersion) && ok;
  ok = filer.WriteString(_T("XDATVersion"), xdatVersion) && ok;
  return ok;
}

bool MCimcoreDeviceProperties::ReadContent(MFilerTagged& filer,
                                           const MCommonDeviceProperties& defaults) {
  const bool common = MCommonDeviceProperties::ReadContent(filer, defaults);
  ULONG version = 1;
  // The result is ignored on purpose, since a missing version is legitimate here; the variable
  // then stands at 1.
  filer.ReadULong(_T("Version"), &version, 1);  // an older driver wrote none
  if (version > kCimcoreVersion) {
    newerVersion = true;
    return false;
  }
  // Versions 0 and 1 end here with the common result alone, and both firmware members stay as they
  // were.
  if (version < kCimcoreVersion) return common;
  bool ok = filer.BeginGroup(_T("ArmInfo"));
  if (!ok) return false;
  // The fallback is a plain 0, not the value of the defaults object as in the driver set.
  ok = filer.ReadULong(_T("RunCodeVersion"), &runCodeVersion, 0) && ok;
  ok = filer.ReadULong(_T("UsbFirmwareVersion"), &usbFirmwareVersion, 0) && ok;
  ok = filer.EndGroup() && ok;
  // A failed common part did not stop the group from being read, but it still fails the whole.
  return common && ok;
}

bool MCimcoreDeviceProperties::WriteContent(MFilerTagged& filer) const {
  bool ok = MCommonDeviceProperties::WriteContent(filer);
  ok = filer.WriteULong(_T("Version"), kCimcoreVersion) && ok;
  ok = filer.BeginGroup(_T("ArmInfo")) && ok;
  ok = filer.WriteULong(_T("RunCodeVersion"), runCodeVersion) && ok;
  ok = filer.WriteULong(_T("UsbFirmwareVersion"), usbFirmwareVersion) && ok;
  ok = filer.EndGroup() && ok;
  return ok;
}
