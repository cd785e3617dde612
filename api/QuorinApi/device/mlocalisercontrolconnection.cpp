/*
 * Drives a localiser driver, a COM local server, and turns its results and events into exceptions
 * and handler calls. The constructor creates the driver and subscribes a sink. Most commands then
 * open a command window, call the driver, close the window and throw on failure. The window,
 * m_commandFlag with m_bufferedErrors under m_listMutex, links both directions: an error event
 * that arrives inside it is kept, and becomes the command's exception if the command returns
 * LOCALISER_E_FAILED, or else is reported as spontaneous. An HRESULT outside the driver's own
 * codes drops the driver, and later commands throw DriverConnectionBroken.
 */
#include "api/QuorinApi/device/mlocalisercontrolconnection.h"

#include "api/QuorinApi/device/bstrtext.h"
#include "api/QuorinApi/device/ccomlocalisertriggerobjects.h"
#include "api/QuorinApi/device/deviceflow.h"
#include "framework/core/crashguard.h"
#include "framework/core/exceptionchain.h"
#include "framework/core/merrorcom.h"
#include "framework/core/merrorformatter.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccomvariant.h"

FLOW_CLASS(MLocaliserControlConnection);

namespace {

// The constant exists for its initialiser, which registers the messages during static
// initialisation. The method and error names must match the texts used where the errors are
// raised: RequireDriver with "Connect" raises "DriverConnectionBroken" for method "Connect", the
// row with 1057.
const bool g_localiserConnectionMessages = [] {
  const TCHAR* const kConnection = _T("MLocaliserControlConnection");
  return MErrorFormatterResource::GetInstance()->RegisterErrorMessages({
      {kConnection, _T("MLocaliserControlConnection"), _T("CreateInstance"), 1054,
       MErrorMessageRow::kFilter},
      {kConnection, _T("MLocaliserControlConnection"), _T("SetLocale"), 1055,
       MErrorMessageRow::kFilter},
      {kConnection, _T("GetDataConnection"), _T("DriverConnectionBroken"), 1056},
      {kConnection, _T("Connect"), _T("DriverConnectionBroken"), 1057},
      {kConnection, _T("Disconnect"), _T("DriverConnectionBroken"), 1058},
      {kConnection, _T("Initialise"), _T("DriverConnectionBroken"), 1059},
      {kConnection, _T("Disable"), _T("DriverConnectionBroken"), 1060},
      {kConnection, _T("Resume"), _T("DriverConnectionBroken"), 1061},
      {kConnection, _T("GetProperties"), _T("DriverConnectionBroken"), 1062},
      {kConnection, _T("HandleCommandError"), _T("Blocked"), 1008},
      {kConnection, _T("HandleCommandError"), _T("Precondition"), 1009},
      {kConnection, _T("HandleCommandError"), _T("InvalidArg"), 1010},
      {kConnection, _T("OnError"), _T("RemoteError"), 1011},
      {kConnection, _T("OnError"), _T("RemoteError"), 1097, MErrorMessageRow::kFilter},
  });
}();

// OnStateChange compares this for the old and the new state. A value other than these two, an
// unknown one included, counts as not blocking.
bool IsBlockingState(LONG state) {
  return state == LocaliserState_Busy || state == LocaliserState_Interrupted;
}

// Argument index (in natural order) of DISPPARAMS as VT_I4 or VT_BSTR.
bool ArgumentAs(const DISPPARAMS* params, UINT index, VARTYPE vt, CComVariant& value) {
  // COM passes the arguments in reverse: with two arguments, index 0 reads rgvarg[1] and index 1
  // reads rgvarg[0]. The index must be below cArgs, or the unsigned subtraction wraps round.
  const VARIANT& argument = params->rgvarg[params->cArgs - 1 - index];
  return SUCCEEDED(VariantChangeType(&value, &argument, 0, vt));
}

}  // namespace

CComPtr<MLocaliserDriverEventSink> MLocaliserDriverEventSink::Create(
    MLocaliserControlConnection* connection) {
  CComObjectNoLock<MLocaliserDriverEventSink>* sink = nullptr;
  CComObjectNoLock<MLocaliserDriverEventSink>::CreateInstance(&sink);
  if (!sink) ThrowOutOfMemory();
  // The reference is taken before the guard is allocated, so that a failed allocation releases the
  // sink.
  CComPtr<MLocaliserDriverEventSink> held(sink);
  held->m_guard = std::make_unique<MSinkGuard<MLocaliserControlConnection>>(connection);
  return held;
}

// Events arrive by DISPID through Invoke, so the sink offers neither type information nor a lookup
// of names.
HRESULT MLocaliserDriverEventSink::GetTypeInfoCount(UINT*) { return E_NOTIMPL; }

HRESULT MLocaliserDriverEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return E_NOTIMPL; }

HRESULT MLocaliserDriverEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
  return E_NOTIMPL;
}

HRESULT MLocaliserDriverEventSink::Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* params,
                                          VARIANT*, EXCEPINFO*, UINT*) {
  // Argument counts indexed by DISPID: the entries must keep the DISPID order, and entry 0 is a
  // filler that the range check keeps from being used.
  static constexpr UINT kArguments[] = {0, 2, 2, 1, 1};
  // An event with an unknown DISPID is accepted and ignored, so it is no failure for the driver.
  if (dispid < DISPID_OnButtonEvent || dispid > DISPID_OnStateChange) return S_OK;
  if (!params || params->cArgs != kArguments[dispid] || !params->rgvarg) {
    return DISP_E_BADPARAMCOUNT;
  }
  // The arguments are converted before Forward, so an event with wrong types is refused without
  // reaching the connection. The variants own the converted strings and free them on return.
  CComVariant first;
  CComVariant second;
  const bool texts = dispid == DISPID_OnError || dispid == DISPID_OnStatusMessage;
  const VARTYPE vt = texts ? VT_BSTR : VT_I4;
  if (!ArgumentAs(params, 0, vt, first)) return DISP_E_TYPEMISMATCH;
  if (params->cArgs == 2 && !ArgumentAs(params, 1, vt, second)) return DISP_E_TYPEMISMATCH;
  return m_guard->Forward(
      [&](MLocaliserControlConnection& connection) {
        switch (dispid) {
          case DISPID_OnButtonEvent:
            return connection.OnButtonEvent(first.lVal, second.lVal);
          case DISPID_OnError:
            return connection.OnError(MString::FromBSTR(first.bstrVal),
                                      MString::FromBSTR(second.bstrVal));
          case DISPID_OnStatusMessage:
            return connection.OnStatusMessage(MString::FromBSTR(first.bstrVal));
          default:
            return connection.OnStateChange(first.lVal);
        }
      },
      S_OK);
}

MLocaliserControlConnection::MLocaliserControlConnection(const GUID& driverClsid,
                                                         const MString& locale,
                                                         ILocaliserEventHandler* handler,
                                                         ICrashHandler* crashHandler)
    : m_driverClsid(driverClsid), m_handler(handler), m_crashHandler(crashHandler) {
  FLOW_METHOD(MLocaliserControlConnection, "MLocaliserControlConnection");
  // Drivers are local servers: a class that only an in-process server offers is not created.
  HRESULT hr = CoCreateInstance(m_driverClsid, nullptr, CLSCTX_LOCAL_SERVER,
                                IID_ILocaliserDriverControl, reinterpret_cast<void**>(&m_driver));
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateInstance"), hr);
  LocaliserState state = LocaliserState_Disconnected;
  hr = m_driver->GetState(&state);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetState"), hr, m_driver);
  // A driver that does not start in Disconnected is refused before its locale is set or its events
  // are subscribed.
  if (state != LocaliserState_Disconnected) RaiseError(flowScope_, __LINE__, _T("UnexpectedState"));
  hr = m_driver->SetLocale(ToBstr(locale));
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("SetLocale"), hr, m_driver);
  // The sink must exist before Subscribe, which hands it to the driver and detaches it on failure.
  m_sink = MLocaliserDriverEventSink::Create(this);
  Subscribe();
  FLOW_CONSTRUCTED();
}

// Disconnect throws when the driver is already gone or refuses, and that failure is dropped so
// that the clean-up still runs. OnDriverConnectionBroken calls the handler once more, so the
// handler must outlive the connection.
MLocaliserControlConnection::~MLocaliserControlConnection() {
  FLOW_METHOD(MLocaliserControlConnection, "~MLocaliserControlConnection");
  FLOW_DESTROYING();
  RunDropped(flowScope_, __LINE__, [this] { Disconnect(); });
  OnDriverConnectionBroken();
}

void MLocaliserControlConnection::Subscribe() {
  FLOW_METHOD(MLocaliserControlConnection, "MLocaliserControlConnection");
  CComQIPtr<IConnectionPointContainer> container(m_driver.p);
  CComPtr<IConnectionPoint> point;
  HRESULT hr = container ? container->FindConnectionPoint(DIID__ILocaliserDriverEvents, &point)
                         : E_NOINTERFACE;
  if (SUCCEEDED(hr)) hr = point->Advise(m_sink->GetUnknown(), &m_cookie);
  if (FAILED(hr)) {
    // The constructor is about to throw, so the destructor will not run. Detaching here keeps the
    // sink from calling a connection that was never completed.
    m_sink->Detach();
    RaiseComError(flowScope_, __LINE__, _T("DispEventAdvise"), hr);
  }
}

// Best effort: a driver that no longer answers leaves nothing to unadvise, and the result of
// Unadvise is ignored. It needs m_driver, so it must run before the driver is released.
void MLocaliserControlConnection::Unsubscribe() {
  CComQIPtr<IConnectionPointContainer> container(m_driver.p);
  CComPtr<IConnectionPoint> point;
  if (container && SUCCEEDED(container->FindConnectionPoint(DIID__ILocaliserDriverEvents, &point))) {
    point->Unadvise(m_cookie);
  }
  m_cookie = 0;
}

// The error carries the name of the calling command rather than RequireDriver, because the
// messages are registered per command.
void MLocaliserControlConnection::RequireDriver(const TCHAR* method) const {
  FLOW_METHOD(MLocaliserControlConnection, "RequireDriver");
  if (m_driver) return;
  static const TCHAR kBroken[] = _T("DriverConnectionBroken");
  FlowLogError(RootError, kBroken, __LINE__, flowScope_);
  ThrowError(kFlowClass_MLocaliserControlConnection, method, kBroken);
}

// Must come before the driver call, since OnError can arrive while the call is still running. The
// mutex guards only the flag and the list and is not held during the call; otherwise OnError would
// wait for the command to end.
void MLocaliserControlConnection::BeginCommand() {
  MMutexLock lock(m_listMutex);
  m_commandFlag = true;
}

void MLocaliserControlConnection::EndCommand(HRESULT hr) {
  std::vector<MException> unused;
  {
    MMutexLock lock(m_listMutex);
    m_commandFlag = false;
    // After LOCALISER_E_FAILED the list stays filled, because HandleCommandError fetches the cause
    // from it next. After other results it is emptied here and reported once the lock is released:
    // with S_OK and two buffered errors, the handler gets both, oldest first.
    if (hr != LOCALISER_E_FAILED) unused.swap(m_bufferedErrors);
  }
  // Errors the driver reported during a command that did not fail with them are its own
  // spontaneous failures: they are not kept for a later command.
  for (const MException& error : unused) ReportSpontaneous(error);
}

// The call must report failure through its HRESULT: an exception would skip EndCommand and leave
// m_commandFlag set, and OnError would go on buffering.
HRESULT MLocaliserControlConnection::RunCommand(const std::function<HRESULT()>& call) {
  BeginCommand();
  const HRESULT hr = call();
  EndCommand(hr);
  return hr;
}

// Builds the chain from the cause and then the command. When Connect returns LOCALISER_E_BLOCKED,
// the chain holds "Blocked" and then the step "Connect". The cause may already have dropped the
// driver when this throws.
void MLocaliserControlConnection::ThrowCommandError(HRESULT hr, const TCHAR* command) {
  FLOW_METHOD(MLocaliserControlConnection, "ThrowCommandError");
  MException chain = HandleCommandError(hr);
  FlowLogError(CascadeError, command, __LINE__, flowScope_);
  chain.Append(MError(kFlowClass_MLocaliserControlConnection, command, command));
  ThrowException(chain);
}

void MLocaliserControlConnection::Connect(const MString& connectionSettings) {
  FLOW_METHOD(MLocaliserControlConnection, "Connect");
  RequireDriver(_T("Connect"));
  const CComBSTR settings = ToBstr(connectionSettings);
  const HRESULT hr = RunCommand([&] { return m_driver->Connect(settings); });
  if (FAILED(hr)) ThrowCommandError(hr, _T("Connect"));
}

// Success keeps the driver object and the event subscription, so Connect can follow; it is
// OnDriverConnectionBroken that releases them.
void MLocaliserControlConnection::Disconnect() {
  FLOW_METHOD(MLocaliserControlConnection, "Disconnect");
  RequireDriver(_T("Disconnect"));
  const HRESULT hr = RunCommand([&] { return m_driver->Disconnect(); });
  if (FAILED(hr)) ThrowCommandError(hr, _T("Disconnect"));
}

// The parameters object carries the consumer and the expected frequency to the driver, and the
// properties object brings the limits back. The consumer may be null, as when the localiser is
// only made ready. The output references are written only after the driver has succeeded.
void MLocaliserControlConnection::Initialise(const MString& measurementSettings,
                                             ILocaliserCycleConsumer* consumer,
                                             double expectedTriggerFrequency,
                                             double& minimumTriggerFrequency,
                                             double& maximumTriggerFrequency,
                                             ULONG& maximumReconstructedPositions) {
  FLOW_METHOD(MLocaliserControlConnection, "Initialise");
  RequireDriver(_T("Initialise"));
  CComPtr<ILocaliserTriggerParameters> parameters;
  CComPtr<ILocaliserTriggerProperties> properties;
  BeginCommand();
  try {
    HRESULT hr = CoCreateInstance(CLSID_CCoMLocaliserTriggerParameters, nullptr, CLSCTX_ALL,
                                  IID_ILocaliserTriggerParameters,
                                  reinterpret_cast<void**>(&parameters));
    if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("CreateInstance"), hr);
    hr = parameters->put_LocaliserCycleConsumer(consumer);
    if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("LocaliserCycleConsumer"), hr);
    hr = parameters->put_ExpectedTriggerFrequency(expectedTriggerFrequency);
    if (FAILED(hr)) {
      RaiseComError(flowScope_, __LINE__, _T("LocaliserExpectedTriggerFrequency"), hr);
    }
    hr = CoCreateInstance(CLSID_CCoMLocaliserTriggerProperties, nullptr, CLSCTX_ALL,
                          IID_ILocaliserTriggerProperties, reinterpret_cast<void**>(&properties));
    if (FAILED(hr)) {
      RaiseComError(flowScope_, __LINE__, _T("CreateInstance CCoMLocaliserTriggerProperties"), hr);
    }
  } catch (const MException&) {
    // The failure is local and not the driver's, so the window is closed with S_OK: errors
    // buffered meanwhile go to the handler instead of staying for a later command.
    EndCommand(S_OK);
    throw;
  }
  const HRESULT hr = m_driver->Initialise(ToBstr(measurementSettings), properties, parameters);
  EndCommand(hr);
  if (FAILED(hr)) ThrowCommandError(hr, _T("Initialise"));
  // The command has ended by now. A failed read is raised directly, without HandleCommandError,
  // and so does not drop the driver.
  HRESULT read = properties->get_MinimumTriggerFrequency(&minimumTriggerFrequency);
  if (FAILED(read)) RaiseComError(flowScope_, __LINE__, _T("get_MinimumTriggerFrequency"), read);
  read = properties->get_MaximumTriggerFrequency(&maximumTriggerFrequency);
  if (FAILED(read)) RaiseComError(flowScope_, __LINE__, _T("get_MaximumTriggerFrequency"), read);
  read = properties->get_MaximumReconstructedPositions(&maximumReconstructedPositions);
  if (FAILED(read)) {
    RaiseComError(flowScope_, __LINE__, _T("get_MaximumReconstructedPositions"), read);
  }
}

void MLocaliserControlConnection::Disable() {
  FLOW_METHOD(MLocaliserControlConnection, "Disable");
  RequireDriver(_T("Disable"));
  const HRESULT hr = RunCommand([&] { return m_driver->Disable(); });
  if (FAILED(hr)) ThrowCommandError(hr, _T("Disable"));
}

void MLocaliserControlConnection::Resume() {
  FLOW_METHOD(MLocaliserControlConnection, "Resume");
  RequireDriver(_T("Resume"));
  const HRESULT hr = RunCommand([&] { return m_driver->Resume(); });
  if (FAILED(hr)) ThrowCommandError(hr, _T("Resume"));
}

MString MLocaliserControlConnection::GetProperties() {
  FLOW_METHOD(MLocaliserControlConnection, "GetProperties");
  RequireDriver(_T("GetProperties"));
  CComBSTR document;
  // Runs outside a command window, so an error event that arrives meanwhile is not kept for this
  // call.
  const HRESULT hr = m_driver->GetProperties(&document);
  if (FAILED(hr)) ThrowCommandError(hr, _T("GetProperties"));
  return MString::FromBSTR(document);
}

CComPtr<IUnknown> MLocaliserControlConnection::CreateCalibrationHandle() {
  FLOW_METHOD(MLocaliserControlConnection, "CreateCalibrationHandle");
  RequireDriver(_T("CreateCalibrationHandle"));
  CComPtr<IUnknown> handle;
  const HRESULT hr = RunCommand([&] { return m_driver->CreateCalibrationHandle(&handle); });
  if (FAILED(hr)) ThrowCommandError(hr, _T("CreateCalibrationHandle"));
  return handle;
}

// Asks the same driver object for its data interface. The caller's reference is its own and stays
// valid as a COM reference after the connection releases m_driver.
CComPtr<ILocaliserDriverData> MLocaliserControlConnection::GetDataConnection() {
  FLOW_METHOD(MLocaliserControlConnection, "GetDataConnection");
  RequireDriver(_T("GetDataConnection"));
  CComPtr<ILocaliserDriverData> data;
  const HRESULT hr = m_driver.QueryInterface(&data);
  if (FAILED(hr)) RaiseComError(flowScope_, __LINE__, _T("GetDataConnection"), hr);
  return data;
}

// Empties the list and returns its first entry; with three buffered errors, the first is returned
// and two are dismissed. An empty list gives an empty exception, to which ThrowCommandError then
// adds the command's step.
MException MLocaliserControlConnection::GetBufferedLocaliserError() {
  FLOW_METHOD(MLocaliserControlConnection, "GetBufferedLocaliserError");
  MMutexLock lock(m_listMutex);
  MException oldest;
  for (size_t i = 0; i < m_bufferedErrors.size(); ++i) {
    if (i == 0) {
      oldest = m_bufferedErrors[0];
    } else {
      DismissError(flowScope_, __LINE__);
    }
  }
  m_bufferedErrors.clear();
  return oldest;
}

// Sorts a failed HRESULT into three cases. Blocked, precondition and invalid argument become named
// errors, and LOCALISER_E_FAILED takes its cause from the buffer; both keep the driver. Other
// codes, such as RPC_E_DISCONNECTED, count as a broken connection.
MException MLocaliserControlConnection::HandleCommandError(HRESULT hr) {
  FLOW_METHOD(MLocaliserControlConnection, "HandleCommandError");
  const TCHAR* name = nullptr;
  if (hr == LOCALISER_E_BLOCKED) name = _T("Blocked");
  if (hr == LOCALISER_E_PRECONDITION) name = _T("Precondition");
  if (hr == LOCALISER_E_INVALIDARG) name = _T("InvalidArg");
  if (name) {
    FlowLogError(RootError, name, __LINE__, flowScope_);
    return MException(MError(kFlowClass_MLocaliserControlConnection, _T("HandleCommandError"), name));
  }
  if (hr == LOCALISER_E_FAILED) return GetBufferedLocaliserError();
  MException broken;
  // The COM error is built from m_driver, so this must come before OnDriverConnectionBroken
  // releases it.
  broken.Add(MErrorCom(hr, m_driver));
  OnDriverConnectionBroken();
  return broken;
}

// Can run more than once, for example after a failed command and again in the destructor; the
// driver part is then skipped. The order matters: Unsubscribe needs the driver, and Detach cuts
// off events still under way before the release. The empty text replaces the driver's last status
// message at the handler.
void MLocaliserControlConnection::OnDriverConnectionBroken() {
  FLOW_METHOD(MLocaliserControlConnection, "OnDriverConnectionBroken");
  if (m_driver) {
    Unsubscribe();
    m_sink->Detach();
    m_driver.Release();
  }
  m_cachedState = LocaliserState_Disconnected;
  RunDropped(flowScope_, __LINE__, [this] { m_handler->OnLocaliserStatusMessage(MString()); });
}

void MLocaliserControlConnection::ReportSpontaneous(const MException& error) {
  FLOW_METHOD(MLocaliserControlConnection, "ReportSpontaneous");
  // A failing handler is dropped here, so that EndCommand can go on with its remaining errors and
  // an event callback can still return its HRESULT.
  RunDropped(flowScope_, __LINE__, [&] { m_handler->OnSpontaneousLocaliserError(error); });
}

HRESULT MLocaliserControlConnection::OnButtonEvent(LONG button, LONG event) {
  FLOW_METHOD(MLocaliserControlConnection, "OnButtonEvent");
  return CrashGuarded(m_crashHandler, [&] {
    // Button events are ignored while the last reported state is Disconnected, which is also what
    // a broken connection sets.
    if (m_cachedState == LocaliserState_Disconnected) return S_OK;
    try {
      // Only the low byte of the button number is kept: 0x102 becomes 2. A handler's exception
      // must not cross the COM call, so it is reported as spontaneous and the driver gets E_FAIL.
      m_handler->OnLocaliserButtonEvent(static_cast<BYTE>(button & 0xFF),
                                        static_cast<ButtonEvent>(event));
    } catch (const MException& error) {
      ReportSpontaneous(error);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT MLocaliserControlConnection::OnError(const MString& errorMessage,
                                             const MString& exceptionChain) {
  FLOW_METHOD(MLocaliserControlConnection, "OnError");
  return CrashGuarded(m_crashHandler, [&] {
    MException chain;
    ReadExceptionChain(exceptionChain, chain);
    MError remote(kFlowClass_MLocaliserControlConnection, _T("OnError"), _T("RemoteError"));
    remote.AddParameter(_T("message"), errorMessage);
    chain.Append(remote);
    {
      // The flag is tested and the error stored under one lock, so EndCommand cannot close the
      // window in between and leave the error behind. The handler is called after the lock is
      // released.
      MMutexLock lock(m_listMutex);
      if (m_commandFlag) {
        m_bufferedErrors.push_back(chain);
        return S_OK;
      }
    }
    try {
      m_handler->OnSpontaneousLocaliserError(chain);
    } catch (const MException&) {
      // The failure came from the spontaneous error handler itself, so it is dismissed rather than
      // reported to that handler again.
      DismissError(flowScope_, __LINE__);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT MLocaliserControlConnection::OnStatusMessage(const MString& statusMessage) {
  FLOW_METHOD(MLocaliserControlConnection, "OnStatusMessage");
  return CrashGuarded(m_crashHandler, [&] {
    if (m_cachedState == LocaliserState_Disconnected) return S_OK;
    try {
      m_handler->OnLocaliserStatusMessage(statusMessage);
    } catch (const MException& error) {
      ReportSpontaneous(error);
      return E_FAIL;
    }
    return S_OK;
  });
}

HRESULT MLocaliserControlConnection::OnStateChange(LONG newState) {
  FLOW_METHOD(MLocaliserControlConnection, "OnStateChange");
  return CrashGuarded(m_crashHandler, [&] {
    const LocaliserState state = static_cast<LocaliserState>(newState);
    // The exchange stores the new state and yields the old one in one step, and the new state
    // stays even if the handler throws. Only a change into or out of blocking is passed on:
    // Disconnected to Busy is, Busy to Interrupted is not, Interrupted to Disconnected is.
    const LocaliserState old = m_cachedState.exchange(state);
    if (IsBlockingState(old) == IsBlockingState(state)) return S_OK;
    try {
      m_handler->OnBlockingLocaliserStateChange(state);
    } catch (const MException& error) {
      ReportSpontaneous(error);
      return E_FAIL;
    }
    return S_OK;
  });
}
