/*
 * Implements the control side of a COM driver for Arvo arms: registration, connection, starting
 * and stopping measurements, recovery, the property text and failure reporting. Most public
 * operations check state and arguments, take the object lock and run their work inside Guarded;
 * the internal steps are called with that lock held and report trouble by throwing. Operations
 * post a state, and the forwarder's thread passes it to ChangeState, which stores it and fires the
 * event. Connect comes before Initialise, which opens the consumer's cycle stream; Disable closes
 * it, and Resume rebuilds the connection from the settings that Connect stored.
 */
#include "localisers/QuorinArvoServer/ccomarvodriver.h"

#include "framework/core/tracing.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinArvoServer/arvoerrors.h"
#include "localisers/ArvoSettings/arvoproperties.h"
#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "localisers/QuorinArvoServer/arvowindows.h"
#include "localisers/QuorinArvoServer/ccomarvocalibcontrol.h"
#include "localisers/QuorinArvoServer/ctextlogger.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"
#include "platform/time/clock.h"

namespace {

// The server's AppID, which its class key names.
constexpr GUID kAppId = {0x9A3C5D21, 0x7E4B, 0x4F2A, {0xB1, 0xC8, 0x3D, 0x6E, 0x2F, 0x0A, 0x8B, 0x47}};

// Both ProgIDs lead to the same class. With the "free" threading model COM may call the object on
// several threads at once, so the control operations rely on the object lock to keep them apart.
const platform::ClassRegistration kRegistration{&CLSID_CCoMArvoDriver,
                                                kArvoDriverProgId,
                                                kArvoDriverIndependentProgId,
                                                u"Arvo Localiser",
                                                u"free",
                                                &kAppId,
                                                &LIBID_QuorinArvoServer,
                                                true};

// The arm library writes its lines into the default text log and turns on the log's
// debugger-output copy when it connects.
void ConnectArmLibraryLog() {
  arvo::cArvo_Log& log = arvo::cArvo_Log::Instance();
  // The lambdas capture nothing and look up the logger on each call, so they don't depend on the
  // lifetime of the driver object that installed them.
  log.SetSink([](const TCHAR* line) { cTextLogger::GetInstance().WriteLine(0, line); });
  log.SetDebuggerOutputSwitch([] { cTextLogger::GetInstance().SetDebuggerOutput(0, true); });
}

// The executable's AppID: its name, and the executable's key naming it.
platform::RegistryScript AppIdScript() {
  const std::u16string id = platform::GuidToString<char16_t>(kAppId);
  platform::ScriptKey idKey{id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinArvoServer", 0}}, {}};
  platform::ScriptKey exeKey{u"QuorinArvoServer.EXE", platform::ScriptKeyMode::Normal,
                             {{u"AppID", REG_SZ, id, 0}}, {}};
  // Other COM servers keep their entries under this key too, hence NoRemove: unregistering deletes
  // the two keys beneath it and leaves the parent in place.
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, exeKey}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds}};
}

}  // namespace

// Posted states reach the driver here, so m_state lags behind m_postedState until this call has
// run.
void MArvoAsyncChangeStateForwarder::DeliverState(LocaliserState state) {
  GetOwner()->ChangeState(state);
}

// The forwarder is only constructed here; its thread starts in FinalConstruct, when the critical
// sections exist. The stop event is manual reset and starts unset, so once set it releases all the
// arm threads that wait on it.
CCoMArvoDriver::CCoMArvoDriver(IThreadClock* lifetickClock)
    : m_stateForwarder(this, 1000, lifetickClock),
      m_armStopping(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
  FLOW_METHOD(CCoMArvoDriver, "CCoMArvoDriver");
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
  InitializeCriticalSectionAndSpinCount(&m_cycleLock, 1024);
  InitializeCriticalSectionAndSpinCount(&m_positionLock, 1024);
  RegisterArvoErrors();
  localiser_driver_detail::RegisterStateNames(kFlowClass_CCoMArvoDriver);
  FLOW_CONSTRUCTED();
}

CCoMArvoDriver::~CCoMArvoDriver() {
  FLOW_METHOD(CCoMArvoDriver, "~CCoMArvoDriver");
  {
    // The inner scope leaves m_lock before it is deleted below. An exception must not escape a
    // destructor, so a failed disconnection is only logged.
    cScopedLock lock(m_lock);
    try {
      InternalDisconnect();
    } catch (const MException& error) {
      localiser_driver_detail::LogFailure(error);
    }
  }
  localiser_driver_detail::DumpFlowOnExit(kModuleName);
  CloseHandle(m_armStopping);
  DeleteCriticalSection(&m_positionLock);
  DeleteCriticalSection(&m_cycleLock);
  DeleteCriticalSection(&m_lock);
}

// The AppID script is applied even if the class registration failed, so one failure doesn't hold
// up the other half. If both fail, the caller gets the class registration's code.
HRESULT CCoMArvoDriver::UpdateRegistry(BOOL bRegister) {
  HRESULT hr = platform::UpdateClassRegistration(platform::ThisModule(), kRegistration, bRegister);
  // The flag selects the 64-bit view of the registry, even for a 32-bit process.
  const HRESULT app = platform::ApplyRegistryScript(AppIdScript(), {}, bRegister, KEY_WOW64_64KEY);
  return FAILED(hr) ? hr : app;
}

HRESULT CCoMArvoDriver::FinalConstruct() {
  FLOW_METHOD(CCoMArvoDriver, "FinalConstruct");
  m_probeManagerOwner = nullptr;
  AttachLink();
  try {
    if (!GetModuleFilePath(MLocalisationHelper::GetCurrentModule(), m_modulePath)) {
      ThrowError(D, _T("FinalConstruct"), _T("GetModuleFileName"));
    }
    m_armHandler.SetParameterFolder(cArvoStaticSettings::GetDefaultSettingsFolder());
    // The notification thread starts last, so no state can be delivered to a half-built object.
    if (!m_stateForwarder.Start(INFINITE)) {
      ThrowError(D, _T("FinalConstruct"), _T("StartStateChangeForwarder"));
    }
  } catch (const MException& error) {
    GetFinalErrorHandler().OnSpontaneousError(error);
    DetachLink();
    return E_FAIL;
  }
  return S_OK;
}

void CCoMArvoDriver::FinalRelease() {
  FLOW_METHOD(CCoMArvoDriver, "FinalRelease");
  DetachLink();
  m_stateForwarder.Stop(INFINITE);
}

void CCoMArvoDriver::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  FLOW_METHOD(CCoMArvoDriver, "OnUnhandledException");
  ReportCrash(exception);
}

// Called inside Guarded, so an operation refused because of the Error state takes the path of a
// failed one, whereas the precondition checks just return a code.
void CCoMArvoDriver::ThrowErrorState(const TCHAR* method) {
  ThrowError(D, method, _T("ErrorState"));
}

HRESULT CCoMArvoDriver::SetLocale(BSTR locale) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "SetLocale");
  if (!IsState(LocaliserState_Disconnected)) return LOCALISER_E_PRECONDITION;
  // Declared before the lock and therefore destroyed after it: the caller waits for its state
  // events with m_lock already released. In the opposite order, an event handler that needs the
  // lock on another thread would be blocked. The other waiting operations keep the same order.
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  return Guarded([&] {
    // The first check ran without the lock, and the state may have become Error while this thread
    // waited for it, so it is tested again.
    if (IsState(LocaliserState_Error)) ThrowErrorState(_T("SetLocale"));
    m_texts.LoadSatelliteResources(MString::FromBSTR(locale));
  });
}

// Reads the atomic without m_lock, so a client can ask while a long Connect is running. The answer
// is the delivered state, not one still queued in the forwarder.
HRESULT CCoMArvoDriver::GetState(LocaliserState* state) {
  LOCALISER_LINK_CHECK();
  if (!state) return LOCALISER_E_INVALIDARG;
  *state = m_state.load();
  return S_OK;
}

HRESULT CCoMArvoDriver::Connect(BSTR connectionSettings) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "Connect");
  if (!IsState(LocaliserState_Disconnected)) return LOCALISER_E_PRECONDITION;
  if (SysStringLen(connectionSettings) == 0) return LOCALISER_E_INVALIDARG;
  // Parsed into a local before the lock is taken, so unreadable text is refused without touching
  // the stored settings.
  MArvoConnectionSettings parsed;
  if (!parsed.ReadXML(MString::FromBSTR(connectionSettings), MArvoConnectionSettings::kGroup)) {
    return LOCALISER_E_INVALIDARG;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  return Guarded([&] {
    if (IsState(LocaliserState_Error)) ThrowErrorState(_T("Connect"));
    // Stored before the attempt, because Resume connects with these settings again, even after a
    // Connect that failed.
    m_connectionSettings = parsed;
    InternalConnect(m_connectionSettings);
    Post(LocaliserState_Idle);
  });
}

HRESULT CCoMArvoDriver::Disconnect() {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "Disconnect");
  // Disconnecting twice succeeds. A running measurement has to be ended with Disable first, while
  // Error is accepted so that a failed arm can be let go.
  if (IsState(LocaliserState_Disconnected)) return S_OK;
  if (!IsState(LocaliserState_Idle) && !IsState(LocaliserState_Error)) {
    return LOCALISER_E_PRECONDITION;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  return Guarded([&] {
    InternalDisconnect();
    Post(LocaliserState_Disconnected);
  });
}

HRESULT CCoMArvoDriver::GetProperties(BSTR* descriptionXml) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "GetDriverProperties");
  if (!descriptionXml) return LOCALISER_E_INVALIDARG;
  if (IsState(LocaliserState_Disconnected)) return LOCALISER_E_PRECONDITION;
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  *descriptionXml = nullptr;
  return Guarded([&] {
    if (IsState(LocaliserState_Error)) ThrowErrorState(_T("GetProperties"));
    MString text;
    BuildProperties(text);
    *descriptionXml = text.IsEmpty() ? SysAllocString(u"") : text.AllocSysString();
  });
}

HRESULT CCoMArvoDriver::CreateCalibrationHandle(IUnknown** handle) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "CreateCalibrationHandle");
  if (!handle) return LOCALISER_E_INVALIDARG;
  *handle = nullptr;
  // There is no state wait in this method, since making a handle posts no state.
  cScopedLock lock(m_lock);
  if (IsState(LocaliserState_Disconnected)) return LOCALISER_E_PRECONDITION;
  CComPtr<IUnknown> made;
  const HRESULT hr = Guarded([&] {
    if (IsState(LocaliserState_Error)) ThrowErrorState(_T("CreateCalibrationHandle"));
    CreateCalibrationControl(made, IID_ILocaliserCalibrationHandle);
  });
  // Detach hands the reference to the caller, who must release it. On failure the caller's pointer
  // stays null.
  if (SUCCEEDED(hr)) *handle = made.Detach();
  return hr;
}

HRESULT CCoMArvoDriver::Initialise(BSTR measurementSettings,
                                   ILocaliserTriggerProperties* triggerProperties,
                                   ILocaliserTriggerParameters* triggerParameters) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "Initialise");
  if (!IsState(LocaliserState_Idle) && !IsState(LocaliserState_Running)) {
    return LOCALISER_E_PRECONDITION;
  }
  if (!triggerParameters || !triggerProperties || SysStringLen(measurementSettings) == 0) {
    return LOCALISER_E_INVALIDARG;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  if (IsState(LocaliserState_Error)) {
    return Guarded([&] { ThrowErrorState(_T("Initialise")); });
  }
  // Initialising again while running first ends the old measurement. Passing false keeps Idle from
  // being posted, so the client sees Running followed by Running.
  if (IsState(LocaliserState_Running)) {
    const HRESULT hr = DisableEx(false);
    if (FAILED(hr)) return hr;
  }
  return Guarded([&] {
    InitialiseSteps(MString::FromBSTR(measurementSettings), triggerProperties, triggerParameters);
  });
}

// Settings and trigger parameters are read and checked first, then the consumer's stream is
// opened, and m_consumer is set only once the trigger properties have been accepted. A failure
// before that point installs no new consumer.
void CCoMArvoDriver::InitialiseSteps(const MString& settingsText,
                                     ILocaliserTriggerProperties* properties,
                                     ILocaliserTriggerParameters* parameters) {
  MArvoMeasurementSettings settings;
  if (!settings.ReadXML(settingsText, MArvoMeasurementSettings::kGroup)) {
    ThrowError(D, _T("Initialise"), _T("ReadXml"));
  }
  CComPtr<ILocaliserCycleConsumer> consumer;
  HRESULT hr = parameters->get_LocaliserCycleConsumer(&consumer);
  if (FAILED(hr)) ThrowComError(hr, parameters, D, _T("Initialise"), _T("GetLocaliserCycleConsumer"));
  double frequency = 0.0;
  hr = parameters->get_ExpectedTriggerFrequency(&frequency);
  if (FAILED(hr)) ThrowComError(hr, parameters, D, _T("Initialise"), _T("GetExpectedTriggerFrequency"));

  bool external = false;
  bool button = false;
  if (settings.TriggerSource == MString(_T("external"))) {
    external = true;
  } else if (settings.TriggerSource == MString(_T("button"))) {
    button = true;
  } else if (settings.TriggerSource != MString(_T("none"))) {
    ThrowError(D, _T("Initialise"), _T("UnknownMode"));
  }
  m_externalTriggering = external;
  m_buttonTriggering = button;

  const cArvoTriggering& triggering = m_staticSettings.ArvoTriggering;
  // The limits are inclusive and apply to external triggering alone; for the other sources the
  // expected frequency is ignored.
  if (external && (frequency < triggering.MinTriggerFrequency ||
                   frequency > triggering.MaxTriggerFrequency)) {
    MError error(D, _T("Initialise"), _T("TriggerFrequencyNotSupported"));
    // The cast truncates, so adding 0.5 rounds positive values to the nearest whole number: 99.6
    // becomes 100. With a maximum of 100, a refused 100.4 is therefore also shown as 100.
    auto rounded = [](double value) { return static_cast<LONG>(value + 0.5); };
    error.AddParameter(_T("expectedTriggerFrequency"), rounded(frequency));
    error.AddParameter(_T("minimumTriggerFrequency"), rounded(triggering.MinTriggerFrequency));
    error.AddParameter(_T("maximumTriggerFrequency"), rounded(triggering.MaxTriggerFrequency));
    ThrowException(MException(error));
  }
  if (consumer && FAILED(consumer->SignalStartAdding())) {
    ThrowError(D, _T("Initialise"), _T("SignalStartAdding"));
  }
  try {
    hr = properties->put_MinimumTriggerFrequency(triggering.MinTriggerFrequency);
    if (FAILED(hr)) ThrowComError(hr, properties, D, _T("Initialise"), _T("put_MinimumTriggerFrequency"));
    hr = properties->put_MaximumTriggerFrequency(triggering.MaxTriggerFrequency);
    if (FAILED(hr)) ThrowComError(hr, properties, D, _T("Initialise"), _T("put_MaximumTriggerFrequency"));
    hr = properties->put_MaximumReconstructedPositions(0);
    if (FAILED(hr)) {
      ThrowComError(hr, properties, D, _T("Initialise"), _T("put_MaximumReconstructedPositions"));
    }
  } catch (const MException&) {
    if (consumer) consumer->SignalFinishAdding();  // the stream it was given is closed again
    throw;
  }
  {
    // Cycles are pushed under the same lock, so a pushing thread sees the new consumer and the
    // cleared refusal flag together.
    cScopedLock cycles(m_cycleLock);
    m_consumer = consumer;
    m_cycleRefused = false;
  }
  ConfigureDetector(settings.DetectProbeChanges);
  EnableExternalTriggering(external);
  Post(LocaliserState_Running);
  if (!external && settings.DetectProbeChanges) {
    // Gives the detector up to five looks, 100 ms apart, to identify the probe, about half a
    // second in all. The probe check below runs even if none succeeds. The position lock is
    // released before each Sleep, so other threads can update the detector meanwhile.
    for (int look = 0; look < 5; ++look) {
      USHORT type = 0;
      USHORT serial = 0;
      {
        cScopedLock positions(m_positionLock);
        if (m_detector.Identity(type, serial)) break;
      }
      Sleep(100);
    }
    InternalCheckProbes(settings.AllowInterruption);
  }
}

HRESULT CCoMArvoDriver::Disable() {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "Disable");
  // Idle is accepted too: a repeated Disable finds no consumer to finish, puts the arm in stream
  // mode again and posts Idle once more.
  if (!IsState(LocaliserState_Running) && !IsState(LocaliserState_Idle)) {
    return LOCALISER_E_PRECONDITION;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  if (IsState(LocaliserState_Error)) {
    return Guarded([&] { ThrowErrorState(_T("Disable")); });
  }
  return DisableEx(true);
}

HRESULT CCoMArvoDriver::DisableEx(bool changeState) {
  FLOW_METHOD(CCoMArvoDriver, "DisableEx");
  return Guarded([&] {
    {
      // The cycle lock is held across finishing and releasing, so no cycle can be pushed into a
      // stream that was already finished.
      cScopedLock cycles(m_cycleLock);
      if (m_consumer) {
        if (FAILED(m_consumer->SignalFinishAdding())) {
          ThrowError(D, _T("Disable"), _T("SignalFinishAdding"));
        }
        m_consumer.Release();
      }
    }
    EnableExternalTriggering(false);
    if (changeState) Post(LocaliserState_Idle);
  });
}

HRESULT CCoMArvoDriver::Resume() {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMArvoDriver, "Resume");
  if (!IsState(LocaliserState_Error) && !IsState(LocaliserState_Idle)) {
    return LOCALISER_E_PRECONDITION;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  cScopedLock lock(m_lock);
  return Guarded([&] {
    // The teardown gives back the connection ownership, which InternalConnect then takes again.
    // The driver ends in Idle, so a measurement that was under way needs a new Initialise.
    InternalDisconnect();
    InternalConnect(m_connectionSettings);
    Post(LocaliserState_Idle);
  });
}

void CCoMArvoDriver::InternalConnect(const MArvoConnectionSettings& settings) {
  FLOW_METHOD(CCoMArvoDriver, "InternalConnect");
  try {
    InternalConnectSteps(settings);
  } catch (const MException& error) {
    // The inner error is passed along as the cause, so the report can show both the step that
    // failed and the operation it belonged to.
    ThrowCascadedError(error, D, _T("InternalConnect"), _T("InternalConnect"));
  }
}

void CCoMArvoDriver::InternalConnectSteps(const MArvoConnectionSettings& settings) {
  // The order matters. Ownership comes first, so a driver that can't get it stops before touching
  // the arm. The settings follow because the log level, the probe manager's file name and
  // debounce, and the arm handler depend on them.
  LockConnectionOwnership();
  ReadSettingsFile();
  if (m_staticSettings.LogLevel > 0) {
    const MString logTemplate =
        localiser_driver_detail::LogFolder() + _T("QuorinArvo\\QuorinArvo_log_%s.txt");
    cTextLogger::GetInstance().Open(logTemplate, true, true, true);
  }
  ConnectArmLibraryLog();
  m_probeManager.Initialise(cArvoStaticSettings::GetDefaultSettingsFolder(),
                            m_staticSettings.QuorinZeqXMLFileName, m_staticSettings.DefaultDebounce,
                            m_texts.GetLocaleName());
  // An earlier InternalDisconnect leaves this event set. Without the reset, arm callbacks would
  // drop their work whenever they found the object lock taken.
  ResetEvent(m_armStopping);
  if (!m_armHandler.Initialize(m_staticSettings, this, this)) {
    ThrowError(D, _T("InternalConnect"), _T("InitializeHandler"));
  }
  int result = 0;
  if (!m_armHandler.Cmd_ConnectToArm(settings, &result)) Arvo_LowLevel(result);
  if (!m_armHandler.IsArmTypeSupported()) {
    ThrowError(D, _T("InternalConnect"), _T("ArmTypeNotSupported"));
  }
  {
    cScopedLock positions(m_positionLock);
    // What the detector learned during an earlier connection must not count for the arm now
    // connected.
    m_detector.Reset();
  }
  EnsureHomed();
  BSTR error = nullptr;
  m_probeManager.LoadDatabase(&error);  // a failed load keeps the database as it was
  SysFreeString(error);
  ConfigureDetector(false);
  EnableExternalTriggering(false);
}

void CCoMArvoDriver::LockConnectionOwnership() {
  FLOW_METHOD(CCoMArvoDriver, "LockConnectionOwnership");
  if (!m_connectionOwnership.Lock()) FLOW_THROW_ERROR("ResourceBusy");
}

void CCoMArvoDriver::ReadSettingsFile() {
  FLOW_METHOD(CCoMArvoDriver, "ReadSettingsFile");
  try {
    m_staticSettings.ReadOrGenerateFileWithDefaultsIfNotExist(
        cArvoStaticSettings::GetDefaultFilePath(), nullptr);
  } catch (const MException& error) {
    FLOW_THROW_CASCADED_ERROR(error, "Failed");
  }
}

// Returns at once if the arm reports itself homed. Otherwise the redatum window runs, if there is
// one, and the arm's second answer decides. A window result other than 1 throws at once when it
// brings an arm error; with armError 0 the second query still runs, and joints that are still not
// homed end in the Redatum error.
void CCoMArvoDriver::EnsureHomed() {
  DWORD mask = 0;
  bool homed = false;
  int result = 0;
  if (!m_armHandler.Cmd_GetJointRedatumState(&mask, &homed, &result)) Arvo_LowLevel(result);
  if (homed) return;
  if (IArvoWindows* windows = GetArvoWindows()) {
    int armError = 0;
    if (windows->RunRedatum(&m_armHandler, 500, &armError) != 1 && armError != 0) {
      Arvo_LowLevel(armError);
    }
  }
  if (!m_armHandler.Cmd_GetJointRedatumState(&mask, &homed, &result)) Arvo_LowLevel(result);
  if (!homed) ThrowError(D, _T("InternalConnect"), _T("Redatum"));
}

void CCoMArvoDriver::InternalDisconnect() {
  FLOW_METHOD(CCoMArvoDriver, "InternalDisconnect");
  try {
    if (m_unwindThread.IsOpen()) m_unwindThread.Close();
    {
      cScopedLock cycles(m_cycleLock);
      if (m_consumer) {
        // The result is ignored here, unlike in DisableEx, so a consumer that no longer answers
        // can't keep the arm from being let go.
        m_consumer->SignalFinishAdding();
        m_consumer.Release();
      }
    }
    // The arm's threads give up waiting for the object lock from here on.
    SetEvent(m_armStopping);
    m_armHandler.Cmd_DisconnectArm();
    m_armHandler.Shutdown();
    BSTR error = nullptr;
    m_probeManager.SaveDatabase(true, &error);
    SysFreeString(error);
    // Ownership is given back last, after the arm is shut down and the database saved, so the next
    // owner doesn't meet a half-closed connection.
    m_connectionOwnership.Unlock();
  } catch (const MException& error) {
    ThrowCascadedError(error, D, _T("InternalDisconnect"), _T("InternallDisconnect"));
  }
}

void CCoMArvoDriver::ConfigureDetector(bool reports) {
  // Reports need detection, and detection needs both support and the setting. With support present
  // but autodetection off, reports = true still configures the detector with false, false.
  const bool detection =
      m_probeManager.IsAutodetectionSupported() && m_probeManager.GetAutodetection();
  cScopedLock positions(m_positionLock);
  m_detector.Configure(detection, detection && reports);
}

// Switching off doesn't silence the arm: it goes back to stream mode.
void CCoMArvoDriver::EnableExternalTriggering(bool on) {
  FLOW_METHOD_VALUES(CCoMArvoDriver, "EnableExternalTriggering", on ? 1 : 0, 0, this);
  if (on) {
    if (!m_armHandler.Cmd_StartTriggeredMode()) FLOW_THROW_ERROR("EnableTriggering");
  } else if (!m_armHandler.Cmd_StartStreamMode()) {
    FLOW_THROW_ERROR("DisableTriggering");
  }
}

void CCoMArvoDriver::ChangeState(LocaliserState state) {
  FLOW_METHOD_VALUES(CCoMArvoDriver, "ChangeState", state, 0, this);
  if (state == LocaliserState_Error && m_unwindThread.IsOpen()) m_unwindThread.Close();
  // The state is stored before the event is fired, so a client calling GetState from its handler
  // gets the new one. Only a real change is logged, but the event is fired even for an unchanged
  // state.
  if (m_state.exchange(state) != state) FLOW_STATE_CHANGE(state);
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = state;
  const HRESULT hr = FireEvent(DISPID_OnStateChange, {value});
  if (state == LocaliserState_Error || state == LocaliserState_Disconnected) m_busyCount = 0;
  if (FAILED(hr)) {
    FLOW_DISMISSED();
    // Fail may post Error again, so a sink that keeps rejecting the Error event would cause an
    // endless round; it ends here. An unavailable server still goes on to Fail, which finds out
    // whether the client is gone.
    if (hr != platform::kServerUnavailable && state == LocaliserState_Error) return;
    Fail(MException(MError(D, _T("ChangeState"), _T("Raise"))));
  }
}

void CCoMArvoDriver::Fail(const MException& error) {
  FLOW_METHOD(CCoMArvoDriver, "Fail");
  ReportError(error, [this](BSTR message, BSTR chain) { Fail(message, chain); });
}

void CCoMArvoDriver::Fail(BSTR message, BSTR chain) {
  BSTR values[2] = {message, chain};
  // Holds just the strings allocated here, as message and chain remain the caller's to free.
  // SysFreeString accepts the nulls left in unused slots.
  BSTR owned[2] = {nullptr, nullptr};
  VARIANT texts[2];
  for (int i = 0; i < 2; ++i) {
    if (!values[i]) values[i] = owned[i] = SysAllocString(u"");  // null travels as empty
    VariantInit(&texts[i]);
    texts[i].vt = VT_BSTR;
    texts[i].bstrVal = values[i];
  }
  const HRESULT hr = FireEvent(DISPID_OnError, {texts[0], texts[1]});
  SysFreeString(owned[0]);
  SysFreeString(owned[1]);
  // Sinks are probed only after a failed event. If one still answers, the failure is treated like
  // any other and Error is posted.
  if (FAILED(hr) && ProbeSinks(m_state.load()) == 0) {
    // The client has gone: the driver lets go of the arm on a thread of its own, since this
    // may be one of the arm's threads.
    {
      cScopedLock cycles(m_cycleLock);
      m_consumer.Release();
    }
    // Both states are set directly, not through the forwarder, so the driver already counts as
    // disconnected before the thread that lets go of the arm starts.
    m_postedState.store(LocaliserState_Disconnected);
    ChangeState(LocaliserState_Disconnected);
    StartClientDisconnection();
    return;
  }
  Post(LocaliserState_Error);
}

// Can wait for m_lock because it runs on none of the threads that the disconnection stops. With no
// client left to tell, a failure is logged, and Disconnected is posted either way.
void CCoMArvoDriver::OnClientGone() {
  cScopedLock lock(m_lock);
  try {
    InternalDisconnect();
  } catch (const MException& error) {
    localiser_driver_detail::LogFailure(error);
  }
  Post(LocaliserState_Disconnected);
}

// On true the caller holds m_lock and must leave it; on false it doesn't. A disconnecting thread
// holds the lock while it stops the arm's threads, so a plain blocking enter could leave each
// waiting for the other. Instead the lock is tried about every millisecond until m_armStopping is
// set. A free lock is taken even when the event is set, as the try comes first.
bool CCoMArvoDriver::EnterFromArmThread() {
  for (;;) {
    if (TryEnterCriticalSection(&m_lock)) return true;
    if (WaitForSingleObject(m_armStopping, 1) == WAIT_OBJECT_0) return false;
  }
}

MString CCoMArvoDriver::Text(UINT id) const { return m_texts.LoadStringResource(id); }

MString CCoMArvoDriver::PropertyText(UINT id) const {
  MString text = m_texts.LoadStringResource(id);
  if (text.GetLength() == 0) text = MLocalisationHelper().LoadStringResource(id);
  return text;
}

void CCoMArvoDriver::CreateCalibrationControl(CComPtr<IUnknown>& made, const IID& iid) {
  CComObject<CCoMArvoCalibControl>* control = nullptr;
  if (FAILED(CComObject<CCoMArvoCalibControl>::CreateInstance(&control))) {
    ThrowError(D, _T("CreateCalibrationHandle"), _T("CreateCalibrationControl"));
  }
  // CreateInstance returns the object with a reference count of zero. This takes the first
  // reference, so a throw below destroys the control; on success the reference from QueryInterface
  // keeps it alive.
  CComPtr<IUnknown> keep(control->GetUnknown());
  control->SetDriver(this);
  if (FAILED(keep->QueryInterface(iid, reinterpret_cast<void**>(&made)))) {
    ThrowError(D, _T("CreateCalibrationHandle"), _T("QueryInterface"));
  }
}

void CCoMArvoDriver::BuildProperties(MString& text) {
  MArvoDriverProperties driver;
  driver.description = PropertyText(3000);
  GetFileVersionString(m_modulePath, driver.driverVersion);
  for (UINT id : {103u, 104u, 105u}) driver.supportedDevices.Add(PropertyText(id));

  MArvoDeviceProperties device;
  struct Model {
    int type;
    UINT name;
    const TCHAR* code;
  };
  static const Model kModels[] = {{6, 103, _T("Arvo_K40_6")},
                                  {7, 106, _T("Arvo_K58_6")},
                                  {10, 104, _T("Arvo_K52_7")},
                                  {11, 105, _T("Arvo_K54_7")},
                                  {12, 107, _T("Arvo_K58_7")}};
  device.displayName = PropertyText(999);
  device.type = _T("Arvo_Unknown");
  // Arm type 10, for example, gives text 104 and the code Arvo_K52_7. A type missing from the
  // table keeps the unknown name and code set above.
  for (const Model& model : kModels) {
    if (model.type == m_armHandler.GetArmType()) {
      device.displayName = PropertyText(model.name);
      device.type = model.code;
    }
  }
  const INT serial = m_armHandler.GetArmSerialNumber();
  // Serial 1234 gives the identity "Arvo-1234" and the number "1234"; zero or a negative value
  // leaves both fields at their defaults.
  if (serial > 0) {
    device.configurationIdentity.Format(_T("Arvo-%d"), serial);
    device.serialNo.Format(_T("%d"), serial);
  }
  device.firmware = m_armHandler.GetFirmwareVersion();
  device.numJoints = static_cast<ULONG>(m_armHandler.GetNumberOfAxes());

  // The probe check runs before the active probe is read, so the properties reflect its outcome.
  // Without an active probe, the probe and calibration fields keep their defaults.
  InternalCheckProbes(false);
  MArvoProbe probe;
  if (m_probeManager.GetActiveProbe(probe)) {
    device.probeName = probe.Name;
    device.probeDiameter = probe.Diameter;
    device.probeType = PropertyText(probe.TypeInfo == kProbeHard       ? 20017
                            : probe.TypeInfo == kProbeRenishaw ? 20016
                            : probe.TypeInfo == kProbeFloating ? 108
                                                               : 109);
    const MArvoProbeCalibrationInfo* calibration = probe.Calibrations.GetActiveCalibration();
    device.isCalibrated = calibration != nullptr;
    if (calibration) {
      static const UINT kMethods[] = {110, 111, 112, 113};
      const LONG method = calibration->CalMethod;
      // The range test guards the array index: method 2 gives text 112, while -1 or 4 falls back
      // to text 115.
      device.method = PropertyText(method >= 0 && method < 4 ? kMethods[method] : 115);
      device.date = static_cast<LONG>(calibration->CalDate);
      device.stdDevError = calibration->CalStdDev;
      device.condNum = calibration->CalCondNum;
    }
  }
  MPropertiesHelper(driver, &device).WriteXML(text);
}
