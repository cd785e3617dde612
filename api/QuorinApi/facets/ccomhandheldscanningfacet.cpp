/*
 * Turns localiser button events into the start and stop of scanning patches. An event is first
 * compared loosely with the two configured triggers, which decides whether the facet consumes it;
 * ActOnButton then demands the exact event and the right device state before it starts or stops
 * anything. Configuration, arming and channels come from the scanning base class.
 */
#include "api/QuorinApi/facets/ccomhandheldscanningfacet.h"

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMHandheldScanningFacet);

namespace {

const bool g_registered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("CCoMHandheldScanningFacet"), _T("Configure"), _T("ApiUnavailable"), 1103},
    {_T("CCoMHandheldScanningFacet"), _T("Configure"), _T("FacetActive"), 1104},
    {_T("CCoMHandheldScanningFacet"), _T("Configure"), _T("InvalidSettings"), 1105},
});

}  // namespace

CCoMHandheldScanningFacet::CCoMHandheldScanningFacet()
    : MConfiguredScanningFacet(kFlowClass_CCoMHandheldScanningFacet) {}

// Both calls belong in this destructor: once it has ended, virtual calls such as FireEvent no
// longer reach this class. Unhooking first keeps device state changes out while the channels go.
CCoMHandheldScanningFacet::~CCoMHandheldScanningFacet() {
  UnhookDeviceStateChange();
  DeleteChannels();
}

bool CCoMHandheldScanningFacet::ButtonEventMatches(ButtonEvent incoming, ButtonEvent configured) {
  // Rows: the incoming event; columns: the configured one (Down, ShortUp, LongDown, LongUp,
  // DoubleDown, DoubleUp).
  static constexpr bool kMatches[6][6] = {
      {true, true, true, true, true, true},     {true, true, false, false, false, false},
      {true, false, true, true, false, false},  {true, false, true, true, false, false},
      {true, false, false, false, true, true},  {true, false, false, false, true, true},
  };
  // The range check guards the table index.
  if (incoming < 0 || incoming > 5 || configured < 0 || configured > 5) return false;
  // With LongDown configured, an incoming Down matches, since a long press begins with it, but a
  // ShortUp does not.
  return kMatches[incoming][configured];
}

bool CCoMHandheldScanningFacet::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  FLOW_METHOD_VALUES(CCoMHandheldScanningFacet, "OnLocaliserButtonEvent", button, event, this);
  if (!IsArmed()) return false;
  const MMeasurementFacetSettingsHandheldScanning settings = GetSettings();
  const auto& start = settings.patchStart;
  const auto& stop = settings.patchStop;
  const bool startRelated = button == start.button && ButtonEventMatches(event, start.event);
  const bool stopRelated = button == stop.button && ButtonEventMatches(event, stop.event);
  if (!startRelated && !stopRelated) return false;
  // The settings are captured by value because the action may run later, after this call has
  // returned.
  const auto act = [this, button, event, settings] { ActOnButton(button, event, settings); };
  RunActivated(act, act);
  // Consumed even if ActOnButton does nothing, for instance on a Down that merely leads up to the
  // configured ShortUp.
  return true;
}

void CCoMHandheldScanningFacet::ActOnButton(
    BYTE button, ButtonEvent event, const MMeasurementFacetSettingsHandheldScanning& settings) {
  // Checked again here because the facet may have been disarmed while the action was waiting.
  if (!IsArmed() || !m_triggerChannel.Get()) return;
  const auto& start = settings.patchStart;
  const auto& stop = settings.patchStop;
  const MDeviceRef device = GetMeasurementDevice();
  if (!device || !device->IsActiveFacet(this)) return;
  const DeviceState state = device->GetState();
  // The device state decides between the triggers, so one button and event can serve both: the
  // first press starts a patch in Ready, the next stops it in Measuring.
  if (state == DeviceStateReady && button == start.button && event == start.event) {
    StartMeasuring();
    SchedulePatchEvent(DISPID_Scanning_OnPatchStarted, GetCurrentPatch());
  } else if (state == DeviceStateMeasuring && button == stop.button && event == stop.event) {
    // Read before StopMeasuring so that the event names the patch being stopped.
    const ULONG patch = GetCurrentPatch();
    StopMeasuring();
    SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
  }
}
