// MTriggerSettingsForLocaliser: the trigger frequency that the API expects of a localiser, a
// nested group of a driver's measurement settings. Written as "Version" 3 and
// "ExpectedTriggerFrequency"; older versions held a period in microseconds.
#pragma once

#include "framework/filers/mfilertagged.h"
#include "platform/types/wintypes.h"

class MTriggerSettingsForLocaliser {
 public:
  static constexpr ULONG kCurrentVersion = 3;

  MTriggerSettingsForLocaliser() = default;

  // Frequency 0, not modified.
  void Clear();
  double GetExpectedTriggerFrequency() const { return m_expectedTriggerFrequency; }
  // Stores a different value and marks the settings modified; an equal value changes nothing.
  void SetExpectedTriggerFrequency(double frequency);
  bool IsModified() const { return m_modified; }

  // Inside the group the caller opened. "Version" (uint) must be present and at most 3.
  // Version 3: "ExpectedTriggerFrequency" (float; missing: the value of defaults). Version 1:
  // "ExpectedTriggerPeriod_microsec", versions 0 and 2: "ExpectedTriggerPeriod_us" (uint, 0
  // when missing); a period p other than 0 gives 1e6 / p Hz, 0 leaves the frequency as it
  // was. The result is that of the last key read.
  bool Read(MFilerTagged& filer, const MTriggerSettingsForLocaliser& defaults);
  bool Write(MFilerTagged& filer) const;
  bool AfterRead() { return true; }

 private:
  bool m_modified = false;
  double m_expectedTriggerFrequency = 0.0;
};
