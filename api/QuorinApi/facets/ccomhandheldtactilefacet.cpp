/*
 * Runs tactile probing for a client on the shared measurement device. Initialise records which
 * channels are wanted and gives the device a new sampling tool as cycle consumer; Activate then
 * builds the channels on the run's data connections and stores the measurement id. Start and Stop
 * pass that id to the device, and the Retrieve methods take cycles from the channels. Revoke
 * disables the channels and clears the id, so whatever needs the id has to come before it.
 */
#include "api/QuorinApi/facets/ccomhandheldtactilefacet.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/pipeline/igetpointer.h"
#include "api/interfaces/quorinapi.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(CCoMHandheldTactileFacet);

namespace {

// The constant exists so that registration runs during static initialisation. Each entry ties a
// class, method and error key to its number, so a key renamed in a FLOW_THROW_ERROR must be
// renamed here too.
const bool g_handheldTactileFacetMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("CCoMHandheldTactileFacet"), _T("Initialise"), _T("ApiUnavailable"), 1082},
    {_T("CCoMHandheldTactileFacet"), _T("Initialise"), _T("ChannelNotSupported"), 1077},
    {_T("CCoMHandheldTactileFacet"), _T("Start"), _T("ApiUnavailable"), 1083},
    {_T("CCoMHandheldTactileFacet"), _T("Start"), _T("FacetNotActive"), 1153},
    {_T("CCoMHandheldTactileFacet"), _T("Stop"), _T("ApiUnavailable"), 1084},
    {_T("CCoMHandheldTactileFacet"), _T("GetLocaliserProperties"), _T("ApiUnavailable"), 1085},
});

constexpr LONG kReadySettingsForTactile = 528;
constexpr LONG kMeasurementSettingsForTactile = 516;

}  // namespace

CCoMHandheldTactileFacet::CCoMHandheldTactileFacet()
    : MEventFacetBase(_T("Outgoing event scheduler for tactile facet"),
                      DISPID_Tactile_OnStateChange, DISPID_Tactile_OnStatusMessage) {}

// Deleting the channels here, not in a base destructor, matters because they hold this object as
// their event handler and would otherwise call into a partly destroyed facet.
CCoMHandheldTactileFacet::~CCoMHandheldTactileFacet() {
  UnhookDeviceStateChange();
  DeleteChannels();
}

void CCoMHandheldTactileFacet::DeleteChannels() {
  DeleteChannel(m_triggerChannel);
  DeleteChannel(m_trackingChannel);
}

// The override is needed although a base already has this function: in C++ a function inherited
// from one base does not implement a virtual function of another.
HRESULT CCoMHandheldTactileFacet::GetState(DeviceState* state, IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMHandheldTactileFacet::Initialise(ULONG channelListSize, Channel* channelList,
                                             IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldTactileFacet, "Initialise");
  return GuardActivation(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    if (channelListSize > 0 && channelList == nullptr) FLOW_THROW_ERROR("ChannelNotSupported");
    // Cleared first so that requests of an earlier Initialise do not carry over. Repeated entries
    // are harmless, as two TactileTrigger entries still set one flag, and an empty list
    // initialises the device with no channels.
    m_trackingRequested = false;
    m_triggerRequested = false;
    for (ULONG i = 0; i < channelListSize; ++i) {
      switch (channelList[i]) {
        case TactileTracking:
          m_trackingRequested = true;
          break;
        case TactileTrigger:
          m_triggerRequested = true;
          break;
        default:
          FLOW_THROW_ERROR("ChannelNotSupported");
      }
    }
    CComPtr<ILocaliserCycleConsumer> consumer;
    // Attach adds no reference of its own; it takes over the one that comes with Create.
    consumer.Attach(CCoMCycleConsumerSamplingTool::Create());
    // Stored before the device call, since GetTriggerSource compares against it once the device
    // activates this facet.
    m_consumer = consumer;
    device->Initialise(GetCurrentProfileXmlInfo(kReadySettingsForTactile),
                       GetCurrentProfileXmlInfo(kMeasurementSettingsForTactile), MString(),
                       consumer, this);
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::Disable(IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldTactileFacet, "Disable");
  return GuardActivation(error, [&] {
    // Cleanup must precede Revoke, which resets the measurement id to 0.
    Cleanup(m_measurementId);
    Revoke();
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::Start(IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldTactileFacet, "Start");
  return GuardComMethod(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    if (!device->IsActiveFacet(this)) FLOW_THROW_ERROR("FacetNotActive");
    // The trigger channel is started before the device, so it is already measuring when the first
    // point can arrive. It is absent if the client did not ask for it.
    if (const auto channel = m_triggerChannel.Get()) channel->StartMeasurement();
    device->Start(m_measurementId);
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::Stop(IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldTactileFacet, "Stop");
  return GuardComMethod(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    // Unlike Start, Stop treats a facet that is not active as success, so a client may call it
    // again or too late.
    if (!device->IsActiveFacet(this)) return S_OK;
    device->Stop(m_measurementId);
    // Stopped after the device, in the reverse order of Start, so that a point reported while the
    // device is stopping still finds the channel measuring.
    if (const auto channel = m_triggerChannel.Get()) channel->StopMeasurement();
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::GetNumberOfRemainingTriggerCycles(
    ULONG* numberOfRemainingCycles) {
  if (numberOfRemainingCycles == nullptr) return E_POINTER;
  return GuardComMethod(nullptr, [&] {
    const auto channel = m_triggerChannel.Get();
    *numberOfRemainingCycles = channel ? channel->GetNumberOfRemainingCycles() : 0;
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::RetrieveTriggerCycle(ULONG blockingTimeoutMs,
                                                       ICycleTactile** cycle,
                                                       IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    // Without a trigger channel the call still returns S_OK, so the client must test the cycle
    // pointer as well as the result. Detach hands the reference to the client, who has to release
    // it.
    if (const auto channel = m_triggerChannel.Get()) {
      *cycle = channel->RetrieveCycle(blockingTimeoutMs).Detach();
    }
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::RetrieveTrackingCycle(ICycleTactile** cycle,
                                                        IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    // The timeout of 0 means this call does not wait for a new pose.
    if (const auto channel = m_trackingChannel.Get()) *cycle = channel->RetrieveCycle(0).Detach();
    return S_OK;
  });
}

HRESULT CCoMHandheldTactileFacet::GetLocaliserProperties(BSTR* descriptionXml,
                                                         IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldTactileFacet, "GetLocaliserProperties");
  return GuardOutMethod(descriptionXml, error, [&] {
    const MString properties = RequireDevice(flowScope_)->GetLocaliserProperties();
    *descriptionXml = ToBstr(properties).Detach();
    return S_OK;
  });
}

bool CCoMHandheldTactileFacet::OnLocaliserButtonEvent(BYTE, ButtonEvent) { return false; }

void CCoMHandheldTactileFacet::Activate(LONG measurementId) {
  FLOW_METHOD_VALUES(CCoMHandheldTactileFacet, "Activate", measurementId, 0, this);
  // Channels of the previous run survive Revoke and go only here, before new ones are bound to
  // this run's connections.
  DeleteChannels();
  const MDeviceRef device = RequireDevice(flowScope_);
  if (m_trackingRequested) {
    SetChannel(m_trackingChannel, std::make_unique<MHandheldTactileTrackingChannel>(
                                      this, device->GetLocaliserTrackingDataConnection(), this))
        ->Enable();
  }
  if (m_triggerRequested) {
    CComPtr<ILocaliserCycleConsumer> consumer = device->GetLocaliserTriggerDataConnection();
    SetChannel(m_triggerChannel, std::make_unique<MHandheldTactileTriggerChannel>(
                                     this, consumer, GetTriggerSource(consumer), this))
        ->Enable();
  }
  // Stored once the channels are in place; Start, Stop, Disable and the final release use it to
  // name the run to the device.
  m_measurementId = measurementId;
}

IPositionSourceTactile* CCoMHandheldTactileFacet::GetTriggerSource(
    ILocaliserCycleConsumer* consumer) {
  // Uses Activate's name on purpose of error lookup: failures here are reported as those of
  // Activate, its caller.
  FLOW_METHOD(CCoMHandheldTactileFacet, "Activate");
  CComPtr<IGetPointer> getPointer;
  HRESULT hr = consumer ? consumer->QueryInterface(IID_IGetPointer, reinterpret_cast<void**>(&getPointer))
                        : E_POINTER;
  if (FAILED(hr)) FLOW_THROW_ERROR("QueryGetPointer");
  // Only the sampling tool this facet made is cast to its class.
  void* tool = nullptr;
  // Comparing addresses is enough to recognise the tool, because m_consumer holds a reference and
  // its address cannot be reused by another object meanwhile.
  hr = consumer == m_consumer.p ? getPointer->GetPointer(&tool) : E_INVALIDARG;
  if (FAILED(hr) || tool == nullptr) FLOW_THROW_ERROR("GetPointer");
  // A void pointer must be cast back to the exact class it came from. Only then can the return
  // convert it to IPositionSourceTactile with the right base offset; casting straight to the
  // interface would skip that adjustment.
  return static_cast<CCoMCycleConsumerSamplingTool*>(tool);
}

void CCoMHandheldTactileFacet::Revoke() {
  FLOW_METHOD(CCoMHandheldTactileFacet, "Revoke");
  RunRevoke(m_measurementId, [this] {
    // The channels are disabled but not deleted, so the Retrieve methods still reach them until
    // the next Activate.
    if (const auto channel = m_triggerChannel.Get()) channel->Disable();
    if (const auto channel = m_trackingChannel.Get()) channel->Disable();
    m_measurementId = 0;
  });
}

// Fires directly on the calling channel's thread, without passing through the facet's event
// scheduler.
void CCoMHandheldTactileFacet::RaiseEventTrackingCycleAvailable() {
  Events::FireDispatch(DISPID_Tactile_OnTrackingCycleAvailable, {});
}

void CCoMHandheldTactileFacet::RaiseEventTriggerCycleAvailable() {
  Events::FireDispatch(DISPID_Tactile_OnTriggerCycleAvailable, {});
}
