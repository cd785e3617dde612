#include "api/QuorinApi/facets/ccomhandheldscanningfacet.h"

#include "api/QuorinApi/device/bstrtext.h"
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

CCoMHandheldScanningFacet::~CCoMHandheldScanningFacet() {
  UnhookDeviceStateChange();
  m_triggerChannel.reset();
  m_trackingChannel.reset();
}

HRESULT CCoMHandheldScanningFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMHandheldScanningFacet::Initialise(ULONG channelListSize, Channel* channelList,
                                              IQuorinApiError** error) {
  return InitialiseFacet(channelListSize, channelList, error);
}

HRESULT CCoMHandheldScanningFacet::Disable(IQuorinApiError** error) {
  return MScanningFacetBase::Disable(error);
}

HRESULT CCoMHandheldScanningFacet::Arm(IQuorinApiError** error) {
  return MHandheldScanningFacetBase::Arm(error);
}

HRESULT CCoMHandheldScanningFacet::Disarm(IQuorinApiError** error) {
  return MHandheldScanningFacetBase::Disarm(error);
}

HRESULT CCoMHandheldScanningFacet::GetNumberOfRemainingTriggerCycles(
    ULONG* numberOfRemainingCycles) {
  return MHandheldScanningFacetBase::GetNumberOfRemainingTriggerCycles(numberOfRemainingCycles);
}

HRESULT CCoMHandheldScanningFacet::RetrieveTriggerCycle(ULONG blockingTimeoutMs,
                                                        ULONG patchNumber, ICycleScanning** cycle,
                                                        IQuorinApiError** error) {
  return MHandheldScanningFacetBase::RetrieveTriggerCycle(blockingTimeoutMs, patchNumber, cycle,
                                                          error);
}

HRESULT CCoMHandheldScanningFacet::RetrieveTrackingCycle(ICycleScanning** cycle,
                                                         IQuorinApiError** error) {
  return MHandheldScanningFacetBase::RetrieveTrackingCycle(cycle, error);
}

HRESULT CCoMHandheldScanningFacet::GetLocaliserProperties(BSTR* descriptionXml,
                                                          IQuorinApiError** error) {
  return MHandheldScanningFacetBase::GetLocaliserProperties(descriptionXml, error);
}

HRESULT CCoMHandheldScanningFacet::GetScannerProperties(BSTR* descriptionXml,
                                                        IQuorinApiError** error) {
  return MScanningFacetBase::GetScannerProperties(descriptionXml, error);
}

HRESULT CCoMHandheldScanningFacet::GetLaserProfileList(BSTR* profileNames,
                                                       IQuorinApiError** error) {
  return MScanningFacetBase::GetLaserProfileList(profileNames, error);
}

HRESULT CCoMHandheldScanningFacet::ActivateLaserProfile(BSTR profileName,
                                                        IQuorinApiError** error) {
  return MScanningFacetBase::ActivateLaserProfile(profileName, error);
}

HRESULT CCoMHandheldScanningFacet::Configure(BSTR facetSettingsXml, IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldScanningFacet, "Configure");
  return GuardComMethod(error, [&] {
    const MDeviceRef device = GetMeasurementDevice();
    if (!device) FLOW_THROW_ERROR("ApiUnavailable");
    if (device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetActive");
    MMeasurementFacetSettingsHandheldScanning settings;
    if (!MMeasurementFacetSettingsHandheldScanning::FromXml(MString(facetSettingsXml), &settings)) {
      FLOW_THROW_ERROR("InvalidSettings");
    }
    MMutexLock lock(m_settingsLock);
    m_settings = settings;
    return S_OK;
  });
}

bool CCoMHandheldScanningFacet::ButtonEventMatches(ButtonEvent incoming, ButtonEvent configured) {
  // Rows: the incoming event; columns: the configured one (Down, ShortUp, LongDown, LongUp,
  // DoubleDown, DoubleUp).
  static constexpr bool kMatches[6][6] = {
      {true, true, true, true, true, true},     {true, true, false, false, false, false},
      {true, false, true, true, false, false},  {true, false, true, true, false, false},
      {true, false, false, false, true, true},  {true, false, false, false, true, true},
  };
  if (incoming < 0 || incoming > 5 || configured < 0 || configured > 5) return false;
  return kMatches[incoming][configured];
}

bool CCoMHandheldScanningFacet::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  FLOW_METHOD_VALUES(CCoMHandheldScanningFacet, "OnLocaliserButtonEvent", button, event, this);
  if (!IsArmed()) return false;
  MMeasurementFacetSettingsHandheldScanning settings;
  {
    MMutexLock lock(m_settingsLock);
    settings = m_settings;
  }
  const auto& start = settings.patchStart;
  const auto& stop = settings.patchStop;
  const bool startRelated = button == start.button && ButtonEventMatches(event, start.event);
  const bool stopRelated = button == stop.button && ButtonEventMatches(event, stop.event);
  if (!startRelated && !stopRelated) return false;
  if (!m_triggerChannel) return true;
  const MDeviceRef device = GetMeasurementDevice();
  const DeviceState state = device ? device->GetState() : DeviceStateDisconnected;
  if (state == DeviceStateReady && button == start.button && event == start.event) {
    StartMeasuring();
    SchedulePatchEvent(DISPID_Scanning_OnPatchStarted, GetCurrentPatch());
  } else if (state == DeviceStateMeasuring && button == stop.button && event == stop.event) {
    const ULONG patch = GetCurrentPatch();
    StopMeasuring();
    SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
  }
  return true;
}

void CCoMHandheldScanningFacet::Activate(LONG measurementId) {
  bool allowUnqualified = false;
  {
    MMutexLock lock(m_settingsLock);
    allowUnqualified = m_settings.allowUnqualifiedMeasurement;
  }
  ActivateScanning(measurementId, allowUnqualified);
}

void CCoMHandheldScanningFacet::Revoke() {
  FLOW_METHOD(CCoMHandheldScanningFacet, "Revoke");
  const ULONG patch = GetCurrentPatch();
  CommonRevoke();
  if (patch != 0) SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
}

void CCoMHandheldScanningFacet::RaiseEventPatchStopped(ULONG patchNumber) {
  SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patchNumber);
}

