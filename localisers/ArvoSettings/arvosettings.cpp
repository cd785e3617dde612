/*
 * Ties the element names of the Arvo settings documents to class members and converts old trigger
 * periods into frequencies. Each RegisterSettings fills a registrar: an entry without a version
 * belongs to the current layout, one with a version to that older layout. The triggering group is
 * itself an entry of the static settings, with its own version and its own ReadVersion. That
 * override lets the base class read the listed elements first and then derives the frequencies
 * from what arrived.
 */
#include "localisers/ArvoSettings/arvosettings.h"

namespace {

// The settings that versions 1 and 2 of the triggering list share, in order, with the two
// version-1 periods in place of the frequencies.
template <class R>
void RegisterTriggering(R& r, std::optional<ULONG> version) {
  using T = cArvoTriggering;
  // An empty version adds the entry to the current layout, a 1 to the version 1 layout. An entry
  // placed outside the branch below lands in both, so a setting new to the current layout must not
  // be added here without a condition.
  r.Add(_T("Stripe2PositionDelay"), &T::Stripe2PositionDelay, version);
  r.Add(_T("TriggerDelay_us"), &T::TriggerDelay_us, version);
  r.Add(_T("TriggerWidth_us"), &T::TriggerWidth_us, version);
  r.Add(_T("TriggerActiveState"), &T::TriggerActiveState, version);
  // Both branches fill the same place in the list. The shortest period corresponds to the highest
  // frequency, which is why Min stands first in one branch and Max in the other.
  if (version) {
    r.Add(_T("MinTriggerPeriod_us"), &T::MinTriggerPeriod_us, version);
    r.Add(_T("MaxTriggerPeriod_us"), &T::MaxTriggerPeriod_us, version);
  } else {
    r.Add(_T("MaxTriggerFrequency"), &T::MaxTriggerFrequency);
    r.Add(_T("MinTriggerFrequency"), &T::MinTriggerFrequency);
  }
  r.Add(_T("UpdateCounterMethod"), &T::UpdateCounterMethod, version);
  r.Add(_T("MaxCntDev"), &T::MaxCntDev, version);
  r.Add(_T("sMaxIndiceDiff"), &T::sMaxIndiceDiff, version);
  r.Add(_T("wSleepDelayCaptureNormal"), &T::wSleepDelayCaptureNormal, version);
  r.Add(_T("wSleepDelayCaptureStreaming"), &T::wSleepDelayCaptureStreaming, version);
  r.Add(_T("wSleepDelayCaptureSlave"), &T::wSleepDelayCaptureSlave, version);
  r.Add(_T("ThreadPriorityCaptureNormal"), &T::ThreadPriorityCaptureNormal, version);
  r.Add(_T("ThreadPriorityCaptureStreaming"), &T::ThreadPriorityCaptureStreaming, version);
  r.Add(_T("ThreadPriorityCaptureSlave"), &T::ThreadPriorityCaptureSlave, version);
  r.Add(_T("UseStreamingMode"), &T::UseStreamingMode, version);
  r.Add(_T("StreamingRate"), &T::StreamingRate, version);
  r.Add(_T("wGSSMDTimeoutFactor"), &T::wGSSMDTimeoutFactor, version);
}

}  // namespace

void cArvoTriggering::RegisterSettings(Registrar& r) {
  RegisterTriggering(r, std::nullopt);
  RegisterTriggering(r, 1u);
}

bool cArvoTriggering::ReadVersion(MFilerTagged& filer, const cArvoTriggering& source,
                                  ULONG version) {
  if (version == 1) {
    // The periods have no defaults of their own: a missing or zero one converts to nothing.
    MinTriggerPeriod_us = 0;
    MaxTriggerPeriod_us = 0;
  }
  // The base class fills the period members from the version 1 entries, so the conversion has to
  // follow this call.
  const bool ok = MTaggedSettingsListWithVer::ReadVersion(filer, source, version);
  if (version == 1) {
    // One second is 1000000 us, so a shortest period of 20000 us gives a highest frequency of 50
    // Hz. The floating-point constant keeps fractions: 30000 us gives 33.33 Hz, where integer
    // division would give 33. The test for 0 prevents an infinite limit, and each limit is
    // converted independently of the other.
    if (MinTriggerPeriod_us != 0) MaxTriggerFrequency = 1000000.0 / MinTriggerPeriod_us;
    if (MaxTriggerPeriod_us != 0) MinTriggerFrequency = 1000000.0 / MaxTriggerPeriod_us;
  }
  // This is the result of the base read alone; a period of 0 does not turn it into a failure.
  return ok;
}

void cArvoStaticSettings::RegisterSettings(Registrar& r) {
  using T = cArvoStaticSettings;
  r.Add(_T("QuorinZeqXMLFileName"), &T::QuorinZeqXMLFileName);
  r.Add(_T("InvertProbeOffsetX"), &T::InvertProbeOffsetX);
  r.Add(_T("InvertProbeOffsetY"), &T::InvertProbeOffsetY);
  r.Add(_T("InvertProbeOffsetZ"), &T::InvertProbeOffsetZ);
  r.Add(_T("PointCapturedLocationEnable"), &T::PointCapturedLocationEnable);
  r.Add(_T("LogLevel"), &T::LogLevel);
  r.Add(_T("ErrorCountAbortConnect"), &T::ErrorCountAbortConnect);
  r.Add(_T("ErrorCountReport"), &T::ErrorCountReport);
  r.Add(_T("ErrorCountAbort"), &T::ErrorCountAbort);
  r.Add(_T("ReadDataMaxTimeoutMS"), &T::ReadDataMaxTimeoutMS);
  r.Add(_T("DefaultDebounce"), &T::DefaultDebounce);
  r.Add(_T("SkipRedButtonLatchInStreamMode"), &T::SkipRedButtonLatchInStreamMode);
  r.Add(_T("UIOverwind"), &T::UIOverwind);
  r.Add(_T("JointOverwindZone"), &T::JointOverwindZone);
  r.Add(_T("OutputKey"), &T::OutputKey);
  // The nested group carries its own version, so its layout can change, as it did from periods to
  // frequencies, while the surrounding list stays at version 1.
  r.Add(_T("ArvoTriggering"), &T::ArvoTriggering);
}

void MArvoConnectionSettings::RegisterSettings(Registrar& r) {
  // The string is the document's element name and differs from the member's name; changing it
  // would break the match with stored profiles, whereas the member can be renamed freely.
  r.Add(_T("MButtonsStateHelperSettings"), &MArvoConnectionSettings::ButtonsStateHelperSettings);
}

void MArvoMeasurementSettings::RegisterSettings(Registrar& r) {
  using T = MArvoMeasurementSettings;
  r.Add(_T("TriggerSettingsFromScanner"), &T::TriggerSettingsFromScanner);
  r.Add(_T("TriggerSource"), &T::TriggerSource);
  r.Add(_T("DetectProbeChanges"), &T::DetectProbeChanges);
  r.Add(_T("AllowInterruption"), &T::AllowInterruption);
  // The version 2 layout repeats the current one without TriggerSettingsFromScanner. A later
  // change to the current entries must leave these as they are, or version 2 documents no longer
  // match.
  r.Add(_T("TriggerSource"), &T::TriggerSource, 2u);
  r.Add(_T("DetectProbeChanges"), &T::DetectProbeChanges, 2u);
  r.Add(_T("AllowInterruption"), &T::AllowInterruption, 2u);
}
