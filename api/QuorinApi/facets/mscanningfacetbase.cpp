#include "api/QuorinApi/facets/mscanningfacetbase.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningFacetBase);

namespace {

const bool g_scanningFacetBaseMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MScanningFacetBase"), _T("GetScannerProperties"), _T("ApiUnavailable"), 1145},
    {_T("MScanningFacetBase"), _T("GetLaserProfileList"), _T("ApiUnavailable"), 1146},
    {_T("MScanningFacetBase"), _T("ActivateLaserProfile"), _T("ApiUnavailable"), 1147},
});

// OnPatchStarted or OnPatchStopped, fired on the facet's event thread.
class MDesyncEventPatch : public MDesyncEvent {
 public:
  MDesyncEventPatch(MScanningFacetBase* facet, DISPID dispid, ULONG patchNumber)
      : m_facet(facet), m_dispid(dispid), m_patchNumber(patchNumber) {}
  void Fire() override { m_facet->FirePatchEvent(m_dispid, m_patchNumber); }

 private:
  MScanningFacetBase* m_facet;
  DISPID m_dispid;
  ULONG m_patchNumber;
};

VARIANT IntegerArgument(LONG value) {
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = value;
  return argument;
}

}  // namespace

MScanningFacetBase::MScanningFacetBase() : m_scheduler(this) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterObjectName(&m_scheduler, _T("Outgoing event scheduler for scanning facet"));
  }
  m_scheduler.Enable();
}

MScanningFacetBase::~MScanningFacetBase() { DeleteChannels(); }

void MScanningFacetBase::DeleteChannels() {
  DeleteChannel(m_triggerChannel);
  DeleteChannel(m_trackingChannel);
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

bool MScanningFacetBase::ChooseChannels(ULONG channelListSize, const Channel* channelList) {
  if (channelListSize > 0 && channelList == nullptr) return false;
  m_trackingWanted = false;
  m_triggerWanted = false;
  for (ULONG i = 0; i < channelListSize; ++i) {
    if (channelList[i] == ScanningTracking) {
      m_trackingWanted = true;
    } else if (channelList[i] == ScanningTrigger) {
      m_triggerWanted = true;
    } else {
      return false;
    }
  }
  return true;
}

void MScanningFacetBase::CommonRevoke() {
  FLOW_METHOD(MScanningFacetBase, "CommonRevoke");
  if (m_triggerChannel) m_triggerChannel->Disable();
  if (m_trackingChannel) m_trackingChannel->Disable();
  m_measurementId = 0;
  m_currentPatch = 0;
}

MDeviceRef MScanningFacetBase::RequireDevice(const TCHAR* className, const TCHAR* method) {
  MDeviceRef device = GetMeasurementDevice();
  if (!device) ThrowError(className, method, _T("ApiUnavailable"));
  return device;
}

void MScanningFacetBase::StartMeasuring() {
  FLOW_METHOD(MScanningFacetBase, "StartMeasuring");
  if (!m_triggerChannel) FLOW_THROW_ERROR("NoTriggerChannel");
  const ULONG patch = m_triggerChannel->StartPatch();
  try {
    RequireDevice(kFlowClass_MScanningFacetBase, _T("StartMeasuring"))->Start(m_measurementId);
  } catch (const MException&) {
    // A refused start closes the patch again, so that its capture run does not stay readied.
    m_triggerChannel->StopPatch();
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
  return GuardOutMethod(descriptionXml, error, [&] {
    const MString properties =
        RequireDevice(kFlowClass_MScanningFacetBase, _T("GetScannerProperties"))
            ->GetScannerProperties();
    *descriptionXml = ToBstr(properties).Detach();
    return S_OK;
  });
}

HRESULT MScanningFacetBase::GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "GetLaserProfileList");
  return GuardOutMethod(profileNames, error, [&] {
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

void MScanningFacetBase::OnStatusMessage(const MString& text) {
  {
    MMutexLock lock(m_statusLock);
    if (text == m_lastStatusMessage) return;
    m_lastStatusMessage = text;
  }
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventStatusMessage(this, text));
}

void MScanningFacetBase::OnStateChange(DeviceState newState) {
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventStateChange(this, TranslateDeviceState(newState)));
}

void MScanningFacetBase::SchedulePatchEvent(DISPID dispid, ULONG patchNumber) {
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventPatch(this, dispid, patchNumber));
}

void MScanningFacetBase::FirePatchEvent(DISPID dispid, ULONG patchNumber) {
  FireEvent(dispid, {IntegerArgument(static_cast<LONG>(patchNumber))});
}

void MScanningFacetBase::RaiseEventTrackingCycleAvailable() {
  FireEvent(DISPID_Scanning_OnTrackingCycleAvailable, {});
}

void MScanningFacetBase::RaiseEventTriggerCycleAvailable() {
  FireEvent(DISPID_Scanning_OnTriggerCycleAvailable, {});
}

void MScanningFacetBase::RaiseEventStateChange(DeviceState state) {
  FireEvent(DISPID_Scanning_OnStateChange, {IntegerArgument(state)});
}

void MScanningFacetBase::RaiseEventStatusMessage(const MString& text) {
  CComBSTR message = ToBstr(text);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = message;
  FireEvent(DISPID_Scanning_OnStatusMessage, {argument});
}
