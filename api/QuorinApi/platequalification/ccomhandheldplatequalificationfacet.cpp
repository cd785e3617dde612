/*
 * Runs a plate qualification as a COM object around a table of step objects, one of them current.
 * Client controls, localiser buttons and filter messages go to the current step, which calls back
 * through the facet to change step, drive the device and raise events. HookDeviceStateChange must
 * come first, as it fills the table. Initialise then prepares the device and enters the initial
 * step, Activate builds the channels of one measurement, and Revoke ends it and returns to
 * Inactive. Events go out directly on the raising thread or through the scheduler.
 */
#include "api/QuorinApi/platequalification/ccomhandheldplatequalificationfacet.h"

#include <algorithm>

#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/device/mhandheldtriggerproperties.h"
#include "api/QuorinApi/pipeline/ccompositionsource.h"
#include "api/QuorinApi/pipeline/comerror.h"
#include "api/QuorinApi/pipeline/igetpointer.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatefinal.h"
#include "api/QuorinApi/platequalification/mplatequalificationstateinitial.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureorientation.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureplane.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasureside.h"
#include "api/QuorinApi/platequalification/mplatequalificationstatemeasurevelocity.h"
#include "framework/core/mdiagnosticsregistry.h"
#include "framework/core/tracing.h"
#include "framework/filers/mtaggedxmlfilerin.h"

FLOW_CLASS(CCoMHandheldPlateQualificationFacet);

namespace {

// Keeps the control and its state as they were when the event was raised, so that a later change
// does not alter an event still in the queue.
class MDesyncEventControlUpdate : public MDesyncEvent {
 public:
  MDesyncEventControlUpdate(CCoMHandheldPlateQualificationFacet* facet, LONG control, LONG state)
      : m_facet(facet), m_control(control), m_state(state) {}
  void Fire() override { m_facet->FireControlUpdate(m_control, m_state); }

 private:
  // A plain pointer without a reference: the facet has to outlive its queued events.
  CCoMHandheldPlateQualificationFacet* m_facet;
  LONG m_control;
  LONG m_state;
};

class MDesyncEventQualificationFinished : public MDesyncEvent {
 public:
  explicit MDesyncEventQualificationFinished(CCoMHandheldPlateQualificationFacet* facet)
      : m_facet(facet) {}
  void Fire() override { m_facet->FireQualificationFinished(); }

 private:
  CCoMHandheldPlateQualificationFacet* m_facet;
};

}  // namespace

// The table of steps is still empty after construction, so CurrentState must not be used until
// HookDeviceStateChange has run.
CCoMHandheldPlateQualificationFacet::CCoMHandheldPlateQualificationFacet()
    : MEventFacetBase(_T("Outgoing event scheduler for plate qualification facet"),
                      DISPID_Plate_OnStateChange, DISPID_Plate_OnStatusMessage) {}

// The hook goes first, so that a device change no longer reaches the facet while its channels are
// being deleted.
CCoMHandheldPlateQualificationFacet::~CCoMHandheldPlateQualificationFacet() {
  UnhookDeviceStateChange();
  DeleteChannels();
}

void CCoMHandheldPlateQualificationFacet::DeleteChannels() {
  DeleteChannel(m_engine);
  DeleteChannel(m_trackingChannel);
}

// If the base cannot hook and throws, no steps are made; CreatePlateQualificationFacet then gives
// the object up.
void CCoMHandheldPlateQualificationFacet::HookDeviceStateChange(DWORD contextId) {
  MEventFacetBase::HookDeviceStateChange(contextId);
  CreateQualificationStates();
}

void CCoMHandheldPlateQualificationFacet::CreateQualificationStates() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "CreateQualificationStates");
  auto& e = static_cast<IPlateQualificationFacetEventHandler&>(*this);
  auto& f = static_cast<IPlateQualificationFacet&>(*this);
  // All steps get references to the same control states and the same data, which is how a later
  // step sees what an earlier one has measured.
  auto& c = m_controlStates;
  auto& d = m_data;
  // The index must be the step's own id, because ChangeState finds a step by number and uses the
  // entry without a null check. A new id needs an entry here.
  m_states[kStateInactive] = std::make_unique<MPlateQualificationStateInactive>(e, f, c, d);
  m_states[kStateInitial] = std::make_unique<MPlateQualificationStateInitial>(e, f, c, d);
  m_states[kStateMeasureSide1] = std::make_unique<MPlateQualificationStateMeasureSide1>(e, f, c, d);
  m_states[kStateMeasureSide2] = std::make_unique<MPlateQualificationStateMeasureSide2>(e, f, c, d);
  m_states[kStateMeasurePlane1] =
      std::make_unique<MPlateQualificationStateMeasurePlane1>(e, f, c, d);
  m_states[kStateMeasurePlane2] =
      std::make_unique<MPlateQualificationStateMeasurePlane2>(e, f, c, d);
  m_states[kStateMeasureOrientation1] =
      std::make_unique<MPlateQualificationStateMeasureOrientation1>(e, f, c, d);
  m_states[kStateMeasureOrientation2] =
      std::make_unique<MPlateQualificationStateMeasureOrientation2>(e, f, c, d);
  m_states[kStateMeasureOrientation3] =
      std::make_unique<MPlateQualificationStateMeasureOrientation3>(e, f, c, d);
  m_states[kStateMeasureOrientation4] =
      std::make_unique<MPlateQualificationStateMeasureOrientation4>(e, f, c, d);
  m_states[kStateMeasureVelocity] =
      std::make_unique<MPlateQualificationStateMeasureVelocity>(e, f, c, d);
  m_states[kStateFinal] = std::make_unique<MPlateQualificationStateFinal>(e, f, c, d);
  // Diagnostics are optional. The names are registered after the table is filled, since each
  // object is registered by its address.
  if (MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance()) {
    for (LONG id = 0; id < kStateCount; ++id) {
      registry->RegisterStateName(kFlowClass_CCoMHandheldPlateQualificationFacet, id,
                                  PlateQualificationStateName(id));
      registry->RegisterObjectName(m_states[id].get(), PlateQualificationStateName(id));
    }
  }
}

// Gives null for an id outside the table, such as -1 or kStateCount; the range is tested before
// the array is read.
MPlateQualificationState* CCoMHandheldPlateQualificationFacet::GetStateObject(LONG stateId) const {
  return stateId >= 0 && stateId < kStateCount ? m_states[stateId].get() : nullptr;
}

// Reads the id once and returns that step. The id is atomic because callers may be on different
// threads; the atomic covers the number alone and not the step's contents, which need their own
// lock.
MPlateQualificationState& CCoMHandheldPlateQualificationFacet::CurrentState() const {
  return *m_states[m_currentStateId.load()];
}

HRESULT CCoMHandheldPlateQualificationFacet::GetState(DeviceState* state,
                                                      IQuorinApiError** error) {
  return MHandheldFacetBase::GetState(state, error);
}

HRESULT CCoMHandheldPlateQualificationFacet::Initialise(ULONG channelListSize,
                                                        Channel* channelList,
                                                        IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "Initialise");
  return GuardActivation(error, [&] {
    const MDeviceRef device = RequireDevice(flowScope_);
    // A null list is accepted only together with a size of 0, which means that no tracking is
    // wanted.
    if (channelListSize > 0 && channelList == nullptr) FLOW_THROW_ERROR("ChannelNotSupported");
    // Cleared first, so that a request from an earlier Initialise does not carry over. Naming the
    // channel twice has the same effect as naming it once.
    m_trackingRequested = false;
    for (ULONG i = 0; i < channelListSize; ++i) {
      if (channelList[i] != ScanningTracking) FLOW_THROW_ERROR("ChannelNotSupported");
      m_trackingRequested = true;
    }
    // Kept as a member because GetTriggerSource later compares the device's connection with it
    // before casting.
    m_consumer = CreatePositionSource(flowScope_, nullptr);
    InitialiseDeviceForScanning(device.Get(), m_consumer);
    // Comes last: if the device cannot be initialised, the error leaves the current step as it
    // was.
    ChangeState(kStateInitial);
    return S_OK;
  });
}

HRESULT CCoMHandheldPlateQualificationFacet::Disable(IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "Disable");
  return GuardActivation(error, [&] {
    Cleanup(m_measurementId);
    return S_OK;
  });
}

// The width is stored only after it has been read, so settings without it raise an error and leave
// the earlier width in force.
HRESULT CCoMHandheldPlateQualificationFacet::Configure(BSTR facetSettingsXml,
                                                       IQuorinApiError** error) {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "Configure");
  return GuardComMethod(error, [&] {
    double width = 0.0;
    if (!ReadPlateWidth(MString(facetSettingsXml), width)) {
      FLOW_THROW_ERROR("Missing plate width setting");
    }
    m_data.SetPlateWidth(width);
    return S_OK;
  });
}

bool CCoMHandheldPlateQualificationFacet::ReadPlateWidth(const MString& settings,
                                                         double& width) {
  MInFilerTaggedXml filer(settings, _T("Settings"));
  // The return value tells whether the setting was found; the default of 0.0 alone could not be
  // told from a width of zero in the text.
  return filer.ReadDouble(_T("PlateWidth"), &width, 0.0);
}

// Passes a control on to the current step, which decides what it means there. A value outside the
// listed controls raises an error instead of being ignored.
HRESULT CCoMHandheldPlateQualificationFacet::OnControlActivated(QualificationControl control,
                                                                IQuorinApiError** error) {
  FLOW_METHOD_VALUES(CCoMHandheldPlateQualificationFacet, "OnControlActivated", control, 0, this);
  return GuardActivation(error, [&] {
    switch (control) {
      case QualificationControlStartButton:
        CurrentState().OnStart();
        break;
      case QualificationControlBackButton:
        CurrentState().OnBack();
        break;
      case QualificationControlAcceptButton:
        CurrentState().OnAccept();
        break;
      case QualificationControlContinueButton:
        CurrentState().OnContinue();
        break;
      case QualificationControlCancelButton:
        // Cancel is not left to the step: the facet ends the measurement itself, whatever the
        // step, and only then queues the event that tells the client.
        Cleanup(m_measurementId);
        RaiseEventQualificationFinished();
        break;
      case QualificationControlRetryButton:
        CurrentState().OnRetry();
        break;
      default:
        FLOW_THROW_ERROR("ControlUnknown");
    }
    return S_OK;
  });
}

HRESULT CCoMHandheldPlateQualificationFacet::RetrieveTrackingCycle(ICycleScanning** cycle,
                                                                   IQuorinApiError** error) {
  return GuardOutMethod(cycle, error, [&] {
    // Detach hands the reference to the caller, who has to release it. Without a tracking channel
    // the call still succeeds and delivers no cycle.
    if (const auto channel = m_trackingChannel.Get()) *cycle = channel->RetrieveCycle(0).Detach();
    return S_OK;
  });
}

// Shared body of the two coverage calls; get fetches the count and the address of the step's own
// cells. With ten cells and a size of 4 the caller gets E_INVALIDARG, a length of 0 and a required
// size of 10, and can call again with room for ten.
template <class Cell, class Get>
HRESULT CCoMHandheldPlateQualificationFacet::CopyCoverage(ULONG size, ULONG* length, Cell* cells,
                                                          ULONG* requiredSize, Get get) {
  if (length == nullptr) return E_POINTER;
  *length = 0;
  // The outputs are cleared before the later checks, so a failed call leaves no old count behind.
  // The required size is optional, the length is not.
  if (requiredSize != nullptr) *requiredSize = 0;
  // The step is looked up once, so the lock and the cells belong to the same object even if the
  // current step changes meanwhile.
  MPlateQualificationState& state = CurrentState();
  // Held until the copy is done, because own points into the step's array and not at a copy.
  const std::lock_guard lock(state.GetCellsLock());
  ULONG count = 0;
  const Cell* own = nullptr;
  get(state, count, own);
  // Written before the size is checked, so that a caller with too little room learns how much is
  // needed.
  if (requiredSize != nullptr) *requiredSize = count;
  // Tested before the null check: a query with size 0 and no buffer gets E_INVALIDARG and the
  // count when there are cells, but E_POINTER when there are none.
  if (size < count) return E_INVALIDARG;
  if (cells == nullptr) return E_POINTER;
  *length = count;
  std::copy(own, own + count, cells);
  return S_OK;
}

HRESULT CCoMHandheldPlateQualificationFacet::GetFovCoverage(ULONG size, ULONG* length,
                                                            QualificationFovCoverageCell* cells,
                                                            ULONG* requiredSize) {
  // The type of the array selects the template's Cell, and the lambda has to call the getter for
  // that same type.
  return CopyCoverage(size, length, cells, requiredSize,
                      [](MPlateQualificationState& state, ULONG& count,
                         const QualificationFovCoverageCell*& own) {
                        state.GetFovCoverageCells(count, own);
                      });
}

HRESULT CCoMHandheldPlateQualificationFacet::GetLinearCoverage(
    ULONG size, ULONG* length, QualificationLinearCoverageCell* cells, ULONG* requiredSize) {
  return CopyCoverage(size, length, cells, requiredSize,
                      [](MPlateQualificationState& state, ULONG& count,
                         const QualificationLinearCoverageCell*& own) {
                        state.GetLinearCoverageCells(count, own);
                      });
}

bool CCoMHandheldPlateQualificationFacet::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  FLOW_METHOD_VALUES(CCoMHandheldPlateQualificationFacet, "OnLocaliserButtonEvent", button, event,
                     this);
  // Only the press counts, so that the release does not trigger a second action. Other events and
  // buttons above 1 are ignored but still answered with true.
  if (event != ButtonEvent_Down || button > 1) return true;
  // A press that finds the lock held is dropped, not queued.
  RunActivated(
      [this, button] {
        // Button 1 goes back and button 0 carries out the step's own action, so a step can be
        // operated from the device without the client.
        if (button == 1) {
          CurrentState().OnBack();
        } else {
          CurrentState().OnExecute();
        }
      },
      [] {});
  return true;
}

// Turns the device's COM connection into the C++ source that the engine attaches to. It traces
// under the name of its caller, Activate.
MPipeline::ISource<MPositionInfo>* CCoMHandheldPlateQualificationFacet::GetTriggerSource(
    ILocaliserCycleConsumer* consumer) {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "Activate");
  CComPtr<IGetPointer> getPointer;
  // A missing connection is given the code of a missing interface, so both cases end in the same
  // error below.
  HRESULT hr = consumer ? consumer->QueryInterface(IID_IGetPointer,
                                                   reinterpret_cast<void**>(&getPointer))
                        : E_NOINTERFACE;
  if (FAILED(hr)) {
    static const TCHAR kQuery[] = _T("QueryGetPointer");
    ThrowComError(flowScope_, __LINE__, kQuery, hr, nullptr);
  }
  // Only the position source this facet made is cast to its class.
  void* source = nullptr;
  // An object that is not this facet's own is refused before it is asked for its pointer, since
  // its address could belong to another class and the cast at the end would be wrong.
  hr = consumer == m_consumer.p ? getPointer->GetPointer(&source) : E_INVALIDARG;
  // Success with a null address is turned into a failure, so the engine is not attached to
  // nothing.
  if (SUCCEEDED(hr) && source == nullptr) hr = E_POINTER;
  if (FAILED(hr)) {
    static const TCHAR kGet[] = _T("GetPointer");
    ThrowComError(flowScope_, __LINE__, kGet, hr, nullptr);
  }
  return static_cast<CCoMPositionSource*>(source);
}

void CCoMHandheldPlateQualificationFacet::Activate(LONG measurementId) {
  FLOW_METHOD_VALUES(CCoMHandheldPlateQualificationFacet, "Activate", measurementId, 0, this);
  // The old engine goes before the first call that can fail. After a failed activation GetEngine
  // therefore raises NotActivated and does not return the engine of the last measurement.
  DeleteChannel(m_engine);
  const MDeviceRef device = RequireDevice(flowScope_);
  const std::shared_ptr<MHandheldTriggerProperties> properties =
      device->GetHandheldTriggerProperties();
  // Stands in with default values when the device has no trigger properties.
  MHandheldTriggerProperties fallback;
  const auto engine =
      SetChannel(m_engine, std::make_unique<MQualificationLinebufferEngine>(
                               properties ? *properties : fallback, this, this));
  engine->AttachReceiver(GetTriggerSource(device->GetLocaliserTriggerDataConnection()));
  // The engine works on the same data object as the steps, which lets a step evaluate what the
  // engine has collected.
  engine->SetScancloud(&m_data);
  // Deleted even when tracking is not requested now, so that a channel from an earlier measurement
  // does not stay in use.
  DeleteChannel(m_trackingChannel);
  if (m_trackingRequested) {
    SetChannel(m_trackingChannel,
               std::make_unique<MHandheldScanningTrackingChannel>(
                   this, device->GetLocaliserTrackingDataConnection(), nullptr, nullptr, this));
  }
  // Stored after the channels have been built, so a failure above leaves the previous id in place.
  m_measurementId = measurementId;
  m_localiserProperties = device->GetLocaliserProperties();
  m_scannerProperties = device->GetScannerProperties();
}

void CCoMHandheldPlateQualificationFacet::Revoke() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "Revoke");
  RunRevoke(m_measurementId, [this] {
    // The channel is disabled but kept; the next Activate or the destructor deletes it.
    if (const auto channel = m_trackingChannel.Get()) channel->Disable();
    try {
      ChangeState(kStateInactive);
    } catch (const MException& error) {
      // The run has ended whatever the step's exit met: the machine goes to Inactive anyway,
      // so that the facet can be initialised again.
      LogErrorEvent(error);
      // EnterState is used because ChangeState would run the step's exit again, which may be what
      // has just failed.
      EnterState(kStateInactive);
    }
    // Cleared after the change of step, since the exit of a step may stop the device and
    // StopDevice needs the id.
    m_measurementId = 0;
  });
}

// The order matters: the old step exits, the new one takes over what it needs from it, and only
// then does the id change. If one of the first two throws, the old step stays current. The id is
// not checked, so it must be one from the table.
void CCoMHandheldPlateQualificationFacet::ChangeState(LONG stateId) {
  FLOW_METHOD_VALUES(CCoMHandheldPlateQualificationFacet, "ChangeState", m_currentStateId.load(),
                     stateId, this);
  MPlateQualificationState& current = CurrentState();
  current.OnStateExit();
  m_states[stateId]->TransitionFrom(current);
  EnterState(stateId);
}

void CCoMHandheldPlateQualificationFacet::EnterState(LONG stateId) {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "ChangeState");
  // Set before the entry runs, so that calls made during the entry already reach the new step. If
  // the entry throws, the new step nevertheless remains current.
  m_currentStateId = stateId;
  FLOW_STATE_CHANGE(stateId);
  m_states[stateId]->OnStateEntry();
}

// The device is looked up for each call and not kept, so a device that is no longer there gives an
// error here. The id ties the start to the measurement set by Activate.
void CCoMHandheldPlateQualificationFacet::StartDevice() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "StartDevice");
  RequireDevice(flowScope_)->Start(m_measurementId);
}

void CCoMHandheldPlateQualificationFacet::StopDevice() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "StopDevice");
  // Has to use the id that the device was started with, which is why Revoke clears it last.
  RequireDevice(flowScope_)->Stop(m_measurementId);
}

// Returns a shared pointer, so the engine stays alive for the caller even if a new activation
// deletes the channel meanwhile.
std::shared_ptr<MQualificationLinebufferEngine> CCoMHandheldPlateQualificationFacet::GetEngine() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "GetEngine");
  std::shared_ptr<MQualificationLinebufferEngine> engine = m_engine.Get();
  if (!engine) FLOW_THROW_ERROR("NotActivated");
  return engine;
}

MString CCoMHandheldPlateQualificationFacet::GetPersistencePath() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "GetPersistencePath");
  // The lookup result is kept in a local for the length of the call. The path is returned by value
  // and can be used after the lookup has ended.
  const MApiContextRegistry::Lookup context = GetApiContext();
  if (!context) FLOW_THROW_ERROR("ApiUnavailable");
  return context->GetPersistencePath();
}

MString CCoMHandheldPlateQualificationFacet::GetLocaleName() {
  FLOW_METHOD(CCoMHandheldPlateQualificationFacet, "GetLocaleName");
  const MApiContextRegistry::Lookup context = GetApiContext();
  if (!context) FLOW_THROW_ERROR("ApiUnavailable");
  return context->GetLocaleName();
}

// Gives the texts read by the last Activate, not the device's present ones, so no device is needed
// at the time of the call.
void CCoMHandheldPlateQualificationFacet::GetDeviceProperties(MString& localiser,
                                                              MString& scanner) {
  localiser = m_localiserProperties;
  scanner = m_scannerProperties;
}

void CCoMHandheldPlateQualificationFacet::OnFilterStripeMessage(DWORD code, bool accepted) {
  // The message goes to the step that is current when it arrives, which may differ from the one
  // that was current when the stripe was taken.
  CurrentState().OnFilterStripeMessage(code, accepted);
}

// Calls the client's sinks on the raising thread and returns when they have answered, so a slow
// sink holds up the caller.
void CCoMHandheldPlateQualificationFacet::FireDirect(const TCHAR* method, DISPID dispid,
                                                     std::initializer_list<VARIANT> arguments) {
  const HRESULT hr = Events::FireDispatch(dispid, arguments);
  if (SUCCEEDED(hr)) return;
  // The trace scope is made by hand and only after a failure: it carries the name of the event
  // method that was called, and a successful event costs no trace.
  MFlowTraceScope flowScope_(0, 0, kFlowClass_CCoMHandheldPlateQualificationFacet, method, this);
  try {
    static const TCHAR kRaise[] = _T("Raise");
    ThrowComError(flowScope_, __LINE__, kRaise, hr, nullptr);
  } catch (const MException& error) {
    // A client's sink must not stop the measurement: on a worker thread the failure goes no
    // further than the log.
    if (!MEngineThread::IsEngineThread()) throw;
    LogErrorEvent(error);
  }
}

void CCoMHandheldPlateQualificationFacet::RaiseEventUserMessage(const MString& text,
                                                                LONG messageType) {
  // Owns the text for the length of the call. The variant only borrows it, so it is not cleared,
  // and message must not go out of scope before FireDirect returns.
  CComBSTR message = ToBstr(text);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = message;
  FireDirect(_T("RaiseEventUserMessage"), DISPID_Plate_OnUserMessage,
             {argument, IntegerArgument(messageType)});
}

// Queued instead of fired, so the step does not wait for the client's sinks; FireControlUpdate
// delivers it later.
void CCoMHandheldPlateQualificationFacet::RaiseEventControlUpdate(LONG control,
                                                                  LONG controlState) {
  ScheduleEvent(new MDesyncEventControlUpdate(this, control, controlState));
}

void CCoMHandheldPlateQualificationFacet::RaiseEventUserHint(LONG hint) {
  FireDirect(_T("RaiseEventUserHint"), DISPID_Plate_OnUserHint, {IntegerArgument(hint)});
}

void CCoMHandheldPlateQualificationFacet::RaiseEventGlobalProgress(LONG step, LONG totalSteps) {
  FireDirect(_T("RaiseEventGlobalProgress"), DISPID_Plate_OnGlobalProgress,
             {IntegerArgument(step), IntegerArgument(totalSteps)});
}

// Carries no cells: the client fetches them with GetFovCoverage, possibly from inside its handler
// on this same thread. A step should therefore release its cells lock before it raises this event.
void CCoMHandheldPlateQualificationFacet::RaiseEventFovCoverageUpdate() {
  FireDirect(_T("RaiseEventFovCoverageUpdate"), DISPID_Plate_OnFovCoverageUpdate, {});
}

// Works like the field-of-view event, with GetLinearCoverage as the call that fetches the cells.
void CCoMHandheldPlateQualificationFacet::RaiseEventLinearCoverage() {
  FireDirect(_T("RaiseEventLinearCoverage"), DISPID_Plate_OnLinearCoverageUpdate, {});
}

void CCoMHandheldPlateQualificationFacet::RaiseEventStepProgress(LONG percentage) {
  FireDirect(_T("RaiseEventStepProgress"), DISPID_Plate_OnStepProgress,
             {IntegerArgument(percentage)});
}

// Only announces the cycle; the client collects it with RetrieveTrackingCycle.
void CCoMHandheldPlateQualificationFacet::RaiseEventTrackingCycleAvailable() {
  FireDirect(_T("RaiseEventTrackingCycleAvailable"), DISPID_Plate_OnTrackingCycleAvailable, {});
}

// Goes through the same scheduler as the control updates, so the client's handler runs outside the
// call that ended the qualification.
void CCoMHandheldPlateQualificationFacet::RaiseEventQualificationFinished() {
  ScheduleEvent(new MDesyncEventQualificationFinished(this));
}

// The delivering half of RaiseEventControlUpdate, called by the queued event. The result of the
// sinks is not looked at here, unlike in FireDirect.
void CCoMHandheldPlateQualificationFacet::FireControlUpdate(LONG control, LONG controlState) {
  Events::FireDispatch(DISPID_Plate_OnControlUpdate,
                       {IntegerArgument(control), IntegerArgument(controlState)});
}

void CCoMHandheldPlateQualificationFacet::FireQualificationFinished() {
  Events::FireDispatch(DISPID_Plate_OnQualificationFinished, {});
}

HRESULT CreatePlateQualificationFacet(DWORD contextId, IUnknown** facet) {
  // Checked first because the output is cleared next; from there on a failure leaves the caller
  // with null.
  if (facet == nullptr) return E_POINTER;
  *facet = nullptr;
  CComObject<CCoMHandheldPlateQualificationFacet>* object = nullptr;
  const HRESULT hr = CComObject<CCoMHandheldPlateQualificationFacet>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  // A new object starts with a reference count of zero, and this pointer takes the first
  // reference. Without it, calls during hooking that add and release a reference could destroy the
  // object.
  CComPtr<IUnknown> made(object->GetUnknown());  // released when hooking fails
  try {
    object->HookDeviceStateChange(contextId);
  } catch (const MException&) {
    // An exception must not cross the COM boundary, so it becomes a plain failure code.
    return E_FAIL;
  }
  *facet = made.Detach();
  return S_OK;
}
