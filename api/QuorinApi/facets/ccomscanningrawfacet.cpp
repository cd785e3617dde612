#include "api/QuorinApi/facets/ccomscanningrawfacet.h"

#include "api/QuorinApi/facets/mscanningrawtrackingchannel.h"
#include "api/QuorinApi/facets/mscanningrawtriggerchannel.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMScanningRawFacet);

CCoMScanningRawFacet::~CCoMScanningRawFacet() {
  UnhookDeviceStateChange();
  m_triggerChannel.reset();
  m_trackingChannel.reset();
}

HRESULT CCoMScanningRawFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMScanningRawFacet::Initialise(ULONG channelListSize, Channel* channelList,
                                         IQuorinApiError** error) {
  return InitialiseFacet(channelListSize, channelList, error);
}

HRESULT CCoMScanningRawFacet::Disable(IQuorinApiError** error) {
  return MScanningFacetBase::Disable(error);
}

HRESULT CCoMScanningRawFacet::GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) {
  if (numberOfRemainingCycles == nullptr) return E_POINTER;
  *numberOfRemainingCycles = m_triggerChannel ? m_triggerChannel->GetNumberOfRemainingCycles() : 0;
  return S_OK;
}

HRESULT CCoMScanningRawFacet::RetrieveTriggerCycle(ULONG blockingTimeoutMs, ULONG patchNumber,
                                                   ICycleScanningRaw** cycle,
                                                   IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    if (auto* channel = static_cast<MScanningRawTriggerChannel*>(m_triggerChannel.get())) {
      *cycle = channel->RetrieveCycle(blockingTimeoutMs, patchNumber).Detach();
    }
    return S_OK;
  });
}

HRESULT CCoMScanningRawFacet::RetrieveTrackingCycle(ICycleScanningRaw** cycle,
                                                    IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    if (auto* channel = static_cast<MScanningRawTrackingChannel*>(m_trackingChannel.get())) {
      *cycle = channel->RetrieveCycle().Detach();
    }
    return S_OK;
  });
}

HRESULT CCoMScanningRawFacet::GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) {
  return MScanningFacetBase::GetScannerProperties(descriptionXml, error);
}

HRESULT CCoMScanningRawFacet::GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) {
  return MScanningFacetBase::GetLaserProfileList(profileNames, error);
}

HRESULT CCoMScanningRawFacet::ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) {
  return MScanningFacetBase::ActivateLaserProfile(profileName, error);
}

HRESULT CCoMScanningRawFacet::Start(IQuorinApiError** error) {
  FLOW_METHOD(CCoMScanningRawFacet, "Start");
  return GuardComMethod(error, [&] {
    StartMeasuring();
    FirePatchEvent(DISPID_Scanning_OnPatchStarted, GetCurrentPatch());
    return S_OK;
  });
}

HRESULT CCoMScanningRawFacet::Stop(IQuorinApiError** error) {
  FLOW_METHOD(CCoMScanningRawFacet, "Stop");
  return GuardComMethod(error, [&] {
    const ULONG patch = GetCurrentPatch();
    StopMeasuring();
    FirePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
    return S_OK;
  });
}

void CCoMScanningRawFacet::Revoke() {
  FLOW_METHOD(CCoMScanningRawFacet, "Revoke");
  const ULONG patch = GetCurrentPatch();
  CommonRevoke();
  // The device may revoke under its own lock: the event waits for the event thread.
  if (patch != 0) SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
}
