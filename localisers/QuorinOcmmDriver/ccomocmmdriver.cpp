#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"

#include <optional>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinOcmmDriver/ocmmerrors.h"
#include "platform/com/comobject.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

FLOW_CLASS(CCoMOcmmDriver);
FLOW_CLASS(CCoMOcmmCalibrationHandle);

namespace {

constexpr const TCHAR* kDriverCom = CCoMOcmmDriver::kClassName;
constexpr const TCHAR* kHandleCom = CCoMOcmmCalibrationHandle::kClassName;

// The server's AppID, which its class key names: the type library's identifier.
constexpr const GUID& kOcmmAppId = LIBID_QuorinOcmmDriver;

const platform::ClassRegistration kOcmmRegistration{&CLSID_CCoMOcmmDriver,
                                                    kOcmmDriverProgId,
                                                    kOcmmDriverIndependentProgId,
                                                    u"New OCMM Localiser",
                                                    u"free",
                                                    &kOcmmAppId,
                                                    &LIBID_QuorinOcmmDriver,
                                                    true};

// The executable's AppID: its name, and the executable's key naming it.
platform::RegistryScript OcmmAppIdScript() {
  const std::u16string id = platform::GuidToString<char16_t>(kOcmmAppId);
  platform::ScriptKey idKey{
      id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinOcmmDriver", 0}}, {}};
  platform::ScriptKey exeKey{u"QuorinOcmmDriver.EXE", platform::ScriptKeyMode::Normal,
                             {{u"AppID", REG_SZ, id, 0}}, {}};
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, exeKey}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds}};
}

// The handles' ids: unique in the process, never 0, never reused.
std::atomic<ULONGLONG> g_nextOcmmHandleId{1};

// The handle's receiver of the driver's events: it holds the handle's binding weakly (so
// neither the handle nor the driver is kept alive through it) and detaches the binding on
// OnStateChange(Disconnected) without taking the handle's lock. Every other event is taken and
// ignored.
class COcmmHandleSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(COcmmHandleSink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY_IID(DIID__ILocaliserDriverEvents, IDispatch)
  END_COM_MAP()

  HRESULT GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return E_NOTIMPL;
  }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID dispid, REFIID, LCID, WORD, DISPPARAMS* parameters, VARIANT*, EXCEPINFO*,
                 UINT*) override {
    if (dispid != DISPID_OnStateChange || !parameters || parameters->cArgs != 1) return S_OK;
    const VARIANT& state = parameters->rgvarg[0];
    const LONG value = state.vt == VT_I4 ? state.lVal : -1;
    if (value == LocaliserState_Disconnected) {
      if (std::shared_ptr<CCoMOcmmCalibrationHandle::Binding> binding = m_binding.lock()) {
        binding->Detach();
      }
    }
    return S_OK;
  }

  std::weak_ptr<CCoMOcmmCalibrationHandle::Binding> m_binding;
};

[[noreturn]] void ThrowStatusError(const TCHAR* method, const TCHAR* error, int status) {
  MError raised(kDriverCom, method, error);
  raised.AddParameter(_T("status"), static_cast<LONG>(status));
  ThrowException(MException(raised));
}

}  // namespace

// --- MOcmmDriverLink ---

MOcmmDriverLink::Call::Call(MOcmmDriverLink& link) : m_link(link), m_driver(nullptr) {
  std::lock_guard<std::mutex> lock(link.m_lock);
  m_driver = link.m_driver;
  if (m_driver) ++link.m_calls;
}

MOcmmDriverLink::Call::~Call() {
  if (!m_driver) return;
  std::lock_guard<std::mutex> lock(m_link.m_lock);
  if (--m_link.m_calls == 0) m_link.m_idle.notify_all();
}

void MOcmmDriverLink::Cut() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_driver = nullptr;
  m_idle.wait(lock, [this] { return m_calls == 0; });
}

// --- CCoMOcmmDriver ---

HRESULT CCoMOcmmDriver::UpdateRegistry(BOOL bRegister) {
  const HRESULT hr =
      platform::UpdateClassRegistration(platform::ThisModule(), kOcmmRegistration, bRegister);
  const HRESULT app =
      platform::ApplyRegistryScript(OcmmAppIdScript(), {}, bRegister, KEY_WOW64_64KEY);
  return FAILED(hr) ? hr : app;
}

HRESULT CCoMOcmmDriver::FinalConstruct() {
  FLOW_METHOD(CCoMOcmmDriver, "FinalConstruct");
  RegisterOcmmErrors();
  m_handleLink = std::make_shared<MOcmmDriverLink>(this);
  const HRESULT hr = CCoMLocaliserDriver::FinalConstruct();
  if (FAILED(hr)) m_handleLink->Cut();
  return hr;
}

void CCoMOcmmDriver::FinalRelease() {
  FLOW_METHOD(CCoMOcmmDriver, "FinalRelease");
  m_handleLink->Cut();
  CCoMLocaliserDriver::FinalRelease();
}

HRESULT CCoMOcmmDriver::SetLocale(BSTR locale) {
  if (!locale) return LOCALISER_E_INVALIDARG;
  return CCoMLocaliserDriver::SetLocale(locale);
}

HRESULT CCoMOcmmDriver::Connect(BSTR connectionSettings) {
  if (!connectionSettings) return LOCALISER_E_INVALIDARG;
  return CCoMLocaliserDriver::Connect(connectionSettings);
}

HRESULT CCoMOcmmDriver::Initialise(BSTR measurementSettings,
                                   ILocaliserTriggerProperties* triggerProperties,
                                   ILocaliserTriggerParameters* triggerParameters) {
  return Guarded([&]() -> HRESULT {
    const HRESULT linkResult = GetLink().Check();
    if (FAILED(linkResult)) return linkResult;
    FLOW_METHOD(CCoMOcmmDriver, "ExecuteInitialise");
    if (!measurementSettings || !triggerParameters) return LOCALISER_E_INVALIDARG;
    int status = DeviceDriverStatus_Failed;
    try {
      InitialiseSteps(measurementSettings, triggerProperties, triggerParameters, status);
    } catch (const MException& error) {
      try {
        GetDriver().OnBenignAsynchronousError(error);
      } catch (const MException&) {  // the processor has stopped: logged there
        localiser_driver_detail::LogFailure(error);
      }
      return LOCALISER_E_FAILED;
    }
    return Status(status);
  });
}

void CCoMOcmmDriver::InitialiseSteps(BSTR measurementSettings,
                                     ILocaliserTriggerProperties* triggerProperties,
                                     ILocaliserTriggerParameters* triggerParameters, int& status) {
  CComPtr<IUnknown> consumer;
  double frequency = 0.0;
  localiser_driver_detail::ReadTriggerParameters(triggerParameters, consumer, frequency);
  MTriggerProperties record;
  status = GetDriver().Initialise(MString::FromBSTR(measurementSettings), frequency, record,
                                  consumer);
  if (status == DeviceDriverStatus_Success && triggerProperties) {
    localiser_driver_detail::WriteTriggerProperties(triggerProperties, record);
  }
}

void CCoMOcmmDriver::CreateCalibrationHandleObject(CComPtr<IUnknown>& handle) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteCreateCalibrationHandle");
  CComObject<CCoMOcmmCalibrationHandle>* made = nullptr;
  if (FAILED(CComObject<CCoMOcmmCalibrationHandle>::CreateInstance(&made)) || !made) {
    ThrowError(kDriverCom, _T("ExecuteCreateCalibrationHandle"), _T("CreateInstance"));
  }
  CComPtr<IUnknown> held;
  if (FAILED(made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held.p)))) {
    delete made;
    ThrowError(kDriverCom, _T("ExecuteCreateCalibrationHandle"), _T("QueryInterfaceOnHandle"));
  }
  made->SetDriver(this);
  handle = held;
}

void CCoMOcmmDriver::UnbindCalibrationHandle(IUnknown* handle) {
  CComQIPtr<IOcmmHandleIdentity> identity(handle);
  if (identity) static_cast<CCoMOcmmCalibrationHandle*>(identity.p)->ReleaseDriver();
}

template <class Body>
HRESULT CCoMOcmmDriver::Calibration(const TCHAR* method, Body body) {
  return Guarded([&]() -> HRESULT {
    const HRESULT linkResult = GetLink().Check();
    if (FAILED(linkResult)) return linkResult;
    try {
      body();
      return S_OK;
    } catch (const MException& error) {
      MException reported(error);
      reported.Add(MError(kDriverCom, method, _T("")));
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CCoMOcmmDriver, reported,
                                                    IID_IOcmmCalibration, E_FAIL);
    }
  });
}

HRESULT CCoMOcmmDriver::GetProperties(BSTR* descriptionXml) {
  return CCoMLocaliserDriver::GetProperties(descriptionXml);
}

ULONGLONG CCoMOcmmDriver::HandleId(IOcmmCalibrationHandle* handle) {
  if (!handle) return 0;
  CComQIPtr<IOcmmHandleIdentity> identity(handle);
  return identity ? identity->GetHandleId() : 0;
}

void CCoMOcmmDriver::ExecuteAcquireHandle(ULONGLONG handle) {
  constexpr const TCHAR* method = _T("ExecuteAcquireHandle");
  // A handle without token could never give the driver back.
  if (handle == 0) ThrowError(kDriverCom, method, _T("NullPointer"));
  const int status = GetDriver().Block();
  switch (status) {
    case DeviceDriverStatus_Success:
      m_activeHandle.store(handle);
      return;
    case DeviceDriverStatus_Blocked:
      ThrowError(kDriverCom, method, _T("DriverBusy"));
    case DeviceDriverStatus_Precondition:
      ThrowError(kDriverCom, method, _T("Forbidden"));
    case DeviceDriverStatus_Failed:
      ThrowError(kDriverCom, method, _T("BlockFailed"));
    default:
      ThrowStatusError(method, _T("Unexpected"), status);
  }
}

void CCoMOcmmDriver::ExecuteReleaseHandle(ULONGLONG handle) {
  constexpr const TCHAR* method = _T("ExecuteReleaseHandle");
  ULONGLONG expected = handle;
  if (handle == 0 || !m_activeHandle.compare_exchange_strong(expected, 0)) return;
  const int status = GetDriver().Unblock();
  switch (status) {
    case DeviceDriverStatus_Success:
      return;
    case DeviceDriverStatus_Precondition:
      ThrowError(kDriverCom, method, _T("Forbidden"));
    case DeviceDriverStatus_Failed:
      ThrowError(kDriverCom, method, _T("UnblockFailed"));
    default:
      ThrowStatusError(method, _T("Unexpected"), status);
  }
}

HRESULT CCoMOcmmDriver::AcquireHandle(IOcmmCalibrationHandle* handle) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteAcquireHandle");
  return Calibration(_T("ExecuteAcquireHandle"), [&] {
    ExecuteAcquireHandle(HandleId(handle));
  });
}

HRESULT CCoMOcmmDriver::ReleaseHandle(IOcmmCalibrationHandle* handle) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteReleaseHandle");
  return Calibration(_T("ExecuteReleaseHandle"), [&] {
    ExecuteReleaseHandle(HandleId(handle));
  });
}

HRESULT CCoMOcmmDriver::IsActive(IOcmmCalibrationHandle* handle, VARIANT_BOOL* active) {
  FLOW_METHOD(CCoMOcmmDriver, "ExecuteIsActive");
  return Calibration(_T("ExecuteIsActive"), [&] {
    if (!active) ThrowError(kDriverCom, _T("ExecuteIsActive"), _T("NullPointer"));
    *active = VARIANT_FALSE;
    const ULONGLONG id = HandleId(handle);
    const bool held = id != 0 && m_activeHandle.load() == id &&
                      GetDriver().GetState() == DeviceDriverState::Busy;
    *active = held ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

void CCoMOcmmDriver::ReleaseGoneHandle(ULONGLONG handle) {
  FLOW_METHOD(CCoMOcmmDriver, "ReleaseGoneHandle");
  try {
    ExecuteReleaseHandle(handle);
  } catch (const MException& error) {
    localiser_driver_detail::LogFailure(error);
  }
}

HRESULT CCoMOcmmDriver::AdviseHandleSink(IUnknown* sink, DWORD* cookie) {
  return IConnectionPointImpl<CCoMOcmmDriver, &DIID__ILocaliserDriverEvents>::
      ConnectionPointInterface()
          ->Advise(sink, cookie);
}

void CCoMOcmmDriver::UnadviseHandleSink(DWORD cookie) {
  IConnectionPointImpl<CCoMOcmmDriver, &DIID__ILocaliserDriverEvents>::ConnectionPointInterface()
      ->Unadvise(cookie);
}

// --- CCoMOcmmCalibrationHandle ---

std::shared_ptr<MOcmmDriverLink> CCoMOcmmCalibrationHandle::Binding::Link() {
  std::lock_guard<std::mutex> guard(lock);
  return link;
}

void CCoMOcmmCalibrationHandle::Binding::Detach() {
  std::shared_ptr<MOcmmDriverLink> was;
  DWORD wasCookie = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    detached = true;
    was.swap(link);
    std::swap(wasCookie, cookie);
  }
  if (!was || wasCookie == 0) return;
  MOcmmDriverLink::Call driver(*was);
  if (driver) driver->UnadviseHandleSink(wasCookie);
}

HRESULT CCoMOcmmCalibrationHandle::FinalConstruct() {
  m_id = g_nextOcmmHandleId.fetch_add(1);
  m_binding = std::make_shared<Binding>();
  return S_OK;
}

void CCoMOcmmCalibrationHandle::FinalRelease() {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "FinalRelease");
  if (std::shared_ptr<MOcmmDriverLink> link = m_binding->Link()) {
    MOcmmDriverLink::Call driver(*link);
    if (driver) driver->ReleaseGoneHandle(m_id);
  }
  m_binding->Detach();
}

void CCoMOcmmCalibrationHandle::SetDriver(CCoMOcmmDriver* driver) {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "SetDriver");
  std::lock_guard<std::mutex> objectLock(m_objectLock);
  {
    std::lock_guard<std::mutex> guard(m_binding->lock);
    if (m_binding->detached || m_binding->link == driver->GetHandleLink()) return;
    m_binding->link = driver->GetHandleLink();
  }
  CComObjectNoLock<COcmmHandleSink>* sink = nullptr;
  if (FAILED(CComObjectNoLock<COcmmHandleSink>::CreateInstance(&sink)) || !sink) return;
  sink->m_binding = m_binding;
  CComPtr<IUnknown> held(sink->GetUnknown());
  DWORD cookie = 0;
  if (FAILED(driver->AdviseHandleSink(held, &cookie))) return;
  bool lateDetach = false;
  {
    std::lock_guard<std::mutex> guard(m_binding->lock);
    if (m_binding->detached) {
      lateDetach = true;
    } else {
      m_binding->cookie = cookie;
    }
  }
  if (lateDetach) driver->UnadviseHandleSink(cookie);
}

void CCoMOcmmCalibrationHandle::ReleaseDriver() {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "ReleaseDriver");
  m_binding->Detach();
}

HRESULT CCoMOcmmCalibrationHandle::IsValid(LONG* valid) {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "IsValid");
  if (!valid) {
    MException error(MError(kHandleCom, _T("IsValid"), _T("ArgumentNull")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                  IID_ILocaliserCalibrationHandle, E_FAIL);
  }
  // Bound, and the driver still there: a driver that went cut the link.
  const std::shared_ptr<MOcmmDriverLink> link = m_binding->Link();
  *valid = link && MOcmmDriverLink::Call(*link) ? 1 : 0;
  return S_OK;
}

HRESULT CCoMOcmmCalibrationHandle::IsActive(LONG* active) {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "IsActive");
  try {
    if (!active) ThrowError(kHandleCom, _T("IsActive"), _T("ArgumentNull"));
    *active = 0;
    std::shared_ptr<MOcmmDriverLink> link = m_binding->Link();
    if (!link) return S_OK;
    MOcmmDriverLink::Call driver(*link);
    if (!driver) return S_OK;
    IOcmmCalibration* calibration = driver.operator->();
    SetErrorInfo(0, nullptr);
    VARIANT_BOOL answer = VARIANT_FALSE;
    const HRESULT hr = calibration->IsActive(this, &answer);
    if (FAILED(hr)) ThrowComError(hr, calibration, kHandleCom, _T("IsActive"), _T("IsActive"));
    *active = answer == VARIANT_TRUE ? 1 : 0;
    return S_OK;
  } catch (const MException& error) {
    MException reported(error);
    reported.Add(MError(kHandleCom, _T("IsActive"), _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, reported,
                                                  IID_ILocaliserCalibrationHandle, E_FAIL);
  }
}

HRESULT CCoMOcmmCalibrationHandle::GetDriverState(LocaliserState*) {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "GetDriverState");
  MException error(MError(kHandleCom, _T("IsValid"), _T("NotImplemented")));
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                IID_ILocaliserCalibrationHandle, E_FAIL);
}

template <class Body>
HRESULT CCoMOcmmCalibrationHandle::Forward(const TCHAR* method, bool needsBinding,
                                              Body body) {
  std::lock_guard<std::mutex> objectLock(m_objectLock);
  try {
    std::shared_ptr<MOcmmDriverLink> link = m_binding->Link();
    std::optional<MOcmmDriverLink::Call> driver;
    if (link) driver.emplace(*link);
    if (!driver || !*driver) {
      if (!needsBinding) return S_OK;
      ThrowError(kHandleCom, method, _T("HandleInvalid"));
    }
    CCoMOcmmDriver* target = driver->operator->();
    SetErrorInfo(0, nullptr);
    const HRESULT hr = body(target);
    if (FAILED(hr)) {
      ThrowComError(hr, static_cast<IOcmmCalibration*>(target), kHandleCom, method, method);
    }
    return S_OK;
  } catch (const MException& error) {
    MException reported(error);
    reported.Add(MError(kHandleCom, method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, reported,
                                                  IID_IOcmmCalibrationHandle, E_FAIL);
  }
}

// The handle's own errors before it forwards: under its interface, like the others.
#define OCMM_HANDLE_NULL_CHECK(pointer, method)                                          \
  do {                                                                                      \
    if (!(pointer)) {                                                                       \
      MException error(MError(kHandleCom, _T(method), _T("NullPointer")));                  \
      error.Add(MError(kHandleCom, _T(method), _T("")));                                    \
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,                      \
                                                    IID_IOcmmCalibrationHandle, E_FAIL); \
    }                                                                                       \
  } while (0)

HRESULT CCoMOcmmCalibrationHandle::AcquireHandle() {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "AcquireHandle");
  return Forward(_T("AcquireHandle"), true, [&](CCoMOcmmDriver* driver) {
    return static_cast<IOcmmCalibration*>(driver)->AcquireHandle(this);
  });
}

HRESULT CCoMOcmmCalibrationHandle::ReleaseHandle() {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "ReleaseHandle");
  return Forward(_T("ReleaseHandle"), false, [&](CCoMOcmmDriver* driver) {
    return static_cast<IOcmmCalibration*>(driver)->ReleaseHandle(this);
  });
}

HRESULT CCoMOcmmCalibrationHandle::GetProperties(BSTR* descriptionXml) {
  FLOW_METHOD(CCoMOcmmCalibrationHandle, "GetProperties");
  OCMM_HANDLE_NULL_CHECK(descriptionXml, "GetProperties");
  *descriptionXml = nullptr;
  return Forward(_T("GetProperties"), true, [&](CCoMOcmmDriver* driver) {
    return static_cast<IOcmmCalibration*>(driver)->GetProperties(descriptionXml);
  });
}

