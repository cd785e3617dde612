/*
 * Turns the communication's current state into edits of the server's settings document. The base
 * state refuses with an error; Inactive and ActiveScanning write their values unconditionally and
 * report a change, while ActiveTactile compares first and writes what differs. Toolbar rows are
 * built once in the constructors, and the measurement's triggering flag picks between the two rows
 * of a measuring state. Both measuring states read the serial number of their own kind of probe
 * from the document and make it the active one, so that probe must have been selected there
 * beforehand.
 */
#include "localisers/QuorinOcmmDriver/mocmmcommunicationstate.h"

#include <cmath>
#include <climits>

#include "framework/core/merror.h"
#include "framework/core/tracing.h"
#include "localisers/QuorinOcmmDriver/orbis/z540exposurecalculatorsettings.h"

FLOW_CLASS(MOcmmCommunicationState);
FLOW_CLASS(MOcmmCommunicationStateActiveTactile);
FLOW_CLASS(MOcmmCommunicationStateActiveScanning);

namespace {

constexpr int kImposed = 192;  // the access level of what the driver imposes

// The twelve enable values in row order, and "EnableToolbar".
CToolbarConfig Toolbar(const int (&enables)[12], bool toolbar) {
  // The array length is part of the parameter's type: a row with more than twelve values does not
  // compile, but a shorter one does, and its missing entries become 0. Keep the rows complete and
  // in the order of the calls below.
  CToolbarConfig config;
  config.SetEnableStart(enables[0], &kImposed);
  config.SetEnableProbeCal(enables[1], &kImposed);
  config.SetEnableKReference(enables[2], &kImposed);
  config.SetEnableInitMarkers(enables[3], &kImposed);
  config.SetEnableJump(enables[4], &kImposed);
  config.SetEnablePreTouch(enables[5], &kImposed);
  config.SetEnableDynRef(enables[6], &kImposed);
  config.SetEnableWorkPiece(enables[7], &kImposed);
  config.SetEnableImageMode(enables[8], &kImposed);
  config.SetEnableAssistant(enables[9], &kImposed);
  config.SetEnableSettings(enables[10], &kImposed);
  config.SetEnableExit(enables[11], &kImposed);
  config.SetEnableToolbar(toolbar);
  return config;
}

// A period in microseconds of a frequency, cut to an integer; raises "TriggerPeriod" for a
// frequency whose period is no positive int.
int Period(double frequency) {
  const double period = 1000000.0 / frequency;
  // The check has to come before the cast, because converting a double outside the range of int is
  // undefined. A frequency of 0 gives infinity, a negative one a period below 1, and 2000000 gives
  // 0.5; these are refused. 60 gives 16666.67 and is returned as 16666.
  if (!std::isfinite(period) || period < 1.0 || period > INT_MAX) {
    MError error(_T("MOcmmCommunicationStateActiveScanning"), _T("ConfigureOrbisSettings"),
                 _T("TriggerPeriod"));
    MString text;
    text.Format(_T("%g"), frequency);
    error.AddParameter(_T("frequency"), text);
    ThrowException(MException(error));
  }
  return static_cast<int>(period);
}

}  // namespace

// The table follows the order of OcmmCommunicationStateIndex, so a new state needs its name at the
// same position and the bound 5 raised. An index outside the table gives an empty text, not null.
const TCHAR* OcmmCommunicationStateName(int index) {
  static const TCHAR* const kNames[] = {_T("Disconnected"), _T("Inactive"), _T("ActiveTactile"),
                                        _T("ActiveScanning"), _T("Error")};
  return index >= 0 && index < 5 ? kNames[index] : _T("");
}

bool MOcmmCommunicationState::ConfigureOrbisSettings(const MOcmmMeasurementSettings*,
                                                     ORBISSettings&) {
  FLOW_METHOD(MOcmmCommunicationState, "ConfigureOrbisSettings");
  FLOW_THROW_ERROR("NotSupported");
}

MOcmmCommunicationStateInactive::MOcmmCommunicationStateInactive()
    : m_toolbar(Toolbar({1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2}, true)) {}

// The measurement settings are not looked at, so null is allowed here, unlike in the two measuring
// states.
bool MOcmmCommunicationStateInactive::ConfigureOrbisSettings(const MOcmmMeasurementSettings*,
                                                             ORBISSettings& document) {
  document.GetToolbarConfiguration().Assign(m_toolbar);
  KProbeSettings& halcy = document.GetHalcy();
  halcy.SetAllowActiveProbeSwitching(true, &kImposed);
  halcy.SetAlwaysReuse(true, &kImposed);
  halcy.SetScanButtonMode(3, &kImposed);
  halcy.SetToAutoSetActiveProbe(false, &kImposed);
  document.GetProbeSelection().SetSelectedActiveProbe("", 3);
  return true;
}

// The two rows differ in the first value only: while triggering, the start entry is 0 instead of
// 1.
MOcmmCommunicationStateActiveTactile::MOcmmCommunicationStateActiveTactile()
    : m_untriggered(Toolbar({1, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2}, true)),
      m_triggered(Toolbar({0, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 2}, true)) {}

// Each value is compared before it is written, so the result tells whether the document really
// differs from what it was. Once the document holds the wanted values, a further call with the
// same settings returns false.
bool MOcmmCommunicationStateActiveTactile::ConfigureOrbisSettings(
    const MOcmmMeasurementSettings* measurement, ORBISSettings& document) {
  FLOW_METHOD(MOcmmCommunicationStateActiveTactile, "ConfigureOrbisSettings");
  if (!measurement) FLOW_THROW_ERROR("ArgumentNull");
  bool changed = false;
  const CToolbarConfig& toolbar = measurement->IsTriggering() ? m_triggered : m_untriggered;
  if (document.GetToolbarConfiguration() != toolbar) {
    document.GetToolbarConfiguration().Assign(toolbar);
    changed = true;
  }
  KProbeSettings& halcy = document.GetHalcy();
  if (halcy.GetAllowActiveProbeSwitching()) {
    halcy.SetAllowActiveProbeSwitching(false, &kImposed);
    changed = true;
  }
  // Reuse is switched off once in the life of this state object. Later calls leave the value
  // alone, so a setting made in the meantime survives.
  if (m_firstCall) {
    m_firstCall = false;
    if (halcy.GetAlwaysReuse()) {
      halcy.SetAlwaysReuse(false);
      changed = true;
    }
  }
  // The button mode follows the triggering flag: a document with mode 3 gets 0 when a triggered
  // measurement begins, and 3 again with an untriggered one.
  const int buttonMode = measurement->IsTriggering() ? 0 : 3;
  if (halcy.GetScanButtonMode() != buttonMode) {
    halcy.SetScanButtonMode(buttonMode, &kImposed);
    changed = true;
  }
  if (halcy.GetToAutoSetActiveProbe()) {
    halcy.SetToAutoSetActiveProbe(false, &kImposed);
    changed = true;
  }
  KProbeSelection& selection = document.GetProbeSelection();
  const std::string serial = selection.GetSelectedHalcySerialNumber();
  if (serial.empty()) FLOW_THROW_ERROR("NoHalcy");
  if (selection.GetSelectedActiveProbeSerialNumber() != serial) {
    selection.SetSelectedActiveProbe(serial, 0);
    changed = true;
  }
  return changed;
}

// While triggering, ten entries are 0, image mode and exit keep their 2, and the toolbar itself is
// switched off. Untriggered, the entries for probe calibration, jump, pre-touch and assistant are
// 0.
MOcmmCommunicationStateActiveScanning::MOcmmCommunicationStateActiveScanning()
    : m_untriggered(Toolbar({1, 0, 1, 1, 0, 0, 1, 1, 2, 0, 1, 2}, true)),
      m_triggered(Toolbar({0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 2}, false)) {}

bool MOcmmCommunicationStateActiveScanning::ConfigureOrbisSettings(
    const MOcmmMeasurementSettings* measurement, ORBISSettings& document) {
  FLOW_METHOD(MOcmmCommunicationStateActiveScanning, "ConfigureOrbisSettings");
  if (!measurement) FLOW_THROW_ERROR("ArgumentNull");
  document.GetToolbarConfiguration().Assign(measurement->IsTriggering() ? m_triggered
                                                                        : m_untriggered);
  KProbeSettings& halcy = document.GetHalcy();
  halcy.SetAllowActiveProbeSwitching(false, &kImposed);
  halcy.SetScanButtonMode(3, &kImposed);
  halcy.SetToAutoSetActiveProbe(false, &kImposed);
  KProbeSelection& selection = document.GetProbeSelection();
  const std::string serial = selection.GetSelectedVexscanProbeSerialNumber();
  if (serial.empty()) FLOW_THROW_ERROR("NoVexscanProbe");
  selection.SetSelectedActiveProbe(serial, 1);
  VexscanProbeSettings& scanner = document.GetVexscanProbe();
  if (measurement->IsTriggering()) {
    const Z540ExposureCalculatorSettings exposure{std::string()};
    const std::optional<double> corrected =
        exposure.CorrectFrequencyForGreyZone(measurement->GetExpectedTriggerFrequency());
    // Without a corrected frequency there is no period to set, so this is raised before any
    // trigger field of the scanner is written.
    if (!corrected) FLOW_THROW_ERROR("GreyZone");
    scanner.SetUseInternalTriggers(false);
    scanner.SetInternalTriggerCyclePeriod_us(0);
    // The period is taken from a frequency ten percent higher, which makes it shorter than the
    // interval between triggers: a corrected 100 Hz counts as 110 Hz and gives 9090 instead of
    // 10000 microseconds.
    scanner.SetExternalTriggerCyclePeriod_us(Period(*corrected * 1.1));
  } else {
    // Exactly one of the two periods is non-zero in either branch, since Period never returns less
    // than 1. Here 50 Hz gives an internal period of 20000.
    scanner.SetUseInternalTriggers(true);
    scanner.SetInternalTriggerCyclePeriod_us(Period(measurement->GetUntriggeredFrequency()));
    scanner.SetExternalTriggerCyclePeriod_us(0);
  }
  return true;
}
