#include "api/QuorinApi/facets/mscanningfacetbase.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningFacetBase);

namespace {

const bool g_registered = [] {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  resource->RegisterErrorMessageResource(
      _T("MScanningFacetBase.GetScannerProperties:ApiUnavailable"), MString(), 1145);
  resource->RegisterErrorMessageResource(
      _T("MScanningFacetBase.GetLaserProfileList:ApiUnavailable"), MString(), 1146);
  resource->RegisterErrorMessageResource(
      _T("MScanningFacetBase.ActivateLaserProfile:ApiUnavailable"), MString(), 1147);
  return true;
}();

}  // namespace

MScanningFacetBase::~MScanningFacetBase() { DeleteChannels(); }

void MScanningFacetBase::DeleteChannels() {
  m_triggerChannel.reset();
  m_trackingChannel.reset();
}

void MScanningFacetBase::CommonActivate(LONG measurementId) {
  FLOW_METHOD(MScanningFacetBase, "CommonActivate");
  DeleteChannels();
  if (m_triggerWanted) {
    CreateTriggerChannel();
    m_triggerChannel->Enable();
  }
  if (m_trackingWanted) CreateTrackingChannel();
  m_measurementId = measurementId;
}

void MScanningFacetBase::CommonRevoke() {
  FLOW_METHOD(MScanningFacetBase, "CommonRevoke");
  if (m_triggerChannel) m_triggerChannel->Disable();
  if (m_trackingChannel) m_trackingChannel->Disable();
  m_measurementId = 0;
  m_currentPatch = 0;
}

IHandheldMeasurementDevice* MScanningFacetBase::RequireDevice(const TCHAR* className,
                                                              const TCHAR* method) {
  IHandheldMeasurementDevice* device = GetMeasurementDevice();
  if (device == nullptr) ThrowError(className, method, _T("ApiUnavailable"));
  return device;
}

void MScanningFacetBase::StartMeasuring() {
  FLOW_METHOD(MScanningFacetBase, "StartMeasuring");
  const ULONG patch = m_triggerChannel ? m_triggerChannel->StartPatch() : 0;
  try {
    RequireDevice(kFlowClass_MScanningFacetBase, _T("StartMeasuring"))->Start(m_measurementId);
  } catch (const MException&) {
    // A refused start closes the patch again, so that its capture run does not stay readied.
    if (m_triggerChannel) m_triggerChannel->StopPatch();
    throw;
  }
  m_currentPatch = patch;
}

void MScanningFacetBase::StopMeasuring() {
  FLOW_METHOD(MScanningFacetBase, "StopMeasuring");
  RequireDevice(kFlowClass_MScanningFacetBase, _T("StopMeasuring"))->Stop(m_measurementId);
  if (m_triggerChannel) m_triggerChannel->StopPatch();
  m_currentPatch = 0;
}

HRESULT MScanningFacetBase::Disable(IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "Disable");
  return GuardComMethod(error, [&] {
    Cleanup(m_measurementId);
    Revoke();
    return S_OK;
  });
}

HRESULT MScanningFacetBase::GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "GetScannerProperties");
  if (error) *error = nullptr;
  if (descriptionXml == nullptr) return E_POINTER;
  *descriptionXml = nullptr;
  return GuardComMethod(error, [&] {
    const MString properties =
        RequireDevice(kFlowClass_MScanningFacetBase, _T("GetScannerProperties"))
            ->GetScannerProperties();
    *descriptionXml = ToBstr(properties).Detach();
    return S_OK;
  });
}

HRESULT MScanningFacetBase::GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "GetLaserProfileList");
  if (error) *error = nullptr;
  if (profileNames == nullptr) return E_POINTER;
  *profileNames = nullptr;
  return GuardComMethod(error, [&] {
    MString names;
    for (const MString& name :
         RequireDevice(kFlowClass_MScanningFacetBase, _T("GetLaserProfileList"))
             ->EnumerateScannerDynamicSettingsPresets()) {
      if (!names.IsEmpty()) names += _T("\n");
      names += name;
    }
    *profileNames = ToBstr(names).Detach();
    return S_OK;
  });
}

HRESULT MScanningFacetBase::ActivateLaserProfile(BSTR profileName, IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "ActivateLaserProfile");
  return GuardComMethod(error, [&] {
    RequireDevice(kFlowClass_MScanningFacetBase, _T("ActivateLaserProfile"))
        ->ActivateScannerDynamicSettings(MString(profileName));
    return S_OK;
  });
}

bool MScanningFacetBase::IsNewStatusMessage(const MString& text) {
  MMutexLock lock(m_statusLock);
  if (text == m_lastStatusMessage) return false;
  m_lastStatusMessage = text;
  return true;
}
