/*
 * Reads and writes the controller address in a tagged group, and accepts a stored address only if
 * it passes the dotted IPv4 check; otherwise the default's address is taken and the read fails.
 */
#include "framework/scandata/mkeskdconnectionsettings.h"

bool MKeskDConnectionSettings::Read(MFilerTagged& filer, const MString& tag,
                                    const MKeskDConnectionSettings& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that && cannot skip it after a failed read.
  return filer.EndGroup() && ok;
}

bool MKeskDConnectionSettings::Write(MFilerTagged& filer, const MString& tag) const {
  return filer.BeginGroup(tag) && WriteImpTagged(filer) && filer.EndGroup();
}

bool MKeskDConnectionSettings::ReadImpTagged(MFilerTagged& filer,
                                             const MKeskDConnectionSettings& deflt) {
  LONG version = 0;
  filer.ReadLong(_T("Version"), &version, 0);
  if (version > kTaggedVersion) return false;
  MString address;
  const bool ok = filer.ReadString(_T("ServerIP"), &address, deflt.m_serverIP);
  if (!IsDottedIPv4(address)) {
    m_serverIP = deflt.m_serverIP;
    return false;
  }
  m_serverIP = address;
  return ok;
}

bool MKeskDConnectionSettings::WriteImpTagged(MFilerTagged& filer) const {
  bool ok = filer.WriteLong(_T("Version"), kTaggedVersion);
  ok = filer.WriteString(_T("ServerIP"), m_serverIP) && ok;
  return ok;
}

bool MKeskDConnectionSettings::IsDottedIPv4(const MString& text) {
  const TCHAR* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0 && *p++ != _T('.')) return false;
    int digits = 0;
    int value = 0;
    // Stopping after four digits keeps value at 9999 or less, so a long run cannot overflow it;
    // the fourth digit then fails the check below.
    while (*p >= _T('0') && *p <= _T('9') && digits < 4) {
      value = value * 10 + (*p++ - _T('0'));
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
  }
  return *p == 0;
}
