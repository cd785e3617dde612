/*
 * Binds the tagged names of each settings list to its members, separately for each document
 * version. Entries without a version describe the current layout, and numbered ones describe an
 * older layout that can still be read. Names in the strings belong to the document format, so
 * renaming a member must leave them alone. The static settings also need a conversion after
 * reading version 1, which ReadVersion does once the base class has filled the members.
 */
#include "localisers/FaroSettings/farosettings.h"

void MFaroMeasurementSettings::RegisterSettings(Registrar& r) {
  using T = MFaroMeasurementSettings;
  r.Add(_T("ScanningMode"), &T::ScanningMode);
  r.Add(_T("EnableProbe"), &T::EnableProbe);
  r.Add(_T("MouseMode"), &T::MouseMode);
  // Both older layouts begin with the trigger settings, which the current one no longer has.
  // MouseMode follows after the loop because version 2 alone of the two holds it.
  for (ULONG version : {1u, 2u}) {
    r.Add(_T("TriggerSettingsFromScanner"), &T::TriggerSettingsFromScanner, version);
    r.Add(_T("ScanningMode"), &T::ScanningMode, version);
    r.Add(_T("EnableProbe"), &T::EnableProbe, version);
  }
  r.Add(_T("MouseMode"), &T::MouseMode, 2u);
}

void MFaroServerConnectionSettings::RegisterSettings(Registrar& r) {
  using T = MFaroServerConnectionSettings;
  r.Add(_T("GreenBtnMeasure"), &T::GreenBtnMeasure);
  // The obsolete names have no member in this class, but version 1 still lists them. ULONG{...}
  // fixes the type of a value, since a bare 5000 would be an int.
  r.AddObsolete(_T("UseDCOM"), false, 1u);
  r.Add(_T("GreenBtnMeasure"), &T::GreenBtnMeasure, 1u);
  r.AddObsolete(_T("ShowReferenceDlgOnlyDuringHoming"), true, 1u);
  r.AddObsolete(_T("GiveUpTimeout_ms"), ULONG{5000}, 1u);
  r.AddObsolete(_T("PosTimeoutInternalTriggering_ms"), ULONG{200}, 1u);
  r.AddObsolete(_T("PosTimeoutExternalTriggering_ms"), ULONG{200}, 1u);
}

void MFaroCPSettings::RegisterSettings(Registrar& r) {
  using T = MFaroCPSettings;
  r.Add(_T("EnableMouseMove"), &T::EnableMouseMove);
  r.Add(_T("MouseSensitivity"), &T::MouseSensitivity);
  r.Add(_T("MouseFlipAxis"), &T::MouseFlipAxis);
  r.Add(_T("MouseBackButtonMode"), &T::MouseBackButtonMode);
  r.Add(_T("UnitScale"), &T::UnitScale);
  r.Add(_T("EnableReferenceDlg"), &T::EnableReferenceDlg);
  r.Add(_T("EnableErrorDlg"), &T::EnableErrorDlg);
  r.Add(_T("AuxProbeDebounce"), &T::AuxProbeDebounce);
  r.Add(_T("AuxProbeMinAssertTime"), &T::AuxProbeMinAssertTime);
  r.Add(_T("StressStopEnable"), &T::StressStopEnable);
  r.Add(_T("StressStopMultiplier"), &T::StressStopMultiplier);
  r.Add(_T("MaxEventUpdatesPerSecond"), &T::MaxEventUpdatesPerSecond);
}

void MFaroConnectionSettings::RegisterSettings(Registrar& r) {
  using T = MFaroConnectionSettings;
  // Each of these members is a settings list of its own, so its layout is registered by its own
  // class and not here.
  r.Add(_T("QuorinFaroCPSettings"), &T::CPSettings);
  r.Add(_T("QuorinFaroServerConnectionSettings"), &T::ServerConnectionSettings);
  r.Add(_T("MButtonsStateHelperSettings"), &T::ButtonsStateHelperSettings);
}

void MFaroStaticSettings::RegisterSettings(Registrar& r) {
  using T = MFaroStaticSettings;
  // The first pass, with an empty optional, registers the current layout and the second registers
  // version 1. A setting added to the loop without a condition would thus become part of the old
  // layout too.
  for (std::optional<ULONG> version : {std::optional<ULONG>(), std::optional<ULONG>(1u)}) {
    r.Add(_T("UseDCOM"), &T::UseDCOM, version);
    r.Add(_T("UseOpenFirstDetected"), &T::UseOpenFirstDetected, version);
    r.Add(_T("OpenRetryTimeout_ms"), &T::OpenRetryTimeout_ms, version);
    r.Add(_T("ShowReferenceDlgOnlyDuringHoming"), &T::ShowReferenceDlgOnlyDuringHoming, version);
    r.Add(_T("GiveUpTimeout_ms"), &T::GiveUpTimeout_ms, version);
    r.Add(_T("PosTimeoutInternalTriggering_ms"), &T::PosTimeoutInternalTriggering_ms, version);
    r.Add(_T("PosTimeoutExternalTriggering_ms"), &T::PosTimeoutExternalTriggering_ms, version);
    r.Add(_T("TriggerActiveState"), &T::TriggerActiveState, version);
    // The layouts differ only in the trigger limits. The minimum period pairs with the maximum
    // frequency, which is why the names swap between the branches.
    if (version) {
      r.Add(_T("MinTriggerPeriod_us"), &T::MinTriggerPeriod_us, version);
      r.Add(_T("MaxTriggerPeriod_us"), &T::MaxTriggerPeriod_us, version);
    } else {
      r.Add(_T("MaxTriggerFrequency"), &T::MaxTriggerFrequency);
      r.Add(_T("MinTriggerFrequency"), &T::MinTriggerFrequency);
    }
    r.Add(_T("MinAssertTime_us"), &T::MinAssertTime_us, version);
  }
}

bool MFaroStaticSettings::ReadVersion(MFilerTagged& filer, const MFaroStaticSettings& source,
                                      ULONG version) {
  // The base class has to read first, because the conversion below works on the periods it stores.
  const bool ok = MTaggedSettingsListWithVer::ReadVersion(filer, source, version);
  if (version != 1) return ok;
  // Returning before the divisions keeps an infinite frequency out of the settings.
  if (MinTriggerPeriod_us == 0 || MaxTriggerPeriod_us == 0) return false;  // no finite limits
  // Microseconds become hertz: a period of 12500 gives 80 Hz, and 50000 in the next line gives 20
  // Hz.
  MaxTriggerFrequency = 1000000.0 / MinTriggerPeriod_us;
  MinTriggerFrequency = 1000000.0 / MaxTriggerPeriod_us;
  return ok;
}
