// MDynamicScannerSettings: the dynamic values a scanner reports with each captured image:
// whether its DLP control was on and the rolling shutter width in effect.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MDynamicScannerSettings {
 public:
  static constexpr BYTE kClassVersion = 1;
  static BYTE GetClassVersion() { return kClassVersion; }

  MDynamicScannerSettings() = default;
  MDynamicScannerSettings(const MDynamicScannerSettings& other) = default;
  MDynamicScannerSettings& operator=(const MDynamicScannerSettings& other) = default;
  ~MDynamicScannerSettings() = default;

  bool GetDLPC() const { return m_dlpc; }
  void SetDLPC(bool on) { m_dlpc = on; }
  LONG GetRSW() const { return m_rsw; }
  void SetRSW(LONG rsw) { m_rsw = rsw; }

  bool Read(MFilerTagged& filer, const MString& tag, const MDynamicScannerSettings& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // Version byte 1, DLPC (Bool), RSW (Long).
  bool ReadBinary(MFiler& filer);
  bool WriteBinary(MFiler& filer) const;
  // "DLPC" and "RSW", no version.
  bool ReadImpTagged(MFilerTagged& filer, const MDynamicScannerSettings& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  bool m_dlpc = false;
  LONG m_rsw = -1;  // none reported
};
