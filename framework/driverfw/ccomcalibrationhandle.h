// The calibration handles of a driver server and the driver side that makes and serves them.
//
// CCoMCalibrationHandle<H, T, Calibration, HandleInterface, Identity> is the base of the handle
// class H, which only its driver object T makes. The handle holds its driver weakly: through a
// link that the driver cuts when it goes (the cut waits for handle calls under way), so no
// reference cycle keeps the driver alive once its client has let it go. The handle hears the
// driver's state changes through a sink object of its own (which does not keep the handle
// alive) and detaches on Disconnected without taking the handle's lock. It forwards to T's
// Calibration interface; T knows it by its id (through Identity, known only inside the
// driver's process), never by its address.
//
// CCoMCalibrationLocaliserDriver<T, Driver, H> is the base of T in place of
// CCoMLocaliserDriver<T, Driver>: it makes and unbinds the H objects, owns their link, keeps the
// id of the handle that acquired (blocked) the driver, and releases a handle that goes without
// ReleaseHandle.
//
// H and T each give kClassName (their errors) and kFlowClass (their FLOW_CLASS text).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/tracing.h"
#include "framework/driverfw/ccomlocaliserdriver.h"
#include "framework/driverfw/mdrivercomerror.h"
#include "platform/com/comobject.h"
#include "platform/com/errorinfo.h"

// FLOW_METHOD of a template's method, traced under the concrete class C.
#define CALIBRATION_FLOW_METHOD(C, method)                                           \
  static const TCHAR flowMethodText_[] = _T(method);                                 \
  static std::atomic<bool> flowMethodRegistered_{false};                             \
  RegisterFlowMethod(flowMethodRegistered_, C::kFlowClass, flowMethodText_);         \
  MFlowTraceScope flowScope_(0, 0, C::kFlowClass, flowMethodText_, static_cast<C*>(this))

// The weak link from the handles to their driver object T.
template <class T>
class MDriverLink {
 public:
  explicit MDriverLink(T* driver) : m_driver(driver) {}

  // A call on the driver: the driver stays while the call object lives; null when the link is
  // cut.
  class Call {
   public:
    explicit Call(MDriverLink& link) : m_link(link), m_driver(nullptr) {
      std::lock_guard<std::mutex> lock(link.m_lock);
      m_driver = link.m_driver;
      if (m_driver) ++link.m_calls;
    }
    ~Call() {
      if (!m_driver) return;
      std::lock_guard<std::mutex> lock(m_link.m_lock);
      if (--m_link.m_calls == 0) m_link.m_idle.notify_all();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    T* operator->() const { return m_driver; }
    explicit operator bool() const { return m_driver != nullptr; }

   private:
    MDriverLink& m_link;
    T* m_driver;
  };

  // From now on no call reaches the driver; returns once the calls under way have ended.
  void Cut() {
    std::unique_lock<std::mutex> lock(m_lock);
    m_driver = nullptr;
    m_idle.wait(lock, [this] { return m_calls == 0; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_idle;
  T* m_driver;
  int m_calls = 0;
};

// A handle's link and subscription, shared with its sink (which holds them weakly).
template <class T>
struct MDriverBinding {
  std::mutex lock;  // only for the swap of the link: the detach never waits for a call
  std::shared_ptr<MDriverLink<T>> link;
  DWORD cookie = 0;
  bool detached = false;  // once detached, never bound again

  std::shared_ptr<MDriverLink<T>> Link() {
    std::lock_guard<std::mutex> guard(lock);
    return link;
  }
  void Detach() {
    std::shared_ptr<MDriverLink<T>> was;
    DWORD wasCookie = 0;
    {
      std::lock_guard<std::mutex> guard(lock);
      detached = true;
      was.swap(link);
      std::swap(wasCookie, cookie);
    }
    if (!was || wasCookie == 0) return;
    typename MDriverLink<T>::Call driver(*was);
    if (driver) driver->UnadviseHandleSink(wasCookie);
  }
};

// The handle's receiver of the driver's events: it holds the handle's binding weakly (so
// neither the handle nor the driver is kept alive through it) and detaches the binding on
// OnStateChange(Disconnected) without taking the handle's lock. Every other event is taken and
// ignored.
template <class T>
class CDriverBindingSink : public CComObjectRootEx<CComMultiThreadModel>, public IDispatch {
 public:
  BEGIN_COM_MAP(CDriverBindingSink)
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
      if (std::shared_ptr<MDriverBinding<T>> binding = m_binding.lock()) binding->Detach();
    }
    return S_OK;
  }

  std::weak_ptr<MDriverBinding<T>> m_binding;
};

template <class H, class T, class Calibration, class HandleInterface, class Identity>
class CCoMCalibrationHandle
    : public CComObjectRootEx<CComMultiThreadModel>,
      public HandleInterface,
      public ISupportErrorInfoImpl<&QuorinInterfaceId<HandleInterface>::iid,
                                   &IID_ILocaliserCalibrationHandle>,
      public ILocaliserCalibrationHandle,
      public Identity {
 public:
  using CalibrationInterface = Calibration;
  using IdentityInterface = Identity;

  HRESULT FinalConstruct() {
    m_id = s_nextId.fetch_add(1);
    m_binding = std::make_shared<MDriverBinding<T>>();
    return S_OK;
  }
  // Releases the driver when this handle still holds it, then detaches.
  void FinalRelease() {
    CALIBRATION_FLOW_METHOD(H, "FinalRelease");
    if (std::shared_ptr<MDriverLink<T>> link = m_binding->Link()) {
      typename MDriverLink<T>::Call driver(*link);
      if (driver) driver->ReleaseGoneHandle(m_id);
    }
    m_binding->Detach();
  }

  // Binds the handle to driver and subscribes it to the driver's state changes.
  void SetDriver(T* driver) {
    CALIBRATION_FLOW_METHOD(H, "SetDriver");
    std::lock_guard<std::mutex> objectLock(m_objectLock);
    {
      std::lock_guard<std::mutex> guard(m_binding->lock);
      if (m_binding->detached || m_binding->link == driver->GetHandleLink()) return;
      m_binding->link = driver->GetHandleLink();
    }
    CComObjectNoLock<CDriverBindingSink<T>>* sink = nullptr;
    if (FAILED(CComObjectNoLock<CDriverBindingSink<T>>::CreateInstance(&sink)) || !sink) return;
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
  void DetachDriver() {
    CALIBRATION_FLOW_METHOD(H, "DetachDriver");
    m_binding->Detach();
  }

  // ILocaliserCalibrationHandle (GetDriverState is H's).
  HRESULT IsValid(LONG* valid) override {
    CALIBRATION_FLOW_METHOD(H, "IsValid");
    if (!valid) {
      MException error(MError(H::kClassName, _T("IsValid"), _T("ArgumentNull")));
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error,
                                                    IID_ILocaliserCalibrationHandle, E_FAIL);
    }
    // Bound, and the driver still there: a driver that went cut the link.
    const std::shared_ptr<MDriverLink<T>> link = m_binding->Link();
    *valid = link && typename MDriverLink<T>::Call(*link) ? 1 : 0;
    return S_OK;
  }
  // 0 for a handle without driver.
  HRESULT IsActive(LONG* active) override {
    CALIBRATION_FLOW_METHOD(H, "IsActive");
    try {
      if (!active) ThrowError(H::kClassName, _T("IsActive"), _T("ArgumentNull"));
      *active = 0;
      std::shared_ptr<MDriverLink<T>> link = m_binding->Link();
      if (!link) return S_OK;
      typename MDriverLink<T>::Call driver(*link);
      if (!driver) return S_OK;
      Calibration* calibration = driver.operator->();
      SetErrorInfo(0, nullptr);
      VARIANT_BOOL answer = VARIANT_FALSE;
      const HRESULT hr = calibration->IsActive(this, &answer);
      if (FAILED(hr)) {
        ThrowComError(hr, calibration, H::kClassName, _T("IsActive"), _T("IsActive"));
      }
      *active = answer == VARIANT_TRUE ? 1 : 0;
      return S_OK;
    } catch (const MException& error) {
      MException reported(error);
      reported.Add(MError(H::kClassName, _T("IsActive"), _T("")));
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, reported,
                                                    IID_ILocaliserCalibrationHandle, E_FAIL);
    }
  }

  // The methods of HandleInterface that every handle has.
  HRESULT AcquireHandle() override {
    CALIBRATION_FLOW_METHOD(H, "AcquireHandle");
    return Forward(_T("AcquireHandle"), true,
                   [&](Calibration* driver) { return driver->AcquireHandle(this); });
  }
  HRESULT ReleaseHandle() override {
    CALIBRATION_FLOW_METHOD(H, "ReleaseHandle");
    return Forward(_T("ReleaseHandle"), false,
                   [&](Calibration* driver) { return driver->ReleaseHandle(this); });
  }
  HRESULT GetProperties(BSTR* descriptionXml) override {
    CALIBRATION_FLOW_METHOD(H, "GetProperties");
    if (!descriptionXml) return NullPointer(_T("GetProperties"));
    *descriptionXml = nullptr;
    return Forward(_T("GetProperties"), true,
                   [&](Calibration* driver) { return driver->GetProperties(descriptionXml); });
  }

  ULONGLONG GetHandleId() override { return m_id; }

 protected:
  // Under the object lock: the handle's error for a failure (HandleInvalid when unbound and
  // required), run through body with the driver.
  template <class Body>
  HRESULT Forward(const TCHAR* method, bool needsBinding, Body body) {
    std::lock_guard<std::mutex> objectLock(m_objectLock);
    try {
      std::shared_ptr<MDriverLink<T>> link = m_binding->Link();
      std::optional<typename MDriverLink<T>::Call> driver;
      if (link) driver.emplace(*link);
      if (!driver || !*driver) {
        if (!needsBinding) return S_OK;
        ThrowError(H::kClassName, method, _T("HandleInvalid"));
      }
      T* target = driver->operator->();
      SetErrorInfo(0, nullptr);
      const HRESULT hr = body(target);
      if (FAILED(hr)) {
        ThrowComError(hr, static_cast<Calibration*>(target), H::kClassName, method, method);
      }
      return S_OK;
    } catch (const MException& error) {
      MException reported(error);
      reported.Add(MError(H::kClassName, method, _T("")));
      return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, reported,
                                                    __uuidof(HandleInterface), E_FAIL);
    }
  }
  // The handle's own error before it forwards: under its interface, like the others.
  static HRESULT NullPointer(const TCHAR* method) {
    MException error(MError(H::kClassName, method, _T("NullPointer")));
    error.Add(MError(H::kClassName, method, _T("")));
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_NULL, error, __uuidof(HandleInterface),
                                                  E_FAIL);
  }

 private:
  // The handles' ids: unique in the process, never 0, never reused.
  static inline std::atomic<ULONGLONG> s_nextId{1};

  ULONGLONG m_id = 0;
  std::mutex m_objectLock;
  std::shared_ptr<MDriverBinding<T>> m_binding;
};

template <class T, class Driver, class H>
class CCoMCalibrationLocaliserDriver : public CCoMLocaliserDriver<T, Driver> {
  using Base = CCoMLocaliserDriver<T, Driver>;

 public:
  HRESULT FinalConstruct() {
    m_handleLink = std::make_shared<MDriverLink<T>>(static_cast<T*>(this));
    const HRESULT hr = Base::FinalConstruct();
    if (FAILED(hr)) m_handleLink->Cut();
    return hr;
  }
  // The handles' link is cut first (waiting for their calls), then the driver goes.
  void FinalRelease() {
    CALIBRATION_FLOW_METHOD(T, "FinalRelease");
    m_handleLink->Cut();
    Base::FinalRelease();
  }

  // The calibration handle: made and bound to this object, and unbound again.
  void CreateCalibrationHandleObject(CComPtr<IUnknown>& handle) {
    CALIBRATION_FLOW_METHOD(T, "ExecuteCreateCalibrationHandle");
    CComObject<H>* made = nullptr;
    if (FAILED(CComObject<H>::CreateInstance(&made)) || !made) {
      ThrowError(T::kClassName, _T("ExecuteCreateCalibrationHandle"), _T("CreateInstance"));
    }
    CComPtr<IUnknown> held;
    if (FAILED(made->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&held.p)))) {
      delete made;
      ThrowError(T::kClassName, _T("ExecuteCreateCalibrationHandle"),
                 _T("QueryInterfaceOnHandle"));
    }
    made->SetDriver(static_cast<T*>(this));
    handle = held;
  }
  void UnbindCalibrationHandle(IUnknown* handle) {
    CComQIPtr<typename H::IdentityInterface> identity(handle);
    if (identity) static_cast<H*>(identity.p)->DetachDriver();
  }

  // What a handle that goes while it holds the driver does: the release (an error is logged).
  void ReleaseGoneHandle(ULONGLONG handle) {
    CALIBRATION_FLOW_METHOD(T, "ReleaseGoneHandle");
    try {
      ExecuteReleaseHandle(handle);
    } catch (const MException& error) {
      localiser_driver_detail::LogFailure(error);
    }
  }
  // The handle sinks on the driver's events.
  HRESULT AdviseHandleSink(IUnknown* sink, DWORD* cookie) {
    return EventPoint()->Advise(sink, cookie);
  }
  void UnadviseHandleSink(DWORD cookie) { EventPoint()->Unadvise(cookie); }
  const std::shared_ptr<MDriverLink<T>>& GetHandleLink() const { return m_handleLink; }

 protected:
  // Runs body for a method of the handles' Calibration interface: S_OK, or E_FAIL with the
  // chain as error information.
  template <class Body>
  HRESULT Calibration(const TCHAR* method, Body body) {
    return this->Guarded([&]() -> HRESULT {
      LOCALISER_LINK_CHECK();
      try {
        body();
        return S_OK;
      } catch (const MException& error) {
        MException reported(error);
        reported.Add(MError(T::kClassName, method, _T("")));
        return MDiagnosticsAtl::MExceptionAsErrorinfo(
            T::GetObjectCLSID(), reported, __uuidof(typename H::CalibrationInterface), E_FAIL);
      }
    });
  }
  // Blocks the driver for the handle (an id, not 0) and records it as the holder.
  void ExecuteAcquireHandle(ULONGLONG handle) {
    constexpr const TCHAR* method = _T("ExecuteAcquireHandle");
    // A handle without id could never give the driver back.
    if (handle == 0) ThrowError(T::kClassName, method, _T("NullPointer"));
    const int status = this->GetDriver().Block();
    switch (status) {
      case DeviceDriverStatus_Success:
        m_activeHandle.store(handle);
        return;
      case DeviceDriverStatus_Blocked:
        ThrowError(T::kClassName, method, _T("DriverBusy"));
      case DeviceDriverStatus_Precondition:
        ThrowError(T::kClassName, method, _T("Forbidden"));
      case DeviceDriverStatus_Failed:
        ThrowError(T::kClassName, method, _T("BlockFailed"));
      default:
        ThrowStatusError(method, status);
    }
  }
  // Unblocks the driver when the handle holds it; another handle's release does nothing.
  void ExecuteReleaseHandle(ULONGLONG handle) {
    constexpr const TCHAR* method = _T("ExecuteReleaseHandle");
    if (!ClearHolder(handle)) return;
    const int status = this->GetDriver().Unblock();
    switch (status) {
      case DeviceDriverStatus_Success:
        return;
      case DeviceDriverStatus_Precondition:
        ThrowError(T::kClassName, method, _T("Forbidden"));
      case DeviceDriverStatus_Failed:
        ThrowError(T::kClassName, method, _T("UnblockFailed"));
      default:
        ThrowStatusError(method, status);
    }
  }
  // True when the handle (an id; 0 for none) holds the driver, which is Busy.
  bool Holds(ULONGLONG handle) const {
    return handle != 0 && m_activeHandle.load() == handle &&
           this->GetDriver().GetState() == DeviceDriverState::Busy;
  }
  // Clears the record when the handle (an id; 0 for none) is the holder: true then.
  bool ClearHolder(ULONGLONG handle) {
    ULONGLONG expected = handle;
    return handle != 0 && m_activeHandle.compare_exchange_strong(expected, 0);
  }

 private:
  [[noreturn]] static void ThrowStatusError(const TCHAR* method, int status) {
    MError raised(T::kClassName, method, _T("Unexpected"));
    raised.AddParameter(_T("status"), static_cast<LONG>(status));
    ThrowException(MException(raised));
  }
  IConnectionPoint* EventPoint() {
    return IConnectionPointImpl<T, &DIID__ILocaliserDriverEvents>::ConnectionPointInterface();
  }

  std::shared_ptr<MDriverLink<T>> m_handleLink;
  std::atomic<ULONGLONG> m_activeHandle{0};
};

#undef CALIBRATION_FLOW_METHOD
