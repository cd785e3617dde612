#include "api/QuorinApi/facets/ccomhandheldscanningfacet.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMHandheldScanningFacet);

namespace {

const bool g_registered = [] {
  MErrorFormatterResource* resource = MErrorFormatterResource::GetInstance();
  resource->RegisterErrorMessageResource(_T("CCoMHandheldScanningFacet.Configure:ApiUnavailable"),
                                         MString(), 1103);
  resource->RegisterErrorMessageResource(_T("CCoMHandheldScanningFacet.Configure:FacetActive"),
                                         MString(), 1104);
  resource->RegisterErrorMessageResource(_T("CCoMHandheldScanningFacet.Configure:InvalidSettings"),
                                         MString(), 1105);
  return true;
}();

// OnPatchStarted or OnPatchStopped, fired on the facet's event thread.
class MDesyncEventPatch : public MDesyncEvent {
 public:
  MDesyncEventPatch(CCoMHandheldScanningFacet* facet, DISPID dispid, ULONG patchNumber)
      : m_facet(facet), m_dispid(dispid), m_patchNumber(patchNumber) {}
  void Fire() override { m_facet->FirePatchEvent(m_dispid, m_patchNumber); }

 private:
  CCoMHandheldScanningFacet* m_facet;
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

CCoMHandheldScanningFacet::CCoMHandheldScanningFacet() : m_scheduler(this) {
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    registry->RegisterObjectName(&m_scheduler, _T("Outgoing event scheduler for scanning facet"));
  }
  m_scheduler.Enable();
}

CCoMHandheldScanningFacet::~CCoMHandheldScanningFacet() {
  UnhookDeviceStateChange();
  m_triggerChannel.reset();
  m_trackingChannel.reset();
}

void CCoMHandheldScanningFacet::FinalRelease() {
  FLOW_METHOD(CCoMHandheldScanningFacet, "FinalRelease");
  try {
    Cleanup(m_measurementId);
  } catch (const MException& error) {
    LogErrorEvent(error);
  }
  // The scheduler's thread calls into this object: it stops before the destructor begins.
  m_scheduler.Disable();
}

HRESULT CCoMHandheldScanningFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  if (error) *error = nullptr;
  if (state == nullptr) return E_POINTER;
  return GuardComMethod(error, [&] {
    *state = GetFacetState();
    return S_OK;
  });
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
    IHandheldMeasurementDevice* device = GetMeasurementDevice();
    if (device == nullptr) FLOW_THROW_ERROR("ApiUnavailable");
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

HRESULT CCoMHandheldScanningFacet::GetClassInfo(ITypeInfo** typeInfo) {
  if (typeInfo == nullptr) return E_POINTER;
  *typeInfo = nullptr;
  return E_NOTIMPL;
}

HRESULT CCoMHandheldScanningFacet::GetGUID(DWORD guidKind, GUID* guid) {
  if (guid == nullptr) return E_POINTER;
  if (guidKind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = DIID__IMeasurementFacetHandheldScanningEvents;
  return S_OK;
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
  IHandheldMeasurementDevice* device = GetMeasurementDevice();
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

void CCoMHandheldScanningFacet::OnStatusMessage(const MString& text) {
  if (IsNewStatusMessage(text)) {
    m_scheduler.ScheduleDesyncEvent(new MDesyncEventStatusMessage(this, text));
  }
}

void CCoMHandheldScanningFacet::OnStateChange(DeviceState newState) {
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventStateChange(this, TranslateDeviceState(newState)));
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

void CCoMHandheldScanningFacet::SchedulePatchEvent(DISPID dispid, ULONG patchNumber) {
  m_scheduler.ScheduleDesyncEvent(new MDesyncEventPatch(this, dispid, patchNumber));
}

void CCoMHandheldScanningFacet::FirePatchEvent(DISPID dispid, ULONG patchNumber) {
  Events::FireDispatch(dispid, {IntegerArgument(static_cast<LONG>(patchNumber))});
}

void CCoMHandheldScanningFacet::RaiseEventTrackingCycleAvailable() {
  Events::FireDispatch(DISPID_Scanning_OnTrackingCycleAvailable, {});
}

void CCoMHandheldScanningFacet::RaiseEventTriggerCycleAvailable() {
  Events::FireDispatch(DISPID_Scanning_OnTriggerCycleAvailable, {});
}

void CCoMHandheldScanningFacet::RaiseEventStateChange(DeviceState state) {
  Events::FireDispatch(DISPID_Scanning_OnStateChange, {IntegerArgument(state)});
}

void CCoMHandheldScanningFacet::RaiseEventStatusMessage(const MString& text) {
  CComBSTR message = ToBstr(text);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = message;
  Events::FireDispatch(DISPID_Scanning_OnStatusMessage, {argument});
}
