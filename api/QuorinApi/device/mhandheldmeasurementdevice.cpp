/*
 * Runs a localiser and a scanner as one device, with a table of state objects indexed by
 * DeviceState. An operation first checks whether it is allowed, then makes its transition inside
 * Execute, which answers an MException by entering Error and throwing a cascaded error.
 * ChangeState lets the target state do its work, commits m_state and raises StateChange. Driver
 * callbacks queue their work on m_scheduler, except status texts, which go straight to the active
 * facet under m_facetLock. The helpers at the end open, reset and close the connections and begin
 * and end a run.
 */
#include "api/QuorinApi/device/mhandheldmeasurementdevice.h"

#include <cmath>

#include "api/QuorinApi/device/deviceflow.h"
#include "api/QuorinApi/device/mhandheldmeasurementdevicestate.h"
#include "api/QuorinApi/device/mmeasurementdevicescheduler.h"
#include "framework/core/mdatetime.h"
#include "framework/core/merrorformatter.h"

FLOW_CLASS(MHandheldMeasurementDevice);

namespace {

// The largest trigger divisor: a scanner skips at most 65535 pulses between two frames.
constexpr ULONG kMaximumSubSamplingFactor = 65536;

// The variable exists for its initialiser, which registers the messages during static
// initialisation. The rows carry class, method and error text, so the names passed to
// ThrowBadState and FLOW_METHOD have to be spelt exactly as they are here.
const bool g_registered = [] {
  const TCHAR* const kDevice = _T("MHandheldMeasurementDevice");
  return MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
      {kDevice, _T("Initialise"), _T("Blocked"), 1098},
      {kDevice, _T("Disable"), _T("Blocked"), 1099},
      {kDevice, _T("Start"), _T("Blocked"), 1100},
      {kDevice, _T("BlockLocaliser"), _T("BadState"), 1119},
      {kDevice, _T("UnblockLocaliser"), _T("BadState"), 1120},
      {kDevice, _T("Connect"), _T("BadState"), 1121},
      {kDevice, _T("Initialise"), _T("BadState"), 1122},
      {kDevice, _T("Disable"), _T("BadState"), 1123},
      {kDevice, _T("Start"), _T("BadState"), 1124},
      {kDevice, _T("Stop"), _T("BadState"), 1125},
      {kDevice, _T("Resume"), _T("BadState"), 1126},
      {kDevice, _T("BlockScanner"), _T("BadState"), 1127},
      {kDevice, _T("UnblockScanner"), _T("BadState"), 1128},
      {kDevice, _T("GetLocaliserProperties"), _T("BadState"), 1129},
      {kDevice, _T("GetScannerProperties"), _T("BadState"), 1130},
      {kDevice, _T("CreateLocaliserCalibrationHandle"), _T("BadState"), 1131},
      {kDevice, _T("CreateScannerCalibrationHandle"), _T("BadState"), 1132},
      {kDevice, _T("EnumerateScannerDynamicSettingsPresets"), _T("BadState"), 1133},
      {kDevice, _T("ActivateScannerDynamicSettings"), _T("BadState"), 1134},
  });
}();

// Busy is left out because the device enters it from Idle, without a run; Interrupted is entered
// from Ready and counts.
bool IsRunState(DeviceState state) {
  return state == DeviceStateReady || state == DeviceStateInterrupted ||
         state == DeviceStateMeasuring;
}

}  // namespace

MHandheldMeasurementDevice::MHandheldMeasurementDevice(
    IQuorinApiContext* context, MMeasurementDeviceScheduler* scheduler,
    ILocaliserButtonEventHandler* fallbackButtonHandler,
    ISpontaneousErrorHandler* spontaneousErrorHandler)
    : m_context(context), m_scheduler(scheduler), m_fallbackButtonHandler(fallbackButtonHandler),
      m_spontaneousErrorHandler(spontaneousErrorHandler) {
  FLOW_METHOD(MHandheldMeasurementDevice, "MHandheldMeasurementDevice");
  MDiagnosticsRegistry* registry = MDiagnosticsRegistry::GetInstance();
  for (int state = 0; state < kDeviceStateCount; ++state) {
    // The array index is the DeviceState value itself, which lets ChangeState and GetStateName
    // look states up without a search.
    m_states[state] = MHandheldMeasurementDeviceState::Create(*this, static_cast<DeviceState>(state));
    if (registry) {
      registry->RegisterStateName(kFlowClass_MHandheldMeasurementDevice, state,
                                  m_states[state]->GetName());
    }
  }
  // Run identifiers start from a time value instead of a constant; BeginMeasurementRun replaces a
  // 0.
  m_nextMeasurementId = MTime(true).second;
  FLOW_CONSTRUCTED();
}

MHandheldMeasurementDevice::~MHandheldMeasurementDevice() {
  FLOW_METHOD(MHandheldMeasurementDevice, "~MHandheldMeasurementDevice");
  FLOW_DESTROYING();
  // The states were created with a reference to this device and go first. The connections were
  // given it as their event handler, so they are destroyed here, while the members that their
  // callbacks use still exist.
  for (auto& state : m_states) state.reset();
  m_triggerProperties.reset();
  m_scannerConnection.reset();
  m_localiserConnection.reset();
  m_triggerDataConnection.Release();
}

const TCHAR* MHandheldMeasurementDevice::GetStateName() const {
  return m_states[m_state.load()]->GetName();
}

void MHandheldMeasurementDevice::ThrowBadState(const TCHAR* method) const {
  FLOW_METHOD(MHandheldMeasurementDevice, "ThrowBadState");
  static const TCHAR kBadState[] = _T("BadState");
  FlowLogError(RootError, kBadState, __LINE__, flowScope_);
  // Built by hand because RaiseError would name the enclosing scope, ThrowBadState, where the
  // error has to name the refused method.
  MError error(kFlowClass_MHandheldMeasurementDevice, method, kBadState);
  error.AddParameter(_T("currentState"), MString(GetStateName()));
  ThrowException(MException(error));
}

// Runs step as a transition that either succeeds or leaves the device in Error. Checks that merely
// refuse a call therefore belong before Execute: an MException thrown inside it costs the caller
// the current state. Other exception types pass through uncaught.
template <class Step>
void MHandheldMeasurementDevice::Execute(const TCHAR* method, Step step) {
  FLOW_METHOD(MHandheldMeasurementDevice, "Execute");
  try {
    step();
  } catch (const MException& error) {
    // Comes before the throw, so StateChange handlers have heard of Error by the time the caller
    // catches the exception.
    EnterErrorState();
    static const TCHAR kExecute[] = _T("Execute");
    FlowLogError(CascadeError, kExecute, __LINE__, flowScope_);
    ThrowCascadedError(error, kFlowClass_MHandheldMeasurementDevice, method, kExecute);
  }
}

void MHandheldMeasurementDevice::ChangeState(DeviceState state) {
  FLOW_METHOD(MHandheldMeasurementDevice, "ChangeState");
  const DeviceState current = m_state.load();
  FLOW_TIMING_POINT(current, state);
  // Enter gets the state being left and runs before m_state is written. If it throws, the old
  // state stays in force and no event is raised: a Connect whose Enter fails goes from
  // Disconnected to Error and never shows Idle.
  m_states[state]->Enter(*m_states[current]);
  m_state = state;
  LogFlowEvent(::StateChange, state, 0, flowScope_.GetClassName(), flowScope_.GetMethodName(), this);
  // Raised after the commit, so a handler already finds the new state. RaiseStateChange drops a
  // handler's MException, which therefore cannot undo the transition.
  StateChange(state);
}

void MHandheldMeasurementDevice::EnterErrorState() {
  FLOW_METHOD(MHandheldMeasurementDevice, "EnterErrorState");
  // Dropped before the event is raised, so a handler of Error gets null from
  // GetHandheldTriggerProperties. Others who hold the shared pointer keep their object, and the
  // next Initialise makes a new one.
  m_triggerProperties.reset();
  ChangeState(DeviceStateError);
}

bool MHandheldMeasurementDevice::IsActiveFacet(IHandheldFacet* facet) {
  MMutexLock lock(m_facetLock);
  // The null test matters: without it, a null facet would equal an empty m_activeFacet and count
  // as the owner.
  return IsRunState(m_state.load()) && facet && facet == m_activeFacet;
}

void MHandheldMeasurementDevice::ForgetFacet(IHandheldFacet* facet) {
  FLOW_METHOD(MHandheldMeasurementDevice, "ForgetFacet");
  // OnLocaliserStatusMessage holds this lock while it calls the facet, so a status text being
  // delivered is finished before the facet is forgotten.
  MMutexLock lock(m_facetLock);
  if (facet == m_activeFacet) m_activeFacet = nullptr;
}

void MHandheldMeasurementDevice::Connect(const GUID& localiserClsid, const GUID& scannerDriverId,
                                         const MString& localiserConnectionSettings,
                                         const MString& scannerConnectionSettings) {
  FLOW_METHOD(MHandheldMeasurementDevice, "Connect");
  if (m_state != DeviceStateDisconnected) ThrowBadState(_T("Connect"));
  // Stored before the transition because OpenDriverConnections takes no arguments and reads the
  // identifiers and settings from these members.
  m_localiserClsid = localiserClsid;
  m_scannerDriverId = scannerDriverId;
  m_localiserConnectionSettings = localiserConnectionSettings;
  m_scannerConnectionSettings = scannerConnectionSettings;
  Execute(_T("Connect"), [&] { ChangeState(DeviceStateIdle); });
}

void MHandheldMeasurementDevice::Disconnect() {
  FLOW_METHOD(MHandheldMeasurementDevice, "Disconnect");
  // Every other state, Measuring and Error included, may be left this way; a repeated call does
  // nothing.
  if (m_state == DeviceStateDisconnected) return;
  Execute(_T("Disconnect"), [&] { ChangeState(DeviceStateDisconnected); });
}

CComPtr<ILocaliserDriverData> MHandheldMeasurementDevice::GetLocaliserTrackingDataConnection() {
  FLOW_METHOD(MHandheldMeasurementDevice, "GetLocaliserTrackingDataConnection");
  if (!m_localiserConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  return m_localiserConnection->GetDataConnection();
}

CComPtr<ILocaliserCycleConsumer> MHandheldMeasurementDevice::GetLocaliserTriggerDataConnection() {
  FLOW_METHOD(MHandheldMeasurementDevice, "GetLocaliserTriggerDataConnection");
  return m_triggerDataConnection;
}

void MHandheldMeasurementDevice::Initialise(const MString& localiserReadySettings,
                                            const MString& localiserMeasurementSettings,
                                            const MString& scannerMeasurementSettings,
                                            ILocaliserCycleConsumer* triggerDataConnection,
                                            IHandheldFacet* facet) {
  FLOW_METHOD(MHandheldMeasurementDevice, "Initialise");
  // Busy means an idle device whose scanner or localiser is blocked, so it is reported apart from
  // a state that is simply wrong. Both refusals come before any member is changed.
  if (m_state == DeviceStateBusy) RaiseError(flowScope_, __LINE__, _T("Blocked"));
  if (m_state != DeviceStateIdle) ThrowBadState(_T("Initialise"));
  // An object left from an earlier run is used again; only the first run and the first one after
  // an error create one.
  if (!m_triggerProperties) m_triggerProperties = std::make_shared<MHandheldTriggerProperties>();
  Execute(_T("Initialise"), [&] {
    m_localiserReadySettings = localiserReadySettings;
    m_localiserMeasurementSettings = localiserMeasurementSettings;
    m_scannerMeasurementSettings = scannerMeasurementSettings;
    // Set before the transition, so that IsActiveFacet already holds for this facet when the
    // handlers hear of Ready.
    SetActiveFacet(facet);
    m_triggerDataConnection = triggerDataConnection;
    ChangeState(DeviceStateReady);
    // Still inside Execute: if Activate throws an MException, the device goes to Error although
    // Ready has already been announced.
    if (facet) facet->Activate(m_measurementId);
  });
}

void MHandheldMeasurementDevice::Disable() {
  FLOW_METHOD(MHandheldMeasurementDevice, "Disable");
  switch (m_state.load()) {
    case DeviceStateIdle:
      return;
    case DeviceStateBusy:
    case DeviceStateInterrupted:
      // RaiseError does not return, so control cannot fall through into the Ready case.
      RaiseError(flowScope_, __LINE__, _T("Blocked"));
    case DeviceStateReady:
    case DeviceStateMeasuring:
      Execute(_T("Disable"), [&] { ChangeState(DeviceStateIdle); });
      return;
    default:
      ThrowBadState(_T("Disable"));
  }
}

void MHandheldMeasurementDevice::Start(LONG measurementId) {
  FLOW_METHOD(MHandheldMeasurementDevice, "Start");
  if (m_state == DeviceStateInterrupted) RaiseError(flowScope_, __LINE__, _T("Blocked"));
  if (m_state != DeviceStateReady) ThrowBadState(_T("Start"));
  // Refuses a caller that still holds the identifier of an ended run. EndMeasurementRun sets the
  // current one to 0, a value BeginMeasurementRun does not hand out.
  if (measurementId != m_measurementId) {
    RaiseError(flowScope_, __LINE__, _T("InvalidMeasurementID"));
  }
  Execute(_T("Start"), [&] { ChangeState(DeviceStateMeasuring); });
}

void MHandheldMeasurementDevice::Stop(LONG measurementId) {
  FLOW_METHOD(MHandheldMeasurementDevice, "Stop");
  // Read once, so that the check and the later decision use the same value.
  const DeviceState state = m_state.load();
  if (state != DeviceStateReady && state != DeviceStateMeasuring) ThrowBadState(_T("Stop"));
  if (measurementId != m_measurementId) {
    RaiseError(flowScope_, __LINE__, _T("InvalidMeasurementID"));
  }
  // In Ready a Stop with the right identifier has nothing to do and returns without an event.
  if (state == DeviceStateMeasuring) {
    Execute(_T("Stop"), [&] { ChangeState(DeviceStateReady); });
  }
}

void MHandheldMeasurementDevice::Resume() {
  FLOW_METHOD(MHandheldMeasurementDevice, "Resume");
  if (m_state == DeviceStateIdle) return;
  if (m_state != DeviceStateError) ThrowBadState(_T("Resume"));
  Execute(_T("Resume"), [&] {
    ChangeState(DeviceStateIdle);
    // The recovery found the localiser driver neither busy nor interrupted; a scanner that a
    // caller still holds keeps the device Busy until UnblockScanner.
    m_localiserBlocked = false;
    // Handlers then hear of two changes, Idle and after it Busy.
    if (m_scannerBlocked) ChangeState(DeviceStateBusy);
  });
}

CComPtr<IUnknown> MHandheldMeasurementDevice::BlockScanner() {
  FLOW_METHOD(MHandheldMeasurementDevice, "BlockScanner");
  // The block is a flag and not a count, so a second holder is refused; with two holders, the
  // first UnblockScanner would release the scanner for both.
  if (m_scannerBlocked) RaiseError(flowScope_, __LINE__, _T("AlreadyBlocked"));
  const DeviceState state = m_state.load();
  if (state == DeviceStateDisconnected || state == DeviceStateMeasuring) {
    ThrowBadState(_T("BlockScanner"));
  }
  if (!m_scannerConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  m_scannerBlocked = true;
  Execute(_T("BlockScanner"), [&] {
    // From Busy, Interrupted or Error neither test matches and only the flag is recorded, as those
    // states already keep Initialise and Start from going ahead.
    if (state == DeviceStateIdle) ChangeState(DeviceStateBusy);
    if (state == DeviceStateReady) ChangeState(DeviceStateInterrupted);
  });
  return m_scannerConnection->GetRawControlInterface();
}

void MHandheldMeasurementDevice::UnblockScanner() {
  FLOW_METHOD(MHandheldMeasurementDevice, "UnblockScanner");
  if (!m_scannerBlocked) return;
  const DeviceState state = m_state.load();
  if (state != DeviceStateBusy && state != DeviceStateInterrupted && state != DeviceStateError) {
    ThrowBadState(_T("UnblockScanner"));
  }
  m_scannerBlocked = false;
  // The device leaves Busy or Interrupted only when both flags are clear. Say the scanner is
  // blocked in Idle, giving Busy, and then the localiser too: UnblockScanner clears its flag and
  // returns here, still Busy, and the later UnblockLocaliser goes to Idle.
  if (m_localiserBlocked) return;
  // In Error neither test matches: the flag is cleared, and leaving Error is left to Resume.
  Execute(_T("UnblockScanner"), [&] {
    if (state == DeviceStateBusy) ChangeState(DeviceStateIdle);
    if (state == DeviceStateInterrupted) ChangeState(DeviceStateReady);
  });
}

void MHandheldMeasurementDevice::BlockLocaliser() {
  FLOW_METHOD(MHandheldMeasurementDevice, "BlockLocaliser");
  // Unlike BlockScanner, a repeated block is ignored, because a driver that goes from Busy to
  // Interrupted reports a blocking state twice.
  if (m_localiserBlocked) return;
  const DeviceState state = m_state.load();
  if (state == DeviceStateDisconnected || state == DeviceStateMeasuring) {
    ThrowBadState(_T("BlockLocaliser"));
  }
  if (!m_localiserConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  m_localiserBlocked = true;
  Execute(_T("BlockLocaliser"), [&] {
    if (state == DeviceStateIdle) ChangeState(DeviceStateBusy);
    if (state == DeviceStateReady) ChangeState(DeviceStateInterrupted);
  });
}

void MHandheldMeasurementDevice::BlockLocaliser(bool blocked) {
  FLOW_METHOD(MHandheldMeasurementDevice, "BlockLocaliser");
  if (blocked) {
    BlockLocaliser();
  } else {
    UnblockLocaliser();
  }
}

void MHandheldMeasurementDevice::UnblockLocaliser() {
  FLOW_METHOD(MHandheldMeasurementDevice, "UnblockLocaliser");
  if (!m_localiserBlocked) return;
  const DeviceState state = m_state.load();
  if (state != DeviceStateBusy && state != DeviceStateInterrupted && state != DeviceStateError) {
    ThrowBadState(_T("UnblockLocaliser"));
  }
  m_localiserBlocked = false;
  // The mirror of UnblockScanner: while a caller holds the scanner, that call makes the transition
  // back.
  if (m_scannerBlocked) return;
  Execute(_T("UnblockLocaliser"), [&] {
    if (state == DeviceStateBusy) ChangeState(DeviceStateIdle);
    if (state == DeviceStateInterrupted) ChangeState(DeviceStateReady);
  });
}

MString MHandheldMeasurementDevice::GetLocaliserProperties() {
  FLOW_METHOD(MHandheldMeasurementDevice, "GetLocaliserProperties");
  if (m_state == DeviceStateDisconnected) ThrowBadState(_T("GetLocaliserProperties"));
  // The state test does not cover this, since CloseDriverConnections drops the connections without
  // touching m_state.
  if (!m_localiserConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  return m_localiserConnection->GetProperties();
}

MString MHandheldMeasurementDevice::GetScannerProperties() {
  FLOW_METHOD(MHandheldMeasurementDevice, "GetScannerProperties");
  if (m_state == DeviceStateDisconnected) ThrowBadState(_T("GetScannerProperties"));
  if (!m_scannerConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  return m_scannerConnection->GetProperties();
}

std::shared_ptr<MHandheldTriggerProperties> MHandheldMeasurementDevice::GetHandheldTriggerProperties() {
  return m_triggerProperties;
}

CComPtr<IUnknown> MHandheldMeasurementDevice::CreateLocaliserCalibrationHandle() {
  FLOW_METHOD(MHandheldMeasurementDevice, "CreateLocaliserCalibrationHandle");
  if (m_state == DeviceStateDisconnected) ThrowBadState(_T("CreateLocaliserCalibrationHandle"));
  if (!m_localiserConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  return m_localiserConnection->CreateCalibrationHandle();
}

CComPtr<IUnknown> MHandheldMeasurementDevice::CreateScannerCalibrationHandle() {
  FLOW_METHOD(MHandheldMeasurementDevice, "CreateScannerCalibrationHandle");
  if (m_state == DeviceStateDisconnected) ThrowBadState(_T("CreateScannerCalibrationHandle"));
  if (!m_scannerConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  RaiseError(flowScope_, __LINE__, _T("NotImplemented"));
}

std::vector<MString> MHandheldMeasurementDevice::EnumerateScannerDynamicSettingsPresets() {
  FLOW_METHOD(MHandheldMeasurementDevice, "EnumerateScannerDynamicSettingsPresets");
  if (m_state == DeviceStateDisconnected) {
    ThrowBadState(_T("EnumerateScannerDynamicSettingsPresets"));
  }
  if (!m_scannerConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  return m_scannerConnection->EnumerateDynamicSettingsPresets();
}

void MHandheldMeasurementDevice::ActivateScannerDynamicSettings(const MString& presetName) {
  FLOW_METHOD(MHandheldMeasurementDevice, "ActivateScannerDynamicSettings");
  if (m_state == DeviceStateDisconnected) ThrowBadState(_T("ActivateScannerDynamicSettings"));
  if (!m_scannerConnection) RaiseError(flowScope_, __LINE__, _T("NoConnection"));
  // The preset is a copy of its own, freed on return. Neither call runs inside Execute, so an
  // MException from one reaches the caller and leaves the device state as it was.
  const std::unique_ptr<IScannerDynamicSettings> preset =
      m_scannerConnection->GetDynamicSettingsPreset(presetName);
  m_scannerConnection->ActivateDynamicSettings(*preset);
}

void MHandheldMeasurementDevice::StateChange(DeviceState state) { RaiseStateChange(state); }

void MHandheldMeasurementDevice::HandleSpontaneousError(const MException& error) {
  FLOW_METHOD(MHandheldMeasurementDevice, "HandleSpontaneousError");
  // An error that reaches a disconnected device (queued before its Disconnect) is reported
  // without moving it: Error would ask for a recovery without connection settings.
  const DeviceState state = m_state.load();
  if (state != DeviceStateError && state != DeviceStateDisconnected) EnterErrorState();
  // Reported after the change, so the receiver finds the device already in Error. A further error
  // in Error does not enter the state again but is still passed on.
  RunDropped(flowScope_, __LINE__, [&] { m_spontaneousErrorHandler->OnSpontaneousError(error); });
}

bool MHandheldMeasurementDevice::HandleLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  FLOW_METHOD(MHandheldMeasurementDevice, "HandleLocaliserButtonEvent");
  if (m_activeFacet && m_activeFacet->OnLocaliserButtonEvent(button, event)) return true;
  return m_fallbackButtonHandler->OnLocaliserButtonEvent(button, event);
}

bool MHandheldMeasurementDevice::OnLocaliserButtonEvent(BYTE button, ButtonEvent event) {
  FLOW_METHOD(MHandheldMeasurementDevice, "OnLocaliserButtonEvent");
  m_scheduler->ScheduleLocaliserButtonEvent(button, event);
  // Claims the event before a facet or the root object has seen it; the driver's thread does not
  // wait for their answer.
  return true;
}

void MHandheldMeasurementDevice::OnSpontaneousLocaliserError(const MException& error) {
  FLOW_METHOD(MHandheldMeasurementDevice, "OnSpontaneousLocaliserError");
  // Only queued, because handling the error changes the state, and done here that would run inside
  // the driver's own callback.
  m_scheduler->ScheduleSpontaneousError(error);
}

void MHandheldMeasurementDevice::OnLocaliserStatusMessage(const MString& text) {
  FLOW_METHOD(MHandheldMeasurementDevice, "OnLocaliserStatusMessage");
  // Held during the call so that ForgetFacet cannot complete in the middle of it. OnStatusMessage
  // must therefore not wait for a thread that needs this lock.
  MMutexLock lock(m_facetLock);
  if (m_activeFacet) m_activeFacet->OnStatusMessage(text);
}

void MHandheldMeasurementDevice::OnBlockingLocaliserStateChange(LocaliserState newState) {
  FLOW_METHOD(MHandheldMeasurementDevice, "OnBlockingLocaliserStateChange");
  // Busy and Interrupted both ask for a block; any other driver state asks for its release.
  m_scheduler->ScheduleBlockLocaliser(newState == LocaliserState_Busy ||
                                      newState == LocaliserState_Interrupted);
}

void MHandheldMeasurementDevice::OnSpontaneousScannerError(const MException& error) {
  FLOW_METHOD(MHandheldMeasurementDevice, "OnSpontaneousScannerError");
  m_scheduler->ScheduleSpontaneousError(error);
}

void MHandheldMeasurementDevice::OnSpontaneousMeasurementFacetError(const MException& error) {
  FLOW_METHOD(MHandheldMeasurementDevice, "OnSpontaneousMeasurementFacetError");
  m_scheduler->ScheduleSpontaneousError(error);
}

// Picks a divisor that brings the scanner's rate below the trigger limit. At 100 and a limit of 30
// the quotient is 3.33, so the result is 4 and the rate 25. An exact multiple also moves up one:
// 60 and 30 give 3, a rate of 20.
ULONG MHandheldMeasurementDevice::CalculateSubSamplingFactor(double scannerFrequency,
                                                             double maximumTriggerFrequency) {
  // Written as a negation so that a NaN on either side gives 1 as well; equal rates need no
  // division either.
  if (!(scannerFrequency > maximumTriggerFrequency)) return 1;
  const double quotient = scannerFrequency / maximumTriggerFrequency;
  // Catches a negative limit: 100 and -5 give -20, and the result is 1.
  if (!(quotient >= 1.0)) return 1;
  // Tested before the cast, since converting a double that does not fit a ULONG is undefined. A
  // limit of 0 gives an infinite quotient and ends here with 65536.
  if (!(quotient < kMaximumSubSamplingFactor - 1)) return kMaximumSubSamplingFactor;
  return static_cast<ULONG>(std::floor(quotient)) + 1;
}

void MHandheldMeasurementDevice::OpenDriverConnections() {
  FLOW_METHOD(MHandheldMeasurementDevice, "OpenDriverConnections");
  // Both documents are checked before either connection is touched, so a missing one leaves the
  // connections as they were.
  if (m_localiserConnectionSettings.IsEmpty()) {
    RaiseError(flowScope_, __LINE__, _T("NoLocaliserConnectionSettings"));
  }
  if (m_scannerConnectionSettings.IsEmpty()) {
    RaiseError(flowScope_, __LINE__, _T("NoScannerConnectionSettings"));
  }
  // An existing connection is used again only if its driver is still connected and is of the class
  // now asked for.
  if (!m_localiserConnection || !m_localiserConnection->IsDriverConnected() ||
      !(m_localiserConnection->GetDriverClsid() == m_localiserClsid)) {
    auto connection = std::make_unique<MLocaliserControlConnection>(
        m_localiserClsid, m_context->GetLocaleName(), this, m_context);
    // The old connection is destroyed here, after the new one has been built; if the constructor
    // throws, the old one stays in place.
    m_localiserConnection = std::move(connection);
  }
  if (!m_scannerConnection || !m_scannerConnection->IsDriverConnectionOk() ||
      !(m_scannerConnection->GetScannerDriverId() == m_scannerDriverId)) {
    auto connection = std::make_unique<MScannerControlConnection>(m_scannerDriverId, this);
    m_scannerConnection = std::move(connection);
  }
}

void MHandheldMeasurementDevice::ResetDriverConnections() {
  FLOW_METHOD(MHandheldMeasurementDevice, "ResetDriverConnections");
  if (m_localiserConnection) {
    bool keep = m_localiserConnection->IsDriverConnected();
    if (keep) {
      try {
        m_localiserConnection->Disconnect();
      } catch (const MException&) {
        DismissError(flowScope_, __LINE__);
        // A driver that fails to disconnect is not used again; its error is traced, and the reset
        // goes on with the scanner.
        keep = false;
      }
    }
    if (!keep) m_localiserConnection.reset();
  }
  m_localiserBlocked = false;
  if (m_scannerConnection) {
    // Disconnect never fails: a working connection is kept, disconnected, for reuse.
    if (m_scannerConnection->IsDriverConnectionOk()) {
      m_scannerConnection->Disconnect();
    } else {
      m_scannerConnection.reset();
    }
  }
  m_scannerBlocked = false;
  // With both documents empty, OpenDriverConnections refuses to work until Connect has stored new
  // ones.
  m_localiserConnectionSettings.Empty();
  m_scannerConnectionSettings.Empty();
}

// Destroys both connections whatever their condition, where ResetDriverConnections keeps working
// ones, so the next opening has to build new ones.
void MHandheldMeasurementDevice::CloseDriverConnections() {
  FLOW_METHOD(MHandheldMeasurementDevice, "CloseDriverConnections");
  m_localiserConnection.reset();
  m_localiserBlocked = false;
  m_localiserConnectionSettings.Empty();
  m_scannerConnection.reset();
  m_scannerBlocked = false;
  m_scannerConnectionSettings.Empty();
}

void MHandheldMeasurementDevice::BeginMeasurementRun() {
  FLOW_METHOD(MHandheldMeasurementDevice, "BeginMeasurementRun");
  // Cleared first, so a run refused for missing settings leaves no valid identifier behind.
  m_measurementId = 0;
  if (m_localiserReadySettings.IsEmpty()) RaiseError(flowScope_, __LINE__, _T("NoReadySettings"));
  if (m_localiserMeasurementSettings.IsEmpty()) {
    RaiseError(flowScope_, __LINE__, _T("NoMeasurementSettings"));
  }
  // 0 is kept for "no run" and skipped: a stored 0 gives 1, and the next is 2. After 2147483647
  // comes -2147483648, so negative identifiers are valid; counting in ULONG avoids the undefined
  // signed overflow.
  const LONG id = m_nextMeasurementId == 0 ? 1 : m_nextMeasurementId;
  m_measurementId = id;
  // Identifiers count up and wrap as signed 32-bit numbers do.
  m_nextMeasurementId = static_cast<LONG>(static_cast<ULONG>(id) + 1u);
}

void MHandheldMeasurementDevice::EndMeasurementRun() {
  FLOW_METHOD(MHandheldMeasurementDevice, "EndMeasurementRun");
  // The identifier, settings and consumer go before the facet is called, so they are cleared even
  // when Revoke throws.
  m_measurementId = 0;
  m_localiserReadySettings.Empty();
  m_localiserMeasurementSettings.Empty();
  m_scannerMeasurementSettings.Empty();
  m_triggerDataConnection.Release();
  IHandheldFacet* facet = m_activeFacet;
  if (!facet) return;
  try {
    // Called without m_facetLock, and the facet stays active until it returns, so status texts can
    // still reach it meanwhile.
    facet->Revoke();
  } catch (const MException& error) {
    // The failing path forgets the facet too, so a later end of run does not revoke it a second
    // time.
    SetActiveFacet(nullptr);
    RaiseError(flowScope_, __LINE__, _T("Revoke"), error);
  }
  SetActiveFacet(nullptr);
}

void MHandheldMeasurementDevice::SetActiveFacet(IHandheldFacet* facet) {
  MMutexLock lock(m_facetLock);
  m_activeFacet = facet;
}
