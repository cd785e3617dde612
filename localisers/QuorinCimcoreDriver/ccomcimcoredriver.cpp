#include "localisers/QuorinCimcoreDriver/ccomcimcoredriver.h"

#include <cstdint>
#include <optional>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "localisers/QuorinCimcoreDriver/cimcoreerrors.h"
#include "platform/com/comobject.h"
#include "platform/com/registrar.h"
#include "platform/guid/guid.h"

FLOW_CLASS(CCoMCimcoreDriver);
FLOW_CLASS(CCoMCimcoreCalibrationHandle);

namespace {

constexpr const TCHAR* kDriverCom = CCoMCimcoreDriver::kClassName;
constexpr const TCHAR* kHandleCom = CCoMCimcoreCalibrationHandle::kClassName;

// The server's AppID, which its class key names.
constexpr GUID kCimcoreAppId = {
    0x5D0B7A93, 0x2C4E, 0x4B18, {0x9E, 0x6A, 0x71, 0xC3, 0x0F, 0x58, 0xD2, 0x4B}};

const platform::ClassRegistration kCimcoreRegistration{&CLSID_CCoMCimcoreDriver,
                                                       kCimcoreDriverProgId,
                                                       kCimcoreDriverIndependentProgId,
                                                       u"Arvo II - Romer-Cimcore Localiser",
                                                       u"free",
                                                       &kCimcoreAppId,
                                                       &LIBID_QuorinCimcoreDriver,
                                                       true};

// The executable's AppID: its name, and the executable's key naming it.
platform::RegistryScript CimcoreAppIdScript() {
  const std::u16string id = platform::GuidToString<char16_t>(kCimcoreAppId);
  platform::ScriptKey idKey{
      id, platform::ScriptKeyMode::Normal, {{u"", REG_SZ, u"QuorinCimcoreDriver", 0}}, {}};
  platform::ScriptKey exeKey{u"QuorinCimcoreDriver.EXE", platform::ScriptKeyMode::Normal,
                             {{u"AppID", REG_SZ, id, 0}}, {}};
  platform::ScriptKey appIds{u"AppID", platform::ScriptKeyMode::NoRemove, {}, {idKey, exeKey}};
  return platform::RegistryScript{HKEY_CLASSES_ROOT, {appIds}};
}

// The handles' ids: unique in the process, never 0, never reused.
std::atomic<ULONGLONG> g_nextCimcoreHandleId{1};

// The handle's receiver of the driver's events: it holds the handle's binding weakly (so
// neither the handle nor the driver is kept alive through it) and detaches the binding on
// OnStateChange(Disconnected) without taking the handle's lock. Every other event is taken and
// ignored.
class CCimcoreHandleSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CCimcoreHandleSink)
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
      if (std::shared_ptr<CCoMCimcoreCalibrationHandle::Binding> binding = m_binding.lock()) {
        binding->Detach();
      }
    }
    return S_OK;
  }

  std::weak_ptr<CCoMCimcoreCalibrationHandle::Binding> m_binding;
};

// The handle's window number as the window handle it stands for (sign-extended).
HWND WindowOf(LONG window) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(window));
}

[[noreturn]] void ThrowStatusError(const TCHAR* method, const TCHAR* error, int status) {
  MError raised(kDriverCom, method, error);
  raised.AddParameter(_T("status"), static_cast<LONG>(status));
  ThrowException(MException(raised));
}

}  // namespace

// --- MCimcoreDriverLink ---

MCimcoreDriverLink::Call::Call(MCimcoreDriverLink& link) : m_link(link), m_driver(nullptr) {
  std::lock_guard<std::mutex> lock(link.m_lock);
  m_driver = link.m_driver;
  if (m_driver) ++link.m_calls;
}

MCimcoreDriverLink::Call::~Call() {
  if (!m_driver) return;
  std::lock_guard<std::mutex> lock(m_link.m_lock);
  if (--m_link.m_calls == 0) m_link.m_idle.notify_all();
}

void MCimcoreDriverLink::Cut() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_driver = nullptr;
  m_idle.wait(lock, [this] { return m_calls == 0; });
}

// --- CCoMCimcoreDriver ---

HRESULT CCoMCimcoreDriver::UpdateRegistry(BOOL bRegister) {
  const HRESULT hr =
      platform::UpdateClassRegistration(platform::ThisModule(), kCimcoreRegistration, bRegister);
  const HRESULT app =
      platform::ApplyRegistryScript(CimcoreAppIdScript(), {}, bRegister, KEY_WOW64_64KEY);
  return FAILED(hr) ? hr : app;
}

HRESULT CCoMCimcoreDriver::FinalConstruct() {
  FLOW_METHOD(CCoMCimcoreDriver, "FinalConstruct");
  RegisterCimcoreErrors();
  m_handleLink = std::make_shared<MCimcoreDriverLink>(this);
  const HRESULT hr = CCoMLocaliserDriver::FinalConstruct();
  if (FAILED(hr)) m_handleLink->Cut();
  return hr;
}

void CCoMCimcoreDriver::FinalRelease() {
  FLOW_METHOD(CCoMCimcoreDriver, "FinalRelease");
  m_handleLink->Cut();
  CCoMLocaliserDriver::FinalRelease();
}

HRESULT CCoMCimcoreDriver::Initialise(BSTR measurementSettings,
                                      ILocaliserTriggerProperties* triggerProperties,
                                      ILocaliserTriggerParameters* triggerParameters) {
  return Guarded([&]() -> HRESULT {
    const HRESULT linkResult = GetLink().Check();
    if (FAILED(linkResult)) return linkResult;
    FLOW_METHOD(CCoMCimcoreDriver, "ExecuteInitialise");
    if (!measurementSettings || !triggerProperties || !triggerParameters) {
      return LOCALISER_E_INVALIDARG;
    }
    CComPtr<IUnknown> consumer;
    double frequency = 0.0;
    try {
      localiser_driver_detail::ReadTriggerParameters(triggerParameters, consumer, frequency);
    } catch (const MException& error) {
      localiser_driver_detail::LogFailure(error);
      return LOCALISER_E_INVALIDARG;
    }
    MTriggerProperties record;
    const int status = GetDriver().Initialise(MString::FromBSTR(measurementSettings), frequency,
                                              record, consumer);
    if (status != DeviceDriverStatus_Success) return Status(status);
    try {
      localiser_driver_detail::WriteTriggerProperties(triggerProperties, record);
    } catch (const MException& error) {
      // The driver is Ready and measuring: it is disabled again, and the client hears of the
      // failure as of any other (OnError, then Error).
      GetDriver().Disable();
      try {
        GetDriver().OnBenignAsynchronousError(error);
      } catch (const MException&) {  // the processor has stopped: logged there
        localiser_driver_detail::LogFailure(error);
      }
      return LOCALISER_E_FAILED;
    }
    return S_OK;
  });
}

void CCoMCimcoreDriver::CreateCalibrationHandleObject(CComPtr<IUnknown>& handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteCreateCalibrationHandle");
  CComObject<CCoMCimcoreCalibrationHandle>* made = nullptr;
  if (FAILED(CComObject<CCoMCimcoreCalibrationHandle>::CreateInstance(&made)) || !made) {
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

void CCoMCimcoreDriver::UnbindCalibrationHandle(IUnknown* handle) {
  CComQIPtr<ICimcoreHandleIdentity> identity(handle);
  if (identity) static_cast<CCoMCimcoreCalibrationHandle*>(identity.p)->DetachDriver();
}

template <class Body>
HRESULT CCoMCimcoreDriver::Calibration(const TCHAR* method, Body body) {
  return Guarded([&]() -> HRESULT {
    const HRESULT linkResult = GetLink().Check();
    if (FAILED(linkResult)) return linkResult;
    try {
      body();
      return S_OK;
    } catch (const MException& error) {
      MException reported(error);
      reported.Add(MError(kDriverCom, method, _T("")));
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CCoMCimcoreDriver, reported,
                                                    IID_ICimcoreCalibration, E_FAIL);
    }
  });
}

HRESULT CCoMCimcoreDriver::GetProperties(BSTR* descriptionXml) {
  return CCoMLocaliserDriver::GetProperties(descriptionXml);
}

ULONGLONG CCoMCimcoreDriver::HandleId(ICimcoreCalibrationHandle* handle, const TCHAR* method) {
  if (!handle) ThrowError(kDriverCom, method, _T("NullPointer"));
  CComQIPtr<ICimcoreHandleIdentity> identity(handle);
  return identity ? identity->GetHandleId() : 0;
}

void CCoMCimcoreDriver::ExecuteAcquireHandle(ULONGLONG handle) {
  constexpr const TCHAR* method = _T("ExecuteAcquireHandle");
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

void CCoMCimcoreDriver::ExecuteReleaseHandle(ULONGLONG handle) {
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

HRESULT CCoMCimcoreDriver::AcquireHandle(ICimcoreCalibrationHandle* handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteAcquireHandle");
  return Calibration(_T("ExecuteAcquireHandle"), [&] {
    ExecuteAcquireHandle(HandleId(handle, _T("ExecuteAcquireHandle")));
  });
}

HRESULT CCoMCimcoreDriver::ReleaseHandle(ICimcoreCalibrationHandle* handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteReleaseHandle");
  return Calibration(_T("ExecuteReleaseHandle"), [&] {
    ExecuteReleaseHandle(HandleId(handle, _T("ExecuteReleaseHandle")));
  });
}

HRESULT CCoMCimcoreDriver::IsActive(ICimcoreCalibrationHandle* handle, VARIANT_BOOL* active) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteIsActive");
  return Calibration(_T("ExecuteIsActive"), [&] {
    if (!active) ThrowError(kDriverCom, _T("ExecuteIsActive"), _T("NullPointer"));
    const ULONGLONG id = HandleId(handle, _T("ExecuteIsActive"));
    const bool held = id != 0 && m_activeHandle.load() == id &&
                      GetDriver().GetState() == DeviceDriverState::Busy;
    *active = held ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMCimcoreDriver::GetProbeInfo(ProbeInfo* info) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteGetProbeInfo");
  return Calibration(_T("ExecuteGetProbeInfo"), [&] {
    if (!info) ThrowError(kDriverCom, _T("ExecuteGetProbeInfo"), _T("NullPointer"));
    GetDriver().GetProbeInfo(*info);
  });
}

HRESULT CCoMCimcoreDriver::SetProbeAutodetection(VARIANT_BOOL enable) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteSetProbeAutodetection");
  return Calibration(_T("ExecuteSetProbeAutodetection"),
                     [&] { GetDriver().SetProbeAutodetection(enable == VARIANT_TRUE); });
}

HRESULT CCoMCimcoreDriver::GetProbeAutodetection(VARIANT_BOOL* enabled) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteGetProbeAutodetection");
  return Calibration(_T("ExecuteGetProbeAutodetection"), [&] {
    if (!enabled) ThrowError(kDriverCom, _T("ExecuteGetProbeAutodetection"), _T("NullPointer"));
    *enabled = GetDriver().GetProbeAutodetection() ? VARIANT_TRUE : VARIANT_FALSE;
  });
}

HRESULT CCoMCimcoreDriver::SetActiveProbeNumber(LONG probeNumber) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteSetActiveProbeNumber");
  return Calibration(_T("ExecuteSetActiveProbeNumber"),
                     [&] { GetDriver().SetManualProbeNumber(probeNumber); });
}

HRESULT CCoMCimcoreDriver::GetActiveProbeNumber(LONG* probeNumber) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteGetActiveProbeNumber");
  return Calibration(_T("ExecuteGetActiveProbeNumber"), [&] {
    if (!probeNumber) ThrowError(kDriverCom, _T("ExecuteGetActiveProbeNumber"), _T("NullPointer"));
    *probeNumber = GetDriver().GetActiveProbeNumber();
  });
}

HRESULT CCoMCimcoreDriver::CalibrateActiveProbe(HWND parent) {
  return RunDialog(Dialog::kCalibrateActiveProbe, parent, 0);
}

HRESULT CCoMCimcoreDriver::EditProfileSettings(HWND parent) {
  return RunDialog(Dialog::kEditProfileSettings, parent, 0);
}

HRESULT CCoMCimcoreDriver::SpecialFunctions(HWND parent) {
  return RunDialog(Dialog::kSpecialFunctions, parent, 0);
}

HRESULT CCoMCimcoreDriver::RunDialog(Dialog dialog, HWND parent, ULONGLONG handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ExecuteDialog");
  const TCHAR* method = dialog == Dialog::kCalibrateActiveProbe ? _T("ExecuteCalibrateActiveProbe")
                        : dialog == Dialog::kEditProfileSettings
                            ? _T("ExecuteEditProfileSettings")
                            : _T("ExecuteSpecialFunctions");
  return Calibration(method, [&] {
    try {
      switch (dialog) {
        case Dialog::kCalibrateActiveProbe:
          GetDriver().CalibrateActiveProbe(parent);
          break;
        case Dialog::kEditProfileSettings:
          GetDriver().EditProfileSettings(parent);
          break;
        case Dialog::kSpecialFunctions:
          GetDriver().SpecialFunctions(parent);
          break;
      }
    } catch (const MException&) {
      // Only the holder's failed dialog gives the driver back; another handle's leaves it.
      ULONGLONG expected = handle;
      if (handle != 0 && m_activeHandle.compare_exchange_strong(expected, 0)) {
        GetDriver().Unblock();
      }
      throw;
    }
  });
}

void CCoMCimcoreDriver::ReleaseGoneHandle(ULONGLONG handle) {
  FLOW_METHOD(CCoMCimcoreDriver, "ReleaseGoneHandle");
  try {
    ExecuteReleaseHandle(handle);
  } catch (const MException& error) {
    localiser_driver_detail::LogFailure(error);
  }
}

HRESULT CCoMCimcoreDriver::AdviseHandleSink(IUnknown* sink, DWORD* cookie) {
  return IConnectionPointImpl<CCoMCimcoreDriver, &DIID__ILocaliserDriverEvents>::
      ConnectionPointInterface()
          ->Advise(sink, cookie);
}

void CCoMCimcoreDriver::UnadviseHandleSink(DWORD cookie) {
  IConnectionPointImpl<CCoMCimcoreDriver, &DIID__ILocaliserDriverEvents>::ConnectionPointInterface()
      ->Unadvise(cookie);
}

// --- CCoMCimcoreCalibrationHandle ---

std::shared_ptr<MCimcoreDriverLink> CCoMCimcoreCalibrationHandle::Binding::Link() {
  std::lock_guard<std::mutex> guard(lock);
  return link;
}

void CCoMCimcoreCalibrationHandle::Binding::Detach() {
  std::shared_ptr<MCimcoreDriverLink> was;
  DWORD wasCookie = 0;
  {
    std::lock_guard<std::mutex> guard(lock);
    detached = true;
    was.swap(link);
    std::swap(wasCookie, cookie);
  }
  if (!was || wasCookie == 0) return;
  MCimcoreDriverLink::Call driver(*was);
  if (driver) driver->UnadviseHandleSink(wasCookie);
}

HRESULT CCoMCimcoreCalibrationHandle::FinalConstruct() {
  m_id = g_nextCimcoreHandleId.fetch_add(1);
  m_binding = std::make_shared<Binding>();
  return S_OK;
}

void CCoMCimcoreCalibrationHandle::FinalRelease() {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "FinalRelease");
  if (std::shared_ptr<MCimcoreDriverLink> link = m_binding->Link()) {
    MCimcoreDriverLink::Call driver(*link);
    if (driver) driver->ReleaseGoneHandle(m_id);
  }
  m_binding->Detach();
}

void CCoMCimcoreCalibrationHandle::SetDriver(CCoMCimcoreDriver* driver) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SetDriver");
  std::lock_guard<std::mutex> objectLock(m_objectLock);
  {
    std::lock_guard<std::mutex> guard(m_binding->lock);
    if (m_binding->detached || m_binding->link == driver->GetHandleLink()) return;
    m_binding->link = driver->GetHandleLink();
  }
  CComObjectNoLock<CCimcoreHandleSink>* sink = nullptr;
  if (FAILED(CComObjectNoLock<CCimcoreHandleSink>::CreateInstance(&sink)) || !sink) return;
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

void CCoMCimcoreCalibrationHandle::DetachDriver() {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "DetachDriver");
  m_binding->Detach();
}

HRESULT CCoMCimcoreCalibrationHandle::IsValid(LONG* valid) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "IsValid");
  if (!valid) {
    MException error(MError(kHandleCom, _T("IsValid"), _T("ArgumentNull")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                  IID_ILocaliserCalibrationHandle, E_FAIL);
  }
  // Bound, and the driver still there: a driver that went cut the link.
  const std::shared_ptr<MCimcoreDriverLink> link = m_binding->Link();
  *valid = link && MCimcoreDriverLink::Call(*link) ? 1 : 0;
  return S_OK;
}

HRESULT CCoMCimcoreCalibrationHandle::IsActive(LONG* active) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "IsActive");
  try {
    if (!active) ThrowError(kHandleCom, _T("IsActive"), _T("ArgumentNull"));
    *active = 0;
    std::shared_ptr<MCimcoreDriverLink> link = m_binding->Link();
    if (!link) return S_OK;
    MCimcoreDriverLink::Call driver(*link);
    if (!driver) return S_OK;
    ICimcoreCalibration* calibration = driver.operator->();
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

HRESULT CCoMCimcoreCalibrationHandle::GetDriverState(LocaliserState*) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetDriverState");
  MException error(MError(kHandleCom, _T("GetDriverState"), _T("NotImplemented")));
  return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                IID_ILocaliserCalibrationHandle, E_FAIL);
}

template <class Body>
HRESULT CCoMCimcoreCalibrationHandle::Forward(const TCHAR* method, bool needsBinding,
                                              Body body) {
  std::lock_guard<std::mutex> objectLock(m_objectLock);
  try {
    std::shared_ptr<MCimcoreDriverLink> link = m_binding->Link();
    std::optional<MCimcoreDriverLink::Call> driver;
    if (link) driver.emplace(*link);
    if (!driver || !*driver) {
      if (!needsBinding) return S_OK;
      ThrowError(kHandleCom, method, _T("HandleInvalid"));
    }
    CCoMCimcoreDriver* target = driver->operator->();
    SetErrorInfo(0, nullptr);
    const HRESULT hr = body(target);
    if (FAILED(hr)) {
      ThrowComError(hr, static_cast<ICimcoreCalibration*>(target), kHandleCom, method, method);
    }
    return S_OK;
  } catch (const MException& error) {
    MException reported(error);
    reported.Add(MError(kHandleCom, method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, reported,
                                                  IID_ICimcoreCalibrationHandle, E_FAIL);
  }
}

// The handle's own errors before it forwards: under its interface, like the others.
#define CIMCORE_HANDLE_NULL_CHECK(pointer, method)                                          \
  do {                                                                                      \
    if (!(pointer)) {                                                                       \
      MException error(MError(kHandleCom, _T(method), _T("NullPointer")));                  \
      error.Add(MError(kHandleCom, _T(method), _T("")));                                    \
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,                      \
                                                    IID_ICimcoreCalibrationHandle, E_FAIL); \
    }                                                                                       \
  } while (0)

HRESULT CCoMCimcoreCalibrationHandle::AcquireHandle() {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "AcquireHandle");
  return Forward(_T("AcquireHandle"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->AcquireHandle(this);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::ReleaseHandle() {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "ReleaseHandle");
  return Forward(_T("ReleaseHandle"), false, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->ReleaseHandle(this);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::GetProperties(BSTR* descriptionXml) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetProperties");
  CIMCORE_HANDLE_NULL_CHECK(descriptionXml, "GetProperties");
  *descriptionXml = nullptr;
  return Forward(_T("GetProperties"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetProperties(descriptionXml);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::GetProbeInfo(ProbeInfo* info) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetProbeInfo");
  CIMCORE_HANDLE_NULL_CHECK(info, "GetProbeInfo");
  return Forward(_T("GetProbeInfo"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetProbeInfo(info);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::SetProbeAutodetection(VARIANT_BOOL enable) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SetProbeAutodetection");
  return Forward(_T("SetProbeAutodetection"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->SetProbeAutodetection(enable);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::GetProbeAutodetection(VARIANT_BOOL* enabled) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetProbeAutodetection");
  return Forward(_T("GetProbeAutodetection"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetProbeAutodetection(enabled);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::SetActiveProbeNumber(LONG probeNumber) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SetActiveProbeNumber");
  return Forward(_T("SetActiveProbeNumber"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->SetActiveProbeNumber(probeNumber);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::GetActiveProbeNumber(LONG* probeNumber) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "GetActiveProbeNumber");
  return Forward(_T("GetActiveProbeNumber"), true, [&](CCoMCimcoreDriver* driver) {
    return static_cast<ICimcoreCalibration*>(driver)->GetActiveProbeNumber(probeNumber);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::CalibrateActiveProbe(LONG parent) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "CalibrateActiveProbe");
  return Forward(_T("CalibrateActiveProbe"), true, [&](CCoMCimcoreDriver* driver) {
    return driver->RunDialog(CCoMCimcoreDriver::Dialog::kCalibrateActiveProbe, WindowOf(parent),
                             m_id);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::EditProfileSettings(LONG parent) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "EditProfileSettings");
  return Forward(_T("EditProfileSettings"), true, [&](CCoMCimcoreDriver* driver) {
    return driver->RunDialog(CCoMCimcoreDriver::Dialog::kEditProfileSettings, WindowOf(parent),
                             m_id);
  });
}

HRESULT CCoMCimcoreCalibrationHandle::SpecialFunctions(LONG parent) {
  FLOW_METHOD(CCoMCimcoreCalibrationHandle, "SpecialFunctions");
  return Forward(_T("SpecialFunctions"), true, [&](CCoMCimcoreDriver* driver) {
    return driver->RunDialog(CCoMCimcoreDriver::Dialog::kSpecialFunctions, WindowOf(parent),
                             m_id);
  });
}
