#include "api/QuorinApi/facets/ccompassivescanningfacet.h"

#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMPassiveScanningFacet);

namespace {

const bool g_passiveScanningFacetMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("ApiUnavailable"), 1149},
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("FacetActive"), 1139},
    {_T("CCoMPassiveScanningFacet"), _T("Configure"), _T("InvalidSettings"), 1140},
});

}  // namespace

CCoMPassiveScanningFacet::~CCoMPassiveScanningFacet() {
  UnhookDeviceStateChange();
  m_triggerChannel.reset();
  m_trackingChannel.reset();
}

HRESULT CCoMPassiveScanningFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMPassiveScanningFacet::Initialise(ULONG channelListSize, Channel* channelList,
                                             IQuorinApiError** error) {
  return InitialiseFacet(channelListSize, channelList, error);
}

HRESULT CCoMPassiveScanningFacet::Disable(IQuorinApiError** error) {
  return MScanningFacetBase::Disable(error);
}

HRESULT CCoMPassiveScanningFacet::Arm(IQuorinApiError** error) {
  return MHandheldScanningFacetBase::Arm(error);
}

HRESULT CCoMPassiveScanningFacet::Disarm(IQuorinApiError** error) {
  return MHandheldScanningFacetBase::Disarm(error);
}

HRESULT CCoMPassiveScanningFacet::GetNumberOfRemainingTriggerCycles(
    ULONG* numberOfRemainingCycles) {
  return MHandheldScanningFacetBase::GetNumberOfRemainingTriggerCycles(numberOfRemainingCycles);
}

HRESULT CCoMPassiveScanningFacet::RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber,
                                                       ICycleScanning** cycle,
                                                       IQuorinApiError** error) {
  return MHandheldScanningFacetBase::RetrieveTriggerCycle(blockingTimeoutMs, patchNumber, cycle,
                                                          error);
}

HRESULT CCoMPassiveScanningFacet::RetrieveTrackingCycle(ICycleScanning** cycle,
                                                        IQuorinApiError** error) {
  return MHandheldScanningFacetBase::RetrieveTrackingCycle(cycle, error);
}

HRESULT CCoMPassiveScanningFacet::GetLocaliserProperties(BSTR* descriptionXml,
                                                         IQuorinApiError** error) {
  return MHandheldScanningFacetBase::GetLocaliserProperties(descriptionXml, error);
}

HRESULT CCoMPassiveScanningFacet::GetScannerProperties(BSTR* descriptionXml,
                                                       IQuorinApiError** error) {
  return MScanningFacetBase::GetScannerProperties(descriptionXml, error);
}

HRESULT CCoMPassiveScanningFacet::GetLaserProfileList(BSTR* profileNames,
                                                      IQuorinApiError** error) {
  return MScanningFacetBase::GetLaserProfileList(profileNames, error);
}

HRESULT CCoMPassiveScanningFacet::ActivateLaserProfile(BSTR profileName,
                                                       IQuorinApiError** error) {
  return MScanningFacetBase::ActivateLaserProfile(profileName, error);
}

HRESULT CCoMPassiveScanningFacet::Start(IQuorinApiError** error) {
  FLOW_METHOD(CCoMPassiveScanningFacet, "ExecuteStart");
  return GuardComMethod(error, [&] {
    StartMeasuring();
    FirePatchEvent(DISPID_Scanning_OnPatchStarted, GetCurrentPatch());
    return S_OK;
  });
}

HRESULT CCoMPassiveScanningFacet::Stop(IQuorinApiError** error) {
  FLOW_METHOD(CCoMPassiveScanningFacet, "ExecuteStop");
  return GuardComMethod(error, [&] {
    const ULONG patch = GetCurrentPatch();
    StopMeasuring();
    FirePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
    return S_OK;
  });
}

HRESULT CCoMPassiveScanningFacet::Configure(BSTR facetSettingsXml, IQuorinApiError** error) {
  FLOW_METHOD(CCoMPassiveScanningFacet, "Configure");
  return GuardComMethod(error, [&] {
    const MDeviceRef device = GetMeasurementDevice();
    if (!device) FLOW_THROW_ERROR("ApiUnavailable");
    if (device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetActive");
    MMeasurementFacetSettingsPassiveScanning settings;
    if (!MMeasurementFacetSettingsPassiveScanning::FromXml(MString(facetSettingsXml), &settings)) {
      FLOW_THROW_ERROR("InvalidSettings");
    }
    MMutexLock lock(m_settingsLock);
    m_settings = settings;
    return S_OK;
  });
}

void CCoMPassiveScanningFacet::Activate(LONG measurementId) {
  bool allowUnqualified = false;
  {
    MMutexLock lock(m_settingsLock);
    allowUnqualified = m_settings.allowUnqualifiedMeasurement;
  }
  ActivateScanning(measurementId, allowUnqualified);
}

void CCoMPassiveScanningFacet::Revoke() {
  FLOW_METHOD(CCoMPassiveScanningFacet, "Revoke");
  const ULONG patch = GetCurrentPatch();
  CommonRevoke();
  if (patch != 0) SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
}

void CCoMPassiveScanningFacet::RaiseEventPatchStopped(ULONG patchNumber) {
  SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patchNumber);
}
