/*
 * Lists the elements of the Cimcore settings documents for the current and the older layouts and
 * converts version 1 trigger periods. Entries without a version number form the current layout,
 * those with one describe how that older version looked. Most of the work is declarative; only the
 * triggering settings override ReadVersion, because their version 1 holds periods where the
 * current members are frequencies. The triggering settings in turn form the single entry of the
 * static settings.
 */
#include "localisers/CimcoreSettings/cimcoresettings.h"

void MCimcoreConnectionSettings::RegisterSettings(Registrar& r) {
  using S = MCimcoreConnectionSettings;
  r.Add(_T("MButtonsStateHelperSettings"), &S::ButtonsSettings);
  // AddWithDefault states the default in the entry itself, in contrast to Add, which is given
  // none.
  r.AddWithDefault(_T("Button1Function"), &S::Button1Function, BYTE{1});
  r.AddWithDefault(_T("Button2Function"), &S::Button2Function, BYTE{0});
  r.AddWithDefault(_T("Button3Function"), &S::Button3Function, BYTE{1});
  r.AddWithDefault(_T("UseFastMode"), &S::UseFastMode, false);
  r.AddWithDefault(_T("WinRdsCommandSet"), &S::WinRdsCommandSet, ULONG{3});
  // Version 1 of this list held the button helper group only; the button functions, fast mode and
  // command set have no entry for it.
  r.Add(_T("MButtonsStateHelperSettings"), &S::ButtonsSettings, 1);
}

void MCimcoreMeasurementSettings::RegisterSettings(Registrar& r) {
  using S = MCimcoreMeasurementSettings;
  // Scanning, Triggering, the polling interval and the priority default to what the flags of
  // the constructor gave: the list itself is the source of their defaults.
  r.Add(_T("Scanning"), &S::Scanning);
  r.Add(_T("Triggering"), &S::Triggering);
  r.Add(_T("PollingInterval_ms"), &S::PollingInterval_ms);
  r.Add(_T("AcquisitionThreadPriority"), &S::AcquisitionThreadPriority);
  // Both old layouts share most entries and are registered in one loop. Version 1 alone starts
  // with TriggerSettingsFromScanner, version 2 alone has UseFastMode. The button functions and
  // debounce delays occur only in these old layouts of this list; the current button functions and
  // UseFastMode are entries of the connection settings.
  for (ULONG version : {ULONG{1}, ULONG{2}}) {
    if (version == 1) r.Add(_T("TriggerSettingsFromScanner"), &S::TriggerSettingsFromScanner, 1);
    r.Add(_T("Scanning"), &S::Scanning, version);
    r.Add(_T("Triggering"), &S::Triggering, version);
    r.Add(_T("PollingInterval_ms"), &S::PollingInterval_ms, version);
    r.Add(_T("AcquisitionThreadPriority"), &S::AcquisitionThreadPriority, version);
    if (version == 2) r.AddWithDefault(_T("UseFastMode"), &S::UseFastMode, false, 2);
    r.AddWithDefault(_T("Button1Function"), &S::Button1Function, BYTE{1}, version);
    r.AddWithDefault(_T("Button2Function"), &S::Button2Function, BYTE{0}, version);
    r.AddWithDefault(_T("Button3Function"), &S::Button3Function, BYTE{1}, version);
    r.AddWithDefault(_T("ButtonDebounceDelay_ms"), &S::ButtonDebounceDelay_ms, ULONG{100}, version);
    r.AddWithDefault(_T("ProbeDebounceDelay_ms"), &S::ProbeDebounceDelay_ms, ULONG{100}, version);
  }
}

void MCimcoreTriggeringSettings::RegisterSettings(Registrar& r) {
  using S = MCimcoreTriggeringSettings;
  r.Add(_T("TriggerActiveState"), &S::TriggerActiveState);
  r.Add(_T("MaxTriggerFrequency"), &S::MaxTriggerFrequency);
  r.Add(_T("MinTriggerFrequency"), &S::MinTriggerFrequency);
  r.Add(_T("MinAssertTime_us"), &S::MinAssertTime_us);
  r.Add(_T("MaxReconstructedPositions"), &S::MaxReconstructedPositions);
  // Version 1 differs from the current layout only in the two periods, which stand where the
  // frequencies are now.
  r.Add(_T("TriggerActiveState"), &S::TriggerActiveState, 1);
  r.Add(_T("MinTriggerPeriod_us"), &S::MinTriggerPeriod_us, 1);
  r.Add(_T("MaxTriggerPeriod_us"), &S::MaxTriggerPeriod_us, 1);
  r.Add(_T("MinAssertTime_us"), &S::MinAssertTime_us, 1);
  r.Add(_T("MaxReconstructedPositions"), &S::MaxReconstructedPositions, 1);
}

bool MCimcoreTriggeringSettings::ReadVersion(MFilerTagged& filer,
                                             const MCimcoreTriggeringSettings& source,
                                             ULONG version) {
  // Only version 1 needs converting; any other number goes straight to the base class with the
  // caller's source.
  if (version != 1) {
    return MTaggedSettingsListWithVer<MCimcoreTriggeringSettings, 2>::ReadVersion(filer, source,
                                                                                  version);
  }
  // A missing period reads as 0.
  MCimcoreTriggeringSettings defaults(source);
  defaults.MinTriggerPeriod_us = 0;
  defaults.MaxTriggerPeriod_us = 0;
  // This object may still hold periods from an earlier read, and they must not pass for values of
  // this document.
  MinTriggerPeriod_us = 0;
  MaxTriggerPeriod_us = 0;
  bool ok = MTaggedSettingsListWithVer<MCimcoreTriggeringSettings, 2>::ReadVersion(filer, defaults,
                                                                                 version);
  // Both periods are required, whereas the Arvo triggering settings accept a 0 and keep the old
  // limit. On this return the frequencies are unchanged, but the other elements have already been
  // read into the object.
  if (MinTriggerPeriod_us == 0 || MaxTriggerPeriod_us == 0) return false;  // no finite limits
  // The limits cross over: a shortest period of 10000 us becomes a maximum of 100 Hz, a longest of
  // 50000 us a minimum of 20 Hz. This also happens when the base read reported a failure, which is
  // then passed on through ok.
  MaxTriggerFrequency = 1000000.0 / MinTriggerPeriod_us;
  MinTriggerFrequency = 1000000.0 / MaxTriggerPeriod_us;
  return ok;
}

void MCimcoreStaticSettings::RegisterSettings(Registrar& r) {
  // The group brings its own version handling, so version 1 periods nested in the static settings
  // are converted by the ReadVersion above.
  r.Add(_T("Triggering"), &MCimcoreStaticSettings::Triggering);
}

void MCimcoreProbeSettings::RegisterSettings(Registrar& r) {
  r.Add(_T("AutodetectProbe"), &MCimcoreProbeSettings::AutodetectProbe);
  r.Add(_T("ManualProbeNumber"), &MCimcoreProbeSettings::ManualProbeNumber);
}
