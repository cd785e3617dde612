/*
 * Drives a FARO arm for an API client over COM: control calls check the client's state, serialise
 * on m_lock and hand the work to the arm client in m_client, which answers through the MFaroOutput
 * callbacks. State changes and status texts are posted to forwarders whose threads fire them to
 * the sinks, while a position goes straight from OnNewPosCycle to the consumer's AddCycle. m_lock
 * guards the consumer and the set of calibration handles; m_errorFlag overrides the client's own
 * state until DisconnectEx or Resume succeeds. A session runs Connect, Initialise, Disable,
 * Disconnect, and Initialise may also restart a running measurement.
 */
#include "localisers/QuorinFaroDriver/ccomfarodriver.h"

#include <limits>

#include "framework/core/itemstatus.h"
#include "framework/core/merrorcom.h"
#include "framework/core/mcomserverpath.h"
#include "framework/driverfw/mcommonproperties.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinFaroDriver/cmfarocalibrationhandle.h"
#include "localisers/QuorinFaroDriver/faroerrors.h"
#include "localisers/FaroSettings/faroproperties.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"
#include "platform/oleaut/variantargs.h"
#include "platform/sync/thread.h"
#include "platform/time/clock.h"

namespace {

constexpr const TCHAR* kDriver = kFaroDriverClass;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Marks an item whose reading failed, and is also what StatusWord gives for a status it does not
// know.
constexpr ULONG kNoData = MakeStatus(0xF0000000, 0, 0xFFFFF);
// Marks the one of the two poses that is not measured: the mount with the probe enabled, the tool
// without it.
constexpr ULONG kInvalidPose = 0xF00B0000;

const platform::ClassRegistration kRegistration{&CLSID_CCoMFaroDriver,
                                                kFaroDriverProgId,
                                                kFaroDriverIndependentProgId,
                                                u"Faro Localiser",
                                                u"free",
                                                &LIBID_QuorinFaroDriver,
                                                &LIBID_QuorinFaroDriver,
                                                true};

// The server's AppID (named after the executable, which also names it) and the type library.
platform::RegistryScript AppIdScript() {
  const std::u16string id = platform::GuidToString<char16_t>(LIBID_QuorinFaroDriver);
  platform::ScriptKey idKey{
      id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinFaroDriver", 0}}, {}};
  platform::ScriptKey exeKey{u"QuorinFaroDriver.EXE", platform::ScriptKeyMode::Normal,
                             {{u"AppID", REG_SZ, id, 0}}, {}};
  // NoRemove keeps the AppID key itself on unregistering, since other servers have their entries
  // below it; the two keys inside are Normal and go.
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, exeKey}};
  platform::ScriptKey version{
      u"1.0", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinFaroDriver", 0}}, {}};
  // Below the version come the locale 0 and the platform, whose default value is the module's
  // path. %MODULE% is filled in from the replacements that UpdateRegistry passes along.
  version.subkeys.push_back(
      {u"0",
       platform::ScriptKeyMode::Normal,
       {},
       {{u"linux64", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"%MODULE%", 0}}, {}}}});
  version.subkeys.push_back(
      {u"FLAGS", platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"0", 0}}, {}});
  platform::ScriptKey library{id, platform::ScriptKeyMode::Normal, {}, {version}};
  platform::ScriptKey typeLibs{u"TypeLib", platform::ScriptKeyMode::NoRemove, {}, {library}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds, typeLibs}};
}

// Holds the critical section for a scope, also when an exception leaves it. The section is
// recursive, so Disconnect can hold it while DisconnectEx and FinishConsumer take it again on the
// same thread.
class DriverLock {
 public:
  explicit DriverLock(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
  ~DriverLock() { LeaveCriticalSection(&m_lock); }
  DriverLock(const DriverLock&) = delete;
  DriverLock& operator=(const DriverLock&) = delete;

 private:
  CRITICAL_SECTION& m_lock;
};

// A copy of text in a new BSTR (null for a text without a buffer); E_OUTOFMEMORY raised.
BSTR CopyText(const MString& text) {
  // A null BSTR counts as an empty string in COM, so this is no failure; GetProperties replaces it
  // where the caller should get a real string.
  if (text.IsEmpty()) return nullptr;
  BSTR copy = text.AllocSysString();
  if (!copy) ThrowException(MException(MErrorCom(E_OUTOFMEMORY, nullptr)));
  return copy;
}

}  // namespace

FLOW_CLASS(CCoMFaroDriver);

// The forwarders and the client receive this object before it is complete, and m_lock is set up
// only in the body. Nothing may call back until then; the forwarders' and the dialogs' threads are
// started later, in FinalConstruct.
CCoMFaroDriver::CCoMFaroDriver(IThreadClock* clock)
    : m_statusForwarder(this, 1000, clock),
      m_stateForwarder(this, 1000, clock),
      m_errorForwarder(this),
      m_client(std::make_unique<MFaroCP>(this)),
      m_dialogs(m_client.get()) {
  FLOW_METHOD(CCoMFaroDriver, "CCoMFaroDriver");
  InitializeCriticalSectionAndSpinCount(&m_lock, 1024);
  RegisterFaroErrors();
  localiser_driver_detail::RegisterStateNames(kFlowClass_CCoMFaroDriver);
  FLOW_CONSTRUCTED();
}

CCoMFaroDriver::~CCoMFaroDriver() {
  FLOW_METHOD(CCoMFaroDriver, "~CCoMFaroDriver");
  {
    // The handles point back to this driver without owning it, so they are detached while the lock
    // and the set still exist.
    DriverLock lock(m_lock);
    DetachHandles();
    m_hasConsumer = false;
    m_consumer.Release();
  }
  // The dialogs work with a plain pointer to the client and must have stopped before the client is
  // destroyed. The lock goes last, because the client's position callback enters it.
  m_dialogs.Stop(INFINITE);
  m_client.reset();
  DeleteCriticalSection(&m_lock);
}

HRESULT CCoMFaroDriver::UpdateRegistry(BOOL bRegister) {
  // Both registrations are attempted even if the first fails; the first failure is the one
  // returned.
  const HRESULT hr =
      platform::UpdateClassRegistration(platform::ThisModule(), kRegistration, bRegister);
  const HRESULT app = platform::ApplyRegistryScript(
      AppIdScript(),
      platform::ModuleReplacements(platform::ThisModule(), platform::ServerKind::LocalServer),
      bRegister, KEY_WOW64_64KEY);
  return FAILED(hr) ? hr : app;
}

// Starts the four threads. A start that fails stops those already running, newest first, and
// detaches the link, so a failed construction leaves no thread behind.
HRESULT CCoMFaroDriver::FinalConstruct() {
  FLOW_METHOD(CCoMFaroDriver, "FinalConstruct");
  AttachLink();
  // The threads start in this order and stop in the reverse one.
  if (!m_stateForwarder.Start(INFINITE)) {
    DetachLink();
    return E_FAIL;
  }
  if (!m_statusForwarder.Start(INFINITE)) {
    m_stateForwarder.Stop(INFINITE);
    DetachLink();
    return E_FAIL;
  }
  if (!m_errorForwarder.Start(INFINITE)) {
    m_statusForwarder.Stop(INFINITE);
    m_stateForwarder.Stop(INFINITE);
    DetachLink();
    return E_FAIL;
  }
  if (!m_dialogs.Start(INFINITE)) {
    m_errorForwarder.Stop(INFINITE);
    m_statusForwarder.Stop(INFINITE);
    m_stateForwarder.Stop(INFINITE);
    DetachLink();
    return E_FAIL;
  }
  // All four threads run by now, so FinalRelease serves as the complete way back.
  if (!GetModuleFilePath(MLocalisationHelper::GetCurrentModule(), m_modulePath)) {
    FinalRelease();
    return E_FAIL;
  }
  return S_OK;
}

void CCoMFaroDriver::FinalRelease() {
  FLOW_METHOD(CCoMFaroDriver, "FinalRelease");
  DetachLink();
  m_dialogs.Stop(INFINITE);
  m_errorForwarder.Stop(INFINITE);
  m_statusForwarder.Stop(INFINITE);
  m_stateForwarder.Stop(INFINITE);
  // A failed dump is logged and goes no further; the release of the object must not end in an
  // exception.
  try {
    localiser_driver_detail::DumpFlowOnExit(kModuleName);
  } catch (const MException& error) {
    localiser_driver_detail::LogFailure(error);
  }
}

void CCoMFaroDriver::OnUnhandledException(EXCEPTION_POINTERS* exception) {
  FLOW_METHOD(CCoMFaroDriver, "OnUnhandledException");
  ReportCrash(exception);
}

void CCoMFaroDriver::ThrowErrorState(const TCHAR* method) { ThrowError(kDriver, method, _T("ErrorState")); }

LocaliserState CCoMFaroDriver::ReportedState() const {
  // The error flag comes first: after a failure the client itself may be idle, yet the caller sees
  // Error. Client states 0 to 4 are passed on as they are, and a value such as 5 or -1 becomes
  // Error.
  if (m_errorFlag.load()) return LocaliserState_Error;
  const LONG state = ClientState();
  return state >= 0 && state <= 4 ? static_cast<LocaliserState>(state) : LocaliserState_Error;
}

// The control operations.

HRESULT CCoMFaroDriver::SetLocale(BSTR locale) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "SetLocale");
  if (ClientState() != MFaroCP::kDisconnected) return LOCALISER_E_PRECONDITION;
  // Declared before the lock and therefore destroyed after it: the wait for the state forwarder
  // happens with the lock already released. In the other order the forwarder's thread could need
  // the lock, for instance when ChangeState fails and its report reaches DisableEx, while this
  // thread held it and waited. The other control operations keep the same order.
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  return Guarded([&] {
    if (m_errorFlag) ThrowErrorState(_T("SetLocale"));
    const MString name = MString::FromBSTR(locale);
    LoadSatelliteResources(static_cast<const TCHAR*>(name));
  });
}

// Takes no driver lock, so the state can be asked for while a control operation holds it.
HRESULT CCoMFaroDriver::GetState(LocaliserState* state) {
  LOCALISER_LINK_CHECK();
  if (!state) return LOCALISER_E_INVALIDARG;
  *state = ReportedState();
  return S_OK;
}

HRESULT CCoMFaroDriver::Connect(BSTR connectionSettings) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "Connect");
  if (ClientState() != MFaroCP::kDisconnected) return LOCALISER_E_PRECONDITION;
  MFaroConnectionSettings settings;
  // SysStringLen gives 0 for null as well as for an empty string, and both mean the default
  // settings. Text that is present has to parse, or the call is refused before the arm is touched.
  if (SysStringLen(connectionSettings) != 0 &&
      !settings.ReadXML(MString::FromBSTR(connectionSettings), MFaroConnectionSettings::kGroup)) {
    return LOCALISER_E_INVALIDARG;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  return Guarded([&] {
    // The client can be disconnected while the error flag still stands; Disconnect has to clear it
    // before a new connection is accepted.
    if (m_errorFlag) ThrowErrorState(_T("Connect"));
    m_client->InternalConnect(settings);
  });
}

HRESULT CCoMFaroDriver::Disconnect() {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "Disconnect");
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  return DisconnectEx(true);
}

// Ends the connection for Disconnect and, with reportErrors false, for ForwardError. Without an
// error the client must be idle or already disconnected, so a running measurement needs Disable
// first; with the error flag set, any state is accepted.
HRESULT CCoMFaroDriver::DisconnectEx(bool reportErrors) {
  FLOW_METHOD_VALUES(CCoMFaroDriver, "DisconnectEx", reportErrors, 0, this);
  const LONG state = ClientState();
  if (!m_errorFlag && state != MFaroCP::kDisconnected && state != MFaroCP::kIdle) {
    return LOCALISER_E_PRECONDITION;
  }
  DriverLock lock(m_lock);
  DetachHandles();
  FinishConsumer();  // a stream still open ends with the connection
  return Guarded([&] {
    try {
      m_client->InternalDisconnect(true, true);
    } catch (const MException& error) {
      // ForwardError passes false here, since Fail would lead back into ForwardError.
      if (reportErrors) {
        Fail(error);
      } else {
        localiser_driver_detail::LogFailure(error);
      }
      return LOCALISER_E_FAILED;
    }
    // Reached only if the client disconnected without an exception; after a failure an error flag
    // that was set stays set.
    m_errorFlag = false;
    return S_OK;
  });
}

// Expects the caller to hold m_lock. A handle leaves the set before its Detach is called and the
// loop starts from begin() again, so no iterator is kept across the call.
void CCoMFaroDriver::DetachHandles() {
  while (!m_handles.empty()) {
    CMFaroCalibrationHandle* handle = *m_handles.begin();
    m_handles.erase(m_handles.begin());
    handle->Detach();
  }
}

size_t CCoMFaroDriver::GetHandleCount() {
  EnterCriticalSection(&m_lock);
  const size_t count = m_handles.size();
  LeaveCriticalSection(&m_lock);
  return count;
}

// Does not wait for the lock, because its holder may be detaching this very handle. False means
// that nothing was removed here; true is also returned for a handle no longer in the set, as
// erasing it does nothing.
bool CCoMFaroDriver::TryRemoveHandle(CMFaroCalibrationHandle* handle) {
  if (!TryEnterCriticalSection(&m_lock)) return false;
  m_handles.erase(handle);
  LeaveCriticalSection(&m_lock);
  return true;
}

HRESULT CCoMFaroDriver::GetProperties(BSTR* descriptionXml) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "GetProperties");
  if (!descriptionXml) return LOCALISER_E_INVALIDARG;
  if (ClientState() == MFaroCP::kDisconnected) return LOCALISER_E_PRECONDITION;
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  *descriptionXml = nullptr;
  return Guarded([&] {
    if (m_errorFlag) ThrowErrorState(_T("GetProperties"));
    MString text;
    BuildProperties(text);
    // CopyText gives null for an empty text; the caller then receives an allocated empty string
    // instead. Either way the string belongs to the caller.
    BSTR copy = CopyText(text);
    *descriptionXml = copy ? copy : SysAllocString(u"");
  });
}

HRESULT CCoMFaroDriver::CreateCalibrationHandle(IUnknown** handle) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "CreateCalibrationHandle");
  if (ClientState() == MFaroCP::kDisconnected) return LOCALISER_E_PRECONDITION;
  if (!handle) return LOCALISER_E_INVALIDARG;
  *handle = nullptr;
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  // The new handle stays in this smart pointer until success is certain, so a failure releases it
  // and the caller's pointer remains null.
  CComPtr<IUnknown> made;
  const HRESULT hr = Guarded([&] {
    if (m_errorFlag) ThrowErrorState(_T("CreateCalibrationHandle"));
    MakeCalibrationHandle(made);
  });
  if (SUCCEEDED(hr)) *handle = made.Detach();
  return hr;
}

// The count of the new object runs from 0 to 1 with AddRef, to 2 with QueryInterface and back to 1
// with Release, which leaves made as the sole owner. m_handles keeps a plain pointer that does not
// count, so the set does not keep a handle alive.
void CCoMFaroDriver::MakeCalibrationHandle(CComPtr<IUnknown>& made) {
  CComObject<CMFaroCalibrationHandle>* handle = nullptr;
  HRESULT hr = CComObject<CMFaroCalibrationHandle>::CreateInstance(&handle);
  if (FAILED(hr) || !handle) {
    ThrowComError(FAILED(hr) ? hr : E_OUTOFMEMORY, nullptr, kDriver, _T("CreateCalibrationHandle"),
                  _T("CreateInstance"));
  }
  handle->AddRef();
  hr = handle->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&made));
  if (FAILED(hr)) {
    handle->Release();  // the new object goes
    ThrowComError(hr, nullptr, kDriver, _T("CreateCalibrationHandle"), _T("QueryInterface"));
  }
  handle->Attach(this);
  m_handles.insert(handle);
  handle->Release();
}

HRESULT CCoMFaroDriver::Initialise(BSTR measurementSettings,
                                   ILocaliserTriggerProperties* triggerProperties,
                                   ILocaliserTriggerParameters* triggerParameters) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "Initialise");
  const LONG state = ClientState();
  if (state != MFaroCP::kIdle && state != MFaroCP::kRunning) return LOCALISER_E_PRECONDITION;
  if (SysStringLen(measurementSettings) == 0 || !triggerProperties || !triggerParameters) {
    return LOCALISER_E_INVALIDARG;
  }
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  // The flag is read under the lock, and before the running measurement is touched: DisableEx
  // would refuse to work in the error state.
  if (m_errorFlag) return Guarded([&] { ThrowErrorState(_T("Initialise")); });
  // The state is read again because it may have changed while this call waited for the lock. A
  // running measurement is ended first, so its consumer gets SignalFinishAdding before the new one
  // gets SignalStartAdding.
  if (ClientState() == MFaroCP::kRunning) {
    const HRESULT hr = DisableEx(false, true);
    if (FAILED(hr)) return hr;
  }
  return Guarded([&] {
    InitialiseSteps(MString::FromBSTR(measurementSettings), triggerProperties, triggerParameters);
  });
}

// Runs with the lock held and reports failure by exception. What can be refused without side
// effects, the settings and the trigger parameters, is read before the consumer's stream is
// opened.
void CCoMFaroDriver::InitialiseSteps(const MString& settingsText,
                                     ILocaliserTriggerProperties* properties,
                                     ILocaliserTriggerParameters* parameters) {
  MFaroMeasurementSettings settings(false, true);
  if (!settings.ReadXML(settingsText, MFaroMeasurementSettings::kGroup)) {
    ThrowError(kDriver, _T("Initialise"), _T("ReadXml"));
  }
  CComPtr<ILocaliserCycleConsumer> consumer;
  HRESULT hr = parameters->get_LocaliserCycleConsumer(&consumer);
  if (FAILED(hr)) {
    ThrowComError(hr, parameters, kDriver, _T("Initialise"), _T("GetLocaliserCycleConsumer"));
  }
  double frequency = 0.0;
  hr = parameters->get_ExpectedTriggerFrequency(&frequency);
  if (FAILED(hr)) {
    ThrowComError(hr, parameters, kDriver, _T("Initialise"), _T("GetExpectedTriggerFrequency"));
  }
  // Set after ReadXML, so the settings text cannot overwrite the frequency that the trigger
  // parameters give. The position benchmark passes 1 / 0.02 s, which is 50 Hz.
  settings.TriggerSettingsFromScanner.SetExpectedTriggerFrequency(frequency);
  // A missing consumer is accepted in mouse mode only. Once SignalStartAdding has succeeded the
  // stream is open, and a failure from there on has to close it again.
  if (consumer) {
    hr = consumer->SignalStartAdding();
    if (FAILED(hr)) ThrowComError(hr, consumer, kDriver, _T("Initialise"), _T("SignalStartAdding"));
  } else if (!settings.MouseMode) {
    ThrowError(kDriver, _T("Initialise"), _T("CycleConsumerNull"));
  }
  // Covers all steps after the stream was opened, so an MException from any of them reaches the
  // handler that closes it.
  try {
    const MFaroStaticSettings& limits = m_client->GetStaticSettings();
    hr = properties->put_MinimumTriggerFrequency(limits.MinTriggerFrequency);
    if (FAILED(hr)) {
      ThrowComError(hr, properties, kDriver, _T("Initialise"), _T("put_MinimumTriggerFrequency"));
    }
    hr = properties->put_MaximumTriggerFrequency(limits.MaxTriggerFrequency);
    if (FAILED(hr)) {
      ThrowComError(hr, properties, kDriver, _T("Initialise"), _T("put_MaximumTriggerFrequency"));
    }
    hr = properties->put_MaximumReconstructedPositions(0);
    if (FAILED(hr)) {
      ThrowComError(hr, properties, kDriver, _T("Initialise"), _T("put_MaximumReconstructedPositions"));
    }
    // The consumer is in place before the client starts, because positions may arrive before
    // InternalInitialise returns. One that comes on another thread waits in OnNewPosCycle until
    // this operation gives up the lock.
    m_consumer = consumer;
    m_hasConsumer = consumer != nullptr;
    m_client->InternalInitialise(settings);
  } catch (const MException&) {
    // The stream begun above is closed again, and its consumer let go, before the failure is
    // reported: the error state that follows would keep both otherwise.
    if (consumer) consumer->SignalFinishAdding();
    m_hasConsumer = false;
    m_consumer.Release();
    throw;
  }
}

HRESULT CCoMFaroDriver::Disable() {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "Disable");
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  return DisableEx(true, true);
}

// Ends the open stream, if there is one. A second call finds no consumer and returns S_OK, so
// DisableEx, DisconnectEx and Resume can call it without asking, and a consumer is not told twice
// that its stream has ended.
HRESULT CCoMFaroDriver::FinishConsumer() {
  DriverLock lock(m_lock);
  if (!m_consumer) return S_OK;
  // Lowered before the signal goes out: a position that is trying for the lock in OnNewPosCycle
  // sees it and gives up, although the lock stays held during SignalFinishAdding.
  m_hasConsumer = false;
  // Moved into a local pointer, so m_consumer is already null during the call and stays null even
  // if the signal fails.
  CComPtr<ILocaliserCycleConsumer> consumer;
  consumer.Attach(m_consumer.Detach());
  return consumer->SignalFinishAdding();
}

// Closes the consumer's stream, then stops the client; an idle client is accepted too. With
// reportErrors false, failures are not sent to Fail, which ForwardError relies on to avoid calling
// itself again through here.
HRESULT CCoMFaroDriver::DisableEx(bool moveToIdle, bool reportErrors) {
  FLOW_METHOD_VALUES(CCoMFaroDriver, "DisableEx", moveToIdle, reportErrors, this);
  return Guarded([&]() -> HRESULT {
    if (m_errorFlag) {
      if (reportErrors) Fail(MException(MError(kDriver, _T("DisableEx"), _T("ErrorState"))));
      return LOCALISER_E_FAILED;
    }
    const LONG state = ClientState();
    if (state != MFaroCP::kRunning && state != MFaroCP::kIdle) return LOCALISER_E_PRECONDITION;
    {
      DriverLock lock(m_lock);
      // FinishConsumer empties m_consumer, but the error report below still needs the object that
      // failed.
      CComPtr<ILocaliserCycleConsumer> consumer = m_consumer;
      const HRESULT hr = FinishConsumer();
      if (FAILED(hr)) {
        if (reportErrors) {
          // The report leads to ForwardError, which calls DisableEx again if the client still
          // runs. The consumer is gone by then, so that call gets past this point to
          // InternalDisable.
          Fail(MakeComError(hr, consumer, kDriver, _T("DisableEx"), _T("SignalFinishAdding")));
        }
        return LOCALISER_E_FAILED;
      }
    }
    try {
      // The inner lock has been released here. It is still held if the caller took it, as Disable
      // and Initialise do, but not for a call from ForwardError on a thread without it.
      m_client->InternalDisable(moveToIdle);
    } catch (const MException& error) {
      if (reportErrors) {
        Fail(error);
      } else {
        localiser_driver_detail::LogFailure(error);
      }
      return LOCALISER_E_FAILED;
    }
    return S_OK;
  });
}

HRESULT CCoMFaroDriver::Resume() {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "Resume");
  // Resuming is meant for the error state, whatever the client's state is; without an error the
  // client must be idle.
  if (!m_errorFlag && ClientState() != MFaroCP::kIdle) return LOCALISER_E_PRECONDITION;
  MWaitStateChanged wait(m_stateForwarder.GetIdleEvent());
  DriverLock lock(m_lock);
  return Guarded([&] {
    FinishConsumer();
    m_client->InternalResume();
    // An exception from InternalResume skips this line, so the error state outlasts a failed
    // attempt.
    m_errorFlag = false;
  });
}

// The data interface.

ULONG CCoMFaroDriver::StatusWord(LONG type) {
  // Translates the client's status numbers 0 to 3 into the API's status words. The same table
  // serves poses and joint values; a number outside it, such as 4, counts as no data.
  switch (type) {
    case 0:
      return 0;
    case 1:
      return MakeStatus(0xF0000000, 0x200000, 0x18000);
    case 2:
      return MakeStatus(0x80000000, 0x200000, 0x12500);
    case 3:
      return MakeStatus(0x10000000, 0x200000, 0x1000);
    default:
      return kNoData;
  }
}

void CCoMFaroDriver::MatrixToItem(const MFaroCP::Pose& m, ULONG status, Item6D& item) {
  // The matrix is stored row by row, four values to a row, with the axes in its columns and the
  // position in the fourth. For row 1, axisX[1] is m[4] and position[1] is m[7]. The last row,
  // m[12] to m[15], is not read.
  for (int row = 0; row < 3; ++row) {
    item.axisX[row] = m[4 * row + 0];
    item.axisY[row] = m[4 * row + 1];
    item.axisZ[row] = m[4 * row + 2];
    item.position[row] = m[4 * row + 3];
  }
  item.status = status;
}

void CCoMFaroDriver::NoDataItem(ULONG status, Item6D& item) {
  for (int i = 0; i < 3; ++i) {
    // NaN cannot be taken for a coordinate, even by a reader that ignores the status.
    item.axisX[i] = item.axisY[i] = item.axisZ[i] = item.position[i] = kNaN;
  }
  item.status = status;
}

HRESULT CCoMFaroDriver::GetCurrentPosition(Item6D* toolPose, Item1D* toolTipRadius,
                                           Item6D* mountPose, ULONG attitudeSize,
                                           ULONG* attitudeLength, Item1D* attitude) {
  LOCALISER_LINK_CHECK();
  FLOW_METHOD(CCoMFaroDriver, "GetCurrentPosition");
  DriverLock lock(m_lock);
  if (ClientState() == MFaroCP::kDisconnected) return LOCALISER_E_PRECONDITION;
  if (!toolPose || !mountPose || !toolTipRadius) return LOCALISER_E_INVALIDARG;
  LONG joints = m_client->GetNumberOfJoints();
  // The count is kept within 0 to 7: -1 joints become 0 and 9 become 7.
  const ULONG count = static_cast<ULONG>(joints < 0 ? 0 : joints > 7 ? 7 : joints);
  // The joint values are optional. If they are wanted, the length pointer is required and the
  // array must hold them all: with 7 joints, a size of 6 is refused.
  if (attitude && (!attitudeLength || attitudeSize < count)) return LOCALISER_E_INVALIDARG;
  return Guarded([&] {
    MFaroCP::Pose pose{};
    pose[15] = 1.0;
    LONG status = 0;
    MFaroCP::Joint values[MFaroCP::kJoints];
    try {
      m_client->GetCurrentPosition(pose, status, attitude ? values : nullptr);
    } catch (const MException& error) {
      // A failed reading does not fail the call or set the error state. The caller gets S_OK with
      // NaN items marked kNoData and a joint count of 0.
      localiser_driver_detail::LogFailure(error);
      NoDataItem(kNoData, *toolPose);
      NoDataItem(kNoData, *mountPose);
      *toolTipRadius = Item1D{kNaN, kNoData};
      if (attitudeLength) *attitudeLength = 0;
      return S_OK;
    }
    const ULONG word = StatusWord(status);
    // The client delivers a single pose, which is the tool's with the probe enabled and the
    // mount's otherwise. The other item is filled with NaN, so one of the two is always marked
    // invalid.
    if (m_client->IsProbeEnabledOnArm()) {
      MatrixToItem(pose, word, *toolPose);
      NoDataItem(kInvalidPose, *mountPose);
    } else {
      MatrixToItem(pose, word, *mountPose);
      NoDataItem(kInvalidPose, *toolPose);
    }
    *toolTipRadius = Item1D{m_client->GetProbeRadius(), 0};
    if (attitude) {
      for (ULONG i = 0; i < count; ++i) {
        attitude[i] = Item1D{values[i].value, StatusWord(values[i].status)};
      }
    }
    if (attitudeLength) *attitudeLength = count;
    return S_OK;
  });
}

// The client's side (MFaroOutput).

void CCoMFaroDriver::PostStateChange(LONG state) {
  // Applies the same range check as ReportedState, so the sinks and GetState agree on an unknown
  // state. Posting only queues the change; ChangeState fires it later.
  m_stateForwarder.Post(state >= 0 && state <= 4 ? static_cast<LocaliserState>(state)
                                                 : LocaliserState_Error);
}

void CCoMFaroDriver::PostSpontaneousError(LONG code) { m_errorForwarder.Post(code); }

void CCoMFaroDriver::PostStatusMessage(const MString& text) { m_statusForwarder.Post(text); }

void CCoMFaroDriver::OnButtonEventInt(BYTE buttonID, ButtonEvent event) {
  VARIANT button;
  VariantInit(&button);
  button.vt = VT_UI1;
  button.bVal = buttonID;
  // Button events do not pass through a forwarder: the sinks are called on the thread that brought
  // the event. The variants hold plain values, so there is nothing to clear afterwards.
  if (FAILED(FireEvent(DISPID_OnButtonEvent, {button, variantarg::Long(event)}))) {
    Fail(MException(MError(kDriver, _T("OnButtonEvent"), _T("Raise"))));
  }
}

// The cycle is built on the stack; the object lock is held only around AddCycle. A control
// operation holding the lock while it ends the stream lets go of the consumer first: the
// position is then dropped rather than waited with.
void CCoMFaroDriver::OnNewPosCycle(const MFaroCP::stPosData& position) {
  // Positions outside a measurement are dropped here, before any work is done on them and without
  // the lock.
  if (ClientState() != MFaroCP::kRunning || !m_hasConsumer.load()) return;
  LocaliserCycle cycle;
  cycle.index = position.index;
  MFaroCP::Pose pose;
  MFaroCP::PoseTransform(position, pose);
  const ULONG word = StatusWord(position.status);
  if (m_client->IsProbeEnabledOnArm()) {
    MatrixToItem(pose, word, cycle.toolPose);
    NoDataItem(kInvalidPose, cycle.mountPose);
  } else {
    MatrixToItem(pose, word, cycle.mountPose);
    NoDataItem(kInvalidPose, cycle.toolPose);
  }
  cycle.toolTipRadius = Item1D{m_client->GetProbeRadius(), 0};
  while (!TryEnterCriticalSection(&m_lock)) {
    if (!m_hasConsumer.load()) return;
    Sleep(0);
  }
  HRESULT hr = S_OK;
  // Looked at again under the lock, as the stream may have ended since the check at the top.
  if (m_consumer) hr = m_consumer->AddCycle(cycle);
  LeaveCriticalSection(&m_lock);
  // Reported after the lock is released, because the report fires events to the sinks and can
  // disable or disconnect the driver.
  if (FAILED(hr)) Fail(MException(MError(kDriver, _T("OnNewPosCycle"), _T("AddCycle"))));
}

// The forwarders' side.

void CCoMFaroDriver::ChangeState(LocaliserState state) {
  FLOW_METHOD_VALUES(CCoMFaroDriver, "ChangeState", state, 0, this);
  FLOW_STATE_CHANGE(state);
  if (SUCCEEDED(FireEvent(DISPID_OnStateChange, {variantarg::Long(state)}))) return;
  // An Error that a sink refuses is not reported again: the report would post Error anew.
  if (state == LocaliserState_Error) {
    FLOW_DISMISSED();
    return;
  }
  Fail(MException(MError(kDriver, _T("OnStateChangeInt"), _T("Raise"))));
}

void CCoMFaroDriver::OnStatusMessageInt(const MString& text) {
  try {
    BSTR copy = CopyText(text);
    // The event only borrows the string, which is freed here once the sinks have returned, whether
    // or not they accepted it.
    const HRESULT hr = FireEvent(DISPID_OnStatusMessage, {variantarg::Text(copy)});
    SysFreeString(copy);
    // Thrown just to reach the handler below, so a refused event and a failed copy are reported
    // the same way.
    if (FAILED(hr)) ThrowError(kDriver, _T("OnStatusMessageInt"), _T("Raise"));
  } catch (const MException& error) {
    Fail(error);
  }
}

void CCoMFaroDriver::Fail(const MException& error) {
  FLOW_METHOD(CCoMFaroDriver, "Fail");
  ReportError(error, [this](BSTR message, BSTR chain) { ForwardError(message, chain); });
}

// Brings the driver into the error state. The measurement is stopped before the flag is set, since
// DisableEx refuses to work once it stands; the sinks get OnError before the Error state is
// posted.
void CCoMFaroDriver::ForwardError(BSTR message, BSTR chain) {
  FLOW_METHOD(CCoMFaroDriver, "ForwardError");
  if (ClientState() == MFaroCP::kRunning) DisableEx(false, false);
  m_errorFlag = true;
  const HRESULT hr =
      FireEvent(DISPID_OnError, {variantarg::Text(message), variantarg::Text(chain)});
  // A failed event alone may come from one sink that refuses it. The client counts as gone only if
  // the probe then finds no sink either.
  if (FAILED(hr) && ProbeSinks(m_stateForwarder.GetCurrentState()) == 0) {
    // The client has gone: the arm is let go and every connection to the driver dropped (on
    // a thread of its own, which may be one of the arm client's here).
    {
      DriverLock lock(m_lock);
      // The flag set above lets this pass in any client state. Failures are only logged, as there
      // is nobody left to tell.
      DisconnectEx(false);
    }
    StartClientDisconnection();
  }
  m_stateForwarder.Post(LocaliserState_Error);
}

// Properties.

MString CCoMFaroDriver::PropertyText(UINT id) const {
  MString text = LoadStringResource(id);
  // The driver's own resources come first; a text missing there is looked up through the
  // localisation helper.
  if (text.GetLength() == 0) text = MLocalisationHelper().LoadStringResource(id);
  return text;
}

void CCoMFaroDriver::BuildProperties(MString& text) {
  MFARODriverProperties driver;
  driver.description = PropertyText(3000);
  if (!GetFileVersionString(m_modulePath, driver.driverVersion)) {
    driver.driverVersion = PropertyText(10003);
  }
  MString server;
  MString version;
  // Both steps must succeed, finding the registered arm server and reading its file version;
  // otherwise the substitute text 10003 is shown, as for the driver's version.
  if (GetComServerPath(CLSID_FaroArm, false, server) && GetFileVersionString(server, version)) {
    driver.faroUsbDriverVersion = version;
  } else {
    driver.faroUsbDriverVersion = PropertyText(10003);
  }
  // The five device names have the ids 1000 to 1004. The connected model is named from the same
  // range below: model index 2 gives text 1002.
  for (UINT id = 1000; id <= 1004; ++id) driver.supportedDevices.Add(PropertyText(id));

  const MFaroCP& client = *m_client;
  MFARODeviceProperties device;
  const LONG model = client.GetModelIndex();
  device.type = device.displayName = PropertyText(static_cast<UINT>(1000 + model));
  device.configurationIdentity = device.serialNumber = client.GetSerialNumber();
  device.numberOfJoints = client.GetNumberOfJoints();
  device.certificationDate = client.GetCertificationDate();
  device.calibrationDate = client.GetCalibrationDate();
  const MFaroCP::ProbeInfo probe = client.GetProbeInfo();
  device.probeInfoValid = probe.valid;
  device.probeName = probe.name;
  device.probeRadius = probe.radius;
  // Probe types have their names from id 2000 on, so type 1 gives text 2001.
  device.probeType = PropertyText(static_cast<UINT>(2000 + probe.type));
  device.probeCalibrationDate = probe.calibrationDate;
  device.probeCalibrationTwoSigma = probe.twoSigma;
  device.probeCalibrationMaxError = probe.maxError;
  MPropertiesHelper(driver, &device).WriteXML(text);
}
