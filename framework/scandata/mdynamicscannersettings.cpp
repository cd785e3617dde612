/*
 * Stores two scanner values in tagged and in binary form. Read and Write handle the enclosing
 * group and leave the items to the ImpTagged pair, while the binary pair puts a version in front.
 * Reader and writer must keep the same item order in the binary form.
 */
#include "framework/scandata/mdynamicscannersettings.h"

namespace {
const TCHAR kDynamicSettingsClass[] = _T("MDynamicScannerSettings");
}

bool MDynamicScannerSettings::Read(MFilerTagged& filer, const MString& tag,
                                   const MDynamicScannerSettings& deflt) {
  // Without the group the whole object becomes deflt, yet the result is still false.
  if (!filer.BeginGroup(tag)) {
    *this = deflt;
    return false;
  }
  const bool ok = ReadImpTagged(filer, deflt);
  return filer.EndGroup() && ok;
}

bool MDynamicScannerSettings::Write(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer);
  return filer.EndGroup() && ok;
}

bool MDynamicScannerSettings::ReadBinary(MFiler& filer) {
  // Another version ends the read here with both members unchanged.
  if (filer.ReadVersion(kDynamicSettingsClass) != kClassVersion) return false;
  const bool ok = filer.ReadBool(&m_dlpc);
  // Reading before testing ok consumes the second value even if the first one failed.
  return filer.ReadLong(&m_rsw) && ok;
}

bool MDynamicScannerSettings::WriteBinary(MFiler& filer) const {
  bool ok = filer.WriteVersion(kDynamicSettingsClass, kClassVersion);
  ok = filer.WriteBool(m_dlpc) && ok;
  return filer.WriteLong(m_rsw) && ok;
}

bool MDynamicScannerSettings::ReadImpTagged(MFilerTagged& filer,
                                            const MDynamicScannerSettings& deflt) {
  const bool ok = filer.ReadBool(_T("DLPC"), &m_dlpc, deflt.m_dlpc);
  return filer.ReadLong(_T("RSW"), &m_rsw, deflt.m_rsw) && ok;
}

bool MDynamicScannerSettings::WriteImpTagged(MFilerTagged& filer) const {
  const bool ok = filer.WriteBool(_T("DLPC"), m_dlpc);
  return filer.WriteLong(_T("RSW"), m_rsw) && ok;
}
