/*
 * Keeps one frequency with a modified flag and moves it to and from a tagged group. Read accepts
 * the old period forms and converts them to a frequency, while Write produces only the current
 * form, so old settings are upgraded when next written. Neither touches the modified flag.
 */
#include "framework/driverfw/mtriggersettingsforlocaliser.h"

void MTriggerSettingsForLocaliser::Clear() {
  m_expectedTriggerFrequency = 0.0;
  m_modified = false;
}

void MTriggerSettingsForLocaliser::SetExpectedTriggerFrequency(double frequency) {
  if (frequency == m_expectedTriggerFrequency) return;
  m_expectedTriggerFrequency = frequency;
  m_modified = true;
}

bool MTriggerSettingsForLocaliser::Read(MFilerTagged& filer,
                                        const MTriggerSettingsForLocaliser& defaults) {
  ULONG version = 0;
  if (!filer.ReadULong(_T("Version"), &version, 0) || version > kCurrentVersion) return false;
  if (version == kCurrentVersion) {
    return filer.ReadDouble(_T("ExpectedTriggerFrequency"), &m_expectedTriggerFrequency,
                            defaults.m_expectedTriggerFrequency);
  }
  ULONG period = 0;
  const TCHAR* tag =
      version == 1 ? _T("ExpectedTriggerPeriod_microsec") : _T("ExpectedTriggerPeriod_us");
  bool ok = filer.ReadULong(tag, &period, 0);
  // A period of 500 microseconds gives 2000 Hz. The test for 0 avoids a division by zero.
  if (period != 0) m_expectedTriggerFrequency = 1e6 / period;
  return ok;
}

bool MTriggerSettingsForLocaliser::Write(MFilerTagged& filer) const {
  return filer.WriteULong(_T("Version"), kCurrentVersion) &&
         filer.WriteDouble(_T("ExpectedTriggerFrequency"), m_expectedTriggerFrequency);
}
