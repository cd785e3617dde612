// MKeskDConnectionSettings: where the scanner controller is on the network (its IPv4 address in
// dotted form).
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MKeskDConnectionSettings {
 public:
  static constexpr LONG kTaggedVersion = 1;

  MKeskDConnectionSettings() = default;
  ~MKeskDConnectionSettings() = default;

  // A null text empties the address.
  void SetServerIP(const TCHAR* address) {
    m_serverIP = address == nullptr ? MString() : MString(address);
  }
  const MString& GetServerIP() const { return m_serverIP; }

  // Opens the group, reads, closes it; a missing group leaves the object untouched.
  bool Read(MFilerTagged& filer, const MString& tag, const MKeskDConnectionSettings& deflt);
  // Stops at the first failing step.
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (0 or 1) and "ServerIP". An address that is not a dotted IPv4 address is refused:
  // the default's address is kept and the read gives false.
  bool ReadImpTagged(MFilerTagged& filer, const MKeskDConnectionSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

  // Four decimal numbers 0 to 255 joined by dots.
  static bool IsDottedIPv4(const MString& text);

 private:
  MString m_serverIP = _T("192.168.1.70");
};
