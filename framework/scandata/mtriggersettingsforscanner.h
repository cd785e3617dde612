// MTriggerSettingsForScanner: what the localiser imposes on the scanner's hardware trigger:
// the polarity and the minimum assert time of the trigger signal.
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MTriggerSettingsForScanner {
 public:
  static constexpr ULONG kTaggedVersion = 5;

  bool GetPolarityActiveHigh() const { return m_polarityActiveHigh; }
  void SetPolarityActiveHigh(bool activeHigh) { m_polarityActiveHigh = activeHigh; }
  ULONG GetMinTriggerAssertTime_us() const { return m_minTriggerAssertTime_us; }
  void SetMinTriggerAssertTime_us(ULONG time) { m_minTriggerAssertTime_us = time; }

  // The group tag; a missing group gives false, an opened group is always closed.
  bool Read(MFilerTagged& filer, const MString& tag, const MTriggerSettingsForScanner& deflt);
  bool Write(MFilerTagged& filer, const MString& tag) const;
  // "Version" (1 to 5; older versions carry values that are read and dropped).
  bool ReadImpTagged(MFilerTagged& filer, const MTriggerSettingsForScanner& deflt);
  bool WriteImpTagged(MFilerTagged& filer) const;

 private:
  bool m_polarityActiveHigh = true;
  ULONG m_minTriggerAssertTime_us = 0;
};
