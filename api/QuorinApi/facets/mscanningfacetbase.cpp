/*
 * Drives a scanning facet's run from the choice of channels to its revocation, and keeps its patch
 * events in order. ChooseChannels records the wishes, CommonActivate builds channels from them and
 * stores the measurement id, StartMeasuring and StopMeasuring use that id around a patch, and
 * CommonRevoke clears both numbers. Patch events share a small state under m_patchEventsLock: a
 * count of queued events, a flag for one being fired by its caller, and a list held behind that
 * one. The lock is not held while an event is fired.
 */
#include "api/QuorinApi/facets/mscanningfacetbase.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/core/merrorformatter.h"
#include "framework/core/tracing.h"

FLOW_CLASS(MScanningFacetBase);

namespace {

// The constant exists for its initialiser, which registers the error texts during static
// initialisation, before a facet method can raise one.
const bool g_scanningFacetBaseMessagesRegistered = MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
    {_T("MScanningFacetBase"), _T("GetScannerProperties"), _T("ApiUnavailable"), 1145},
    {_T("MScanningFacetBase"), _T("GetLaserProfileList"), _T("ApiUnavailable"), 1146},
    {_T("MScanningFacetBase"), _T("ActivateLaserProfile"), _T("ApiUnavailable"), 1147},
});

}  // namespace

class MScanningFacetBase::QueuedPatchEvent : public MDesyncEvent {
 public:
  QueuedPatchEvent(MScanningFacetBase* facet, DISPID dispid, ULONG patchNumber)
      : m_facet(facet), m_dispid(dispid), m_patchNumber(patchNumber) {}
  void Fire() override {
    // Fired before the count drops, so that a Start or Stop arriving during the client's handler
    // still sees an event pending and queues its own behind it.
    m_facet->FirePatchEvent(m_dispid, m_patchNumber);
    const std::lock_guard lock(m_facet->m_patchEventsLock);
    --m_facet->m_queuedPatchEvents;
  }

 private:
  MScanningFacetBase* m_facet;
  DISPID m_dispid;
  ULONG m_patchNumber;
};

MScanningFacetBase::MScanningFacetBase()
    : MEventFacetBase(_T("Outgoing event scheduler for scanning facet"),
                      DISPID_Scanning_OnStateChange, DISPID_Scanning_OnStatusMessage) {}

// Virtual dispatch stops at this class here, so a derived override of DeleteChannels would not
// run.
MScanningFacetBase::~MScanningFacetBase() { DeleteChannels(); }

void MScanningFacetBase::DeleteChannels() {
  DeleteChannel(m_triggerChannel);
  DeleteChannel(m_trackingChannel);
}

void MScanningFacetBase::CommonActivate(LONG measurementId) {
  FLOW_METHOD(MScanningFacetBase, "CommonActivate");
  // Both go, wanted or not: after a run with both channels, one that wishes for tracking only has
  // no trigger channel left over.
  DeleteChannels();
  if (m_triggerWanted) {
    CreateTriggerChannel();
    m_triggerChannel.Get()->Enable();
  }
  if (m_trackingWanted) CreateTrackingChannel();
  m_measurementId = measurementId;
}

bool MScanningFacetBase::ChooseChannels(ULONG channelListSize, const Channel* channelList) {
  if (channelListSize > 0 && channelList == nullptr) return false;
  // Each call starts afresh, so wishes do not add up over calls. An empty list is accepted and
  // wishes for nothing; a channel listed twice counts once.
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
  // Either channel may be absent, since only the wished ones are built.
  if (const auto channel = m_triggerChannel.Get()) channel->Disable();
  if (const auto channel = m_trackingChannel.Get()) channel->Disable();
  m_measurementId = 0;
  m_currentPatch = 0;
}

void MScanningFacetBase::Revoke() {
  FLOW_METHOD(MScanningFacetBase, "Revoke");
  RunRevoke(m_measurementId, [this] {
    // Read before CommonRevoke sets it to 0; otherwise the stop of a running patch would never be
    // announced.
    const ULONG patch = GetCurrentPatch();
    CommonRevoke();
    if (patch != 0) SchedulePatchEvent(DISPID_Scanning_OnPatchStopped, patch);
  });
}

void MScanningFacetBase::StartMeasuring() {
  FLOW_METHOD(MScanningFacetBase, "StartMeasuring");
  const auto channel = m_triggerChannel.Get();
  if (!channel) FLOW_THROW_ERROR("NoTriggerChannel");
  // The patch is opened before the device starts, so the trigger channel is ready when measuring
  // begins.
  const ULONG patch = channel->StartPatch();
  try {
    RequireDevice(flowScope_)->Start(m_measurementId);
  } catch (const MException&) {
    // A refused start closes the patch again, so that its capture run does not stay readied.
    channel->StopPatch();
    throw;
  }
  // Set only once the device has accepted the start, so a refused one leaves the current patch
  // number as it was.
  m_currentPatch = patch;
}

void MScanningFacetBase::StopMeasuring() {
  FLOW_METHOD(MScanningFacetBase, "StopMeasuring");
  // The device stops first. If it is missing or refuses, the error leaves here with the patch
  // still open and its number kept, so Stop can be called again.
  RequireDevice(flowScope_)->Stop(m_measurementId);
  if (const auto channel = m_triggerChannel.Get()) channel->StopPatch();
  m_currentPatch = 0;
}

HRESULT MScanningFacetBase::Disable(IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "Disable");
  return GuardActivation(error, [&] {
    // Cleanup needs the run's id, which Revoke resets to 0, so the two cannot be swapped.
    Cleanup(m_measurementId);
    Revoke();
    return S_OK;
  });
}

HRESULT MScanningFacetBase::GetNumberOfRemainingTriggerCycles(ULONG* numberOfRemainingCycles) {
  if (numberOfRemainingCycles == nullptr) return E_POINTER;
  // Without a trigger channel the answer is 0 with S_OK, not an error.
  const auto channel = m_triggerChannel.Get();
  *numberOfRemainingCycles = channel ? channel->GetNumberOfRemainingCycles() : 0;
  return S_OK;
}

template <class Body>
HRESULT MScanningFacetBase::RunPatchCall(IQuorinApiError** error, DISPID dispid, Body body) {
  return GuardComMethod(error, [&] {
    ULONG patch = 0;
    bool fire = false;
    {
      // The guard covers both the body and the decision who fires, so events take their places in
      // the order the patches changed. It ends before the event is fired, so the client's handler
      // does not run under this call's hold on the activation lock.
      const ActivationGuard guard(*this);
      patch = body();
      // Example: thread A starts patch 5 and is still firing its event when thread B stops it. B
      // gets false here and its event is held; A's EndCallerPatchEvent then queues it, so the
      // client hears the start first.
      fire = BeginCallerPatchEvent(dispid, patch);
    }
    if (fire) {
      FirePatchEvent(dispid, patch);
      EndCallerPatchEvent();
    }
    return S_OK;
  });
}

HRESULT MScanningFacetBase::Start(IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "Start");
  return RunPatchCall(error, DISPID_Scanning_OnPatchStarted, [&] {
    StartMeasuring();
    // Read after StartMeasuring, which stores the new number.
    return GetCurrentPatch();
  });
}

HRESULT MScanningFacetBase::Stop(IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "Stop");
  return RunPatchCall(error, DISPID_Scanning_OnPatchStopped, [&] {
    // Read before StopMeasuring, which resets it to 0.
    const ULONG patch = GetCurrentPatch();
    StopMeasuring();
    return patch;
  });
}

HRESULT MScanningFacetBase::GetScannerProperties(BSTR* descriptionXml, IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "GetScannerProperties");
  return GuardOutMethod(descriptionXml, error, [&] {
    // The text is turned into a BSTR and detached, so the caller owns it and must free it.
    const MString properties = RequireDevice(flowScope_)->GetScannerProperties();
    *descriptionXml = ToBstr(properties).Detach();
    return S_OK;
  });
}

HRESULT MScanningFacetBase::GetLaserProfileList(BSTR* profileNames, IQuorinApiError** error) {
  FLOW_METHOD(MScanningFacetBase, "GetLaserProfileList");
  return GuardOutMethod(profileNames, error, [&] {
    MString names;
    // Named so that the device reference lives through the whole loop over its presets.
    const MDeviceRef device = RequireDevice(flowScope_);
    for (const MString& name : device->EnumerateScannerDynamicSettingsPresets()) {
      // The separator goes before each name but the first: "A" and "B" give "A\nB", without a
      // trailing line break. No presets give an empty text.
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
    RequireDevice(flowScope_)->ActivateScannerDynamicSettings(MString(profileName));
    return S_OK;
  });
}

void MScanningFacetBase::SchedulePatchEvent(DISPID dispid, ULONG patchNumber) {
  const std::lock_guard lock(m_patchEventsLock);
  // An event being fired by its caller began earlier, so this one must not reach the event thread
  // until that is done.
  if (m_callerPatchEvent) {
    m_heldPatchEvents.emplace_back(dispid, patchNumber);
    return;
  }
  QueuePatchEvent(dispid, patchNumber);
}

bool MScanningFacetBase::BeginCallerPatchEvent(DISPID dispid, ULONG patchNumber) {
  const std::lock_guard lock(m_patchEventsLock);
  // Three cases: behind another caller's event this one is held, behind queued events it is
  // queued, and only with neither pending may the caller fire it. The flag is tested first,
  // because an event queued now could overtake the one still being fired.
  if (m_callerPatchEvent) {
    m_heldPatchEvents.emplace_back(dispid, patchNumber);
    return false;
  }
  if (m_queuedPatchEvents > 0) {
    QueuePatchEvent(dispid, patchNumber);
    return false;
  }
  m_callerPatchEvent = true;
  return true;
}

void MScanningFacetBase::EndCallerPatchEvent() {
  const std::lock_guard lock(m_patchEventsLock);
  // Clearing the flag and queueing the held events happen under one lock. An event begun next
  // finds the count above 0 and lines up behind them.
  m_callerPatchEvent = false;
  for (const auto& [dispid, patchNumber] : m_heldPatchEvents) QueuePatchEvent(dispid, patchNumber);
  m_heldPatchEvents.clear();
}

void MScanningFacetBase::QueuePatchEvent(DISPID dispid, ULONG patchNumber) {
  // The event thread may fire this at once, but its decrement needs the lock held here, so the
  // count is raised before it is lowered.
  ScheduleEvent(new QueuedPatchEvent(this, dispid, patchNumber));
  ++m_queuedPatchEvents;
}

void MScanningFacetBase::FirePatchEvent(DISPID dispid, ULONG patchNumber) {
  FireEvent(dispid, {IntegerArgument(static_cast<LONG>(patchNumber))});
}

// The event carries no cycle; it only tells the client that one can be retrieved.
void MScanningFacetBase::RaiseEventTrackingCycleAvailable() {
  FireEvent(DISPID_Scanning_OnTrackingCycleAvailable, {});
}

void MScanningFacetBase::RaiseEventTriggerCycleAvailable() {
  FireEvent(DISPID_Scanning_OnTriggerCycleAvailable, {});
}
