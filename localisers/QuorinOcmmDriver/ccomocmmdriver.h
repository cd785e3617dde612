// The COM objects of the optical-CMM driver: the driver object CCoMOcmmDriver (created through
// the registry), which serves the framework's driver interfaces over MOcmmDriver and
// IOcmmCalibration for its calibration handles, and the handle CCoMOcmmCalibrationHandle, which
// only the driver makes.
//
// The handle holds its driver weakly: through a link that the driver cuts when it goes (the
// cut waits for handle calls under way), so no reference cycle keeps the driver, and with it
// the server connection and the global lock, alive once its client has let it go. The handle
// hears the driver's state changes through a sink object of its own (which does not keep the
// handle alive) and detaches on Disconnected without taking the handle's lock. The driver knows
// the handle that acquired it by the handle's token, never by its address; a handle that goes
// without ReleaseHandle releases the driver.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "framework/driverfw/ccomlocaliserdriver.h"
#include "localisers/QuorinOcmmDriver/mocmmdriver.h"
#include "localisers/interfaces/quorinocmmdriver.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "platform/com/provideclassinfo.h"

class CCoMOcmmDriver;

// The handles' token, known only inside the driver's process.
struct IOcmmHandleIdentity : IUnknown {
  virtual ULONGLONG GetHandleId() = 0;

 protected:
  ~IOcmmHandleIdentity() = default;
};
QUORIN_DEFINE_IID(IOcmmHandleIdentity, 0x5E2B7C14, 0x8A3D, 0x4F61, 0xB2, 0x57, 0x3C, 0x99, 0x6F,
                  0x28, 0xD4, 0x1C);

// The weak link from the handles to their driver object.
class MOcmmDriverLink {
 public:
  explicit MOcmmDriverLink(CCoMOcmmDriver* driver) : m_driver(driver) {}

  // A call on the driver: the driver stays while the call object lives; null when the link is
  // cut.
  class Call {
   public:
    explicit Call(MOcmmDriverLink& link);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    CCoMOcmmDriver* operator->() const { return m_driver; }
    explicit operator bool() const { return m_driver != nullptr; }

   private:
    MOcmmDriverLink& m_link;
    CCoMOcmmDriver* m_driver;
  };

  // From now on no call reaches the driver; returns once the calls under way have ended.
  void Cut();

 private:
  std::mutex m_lock;
  std::condition_variable m_idle;
  CCoMOcmmDriver* m_driver;
  int m_calls = 0;
};

class CCoMOcmmDriver
    : public CCoMLocaliserDriver<CCoMOcmmDriver, MOcmmDriver>,
      public CComCoClass<CCoMOcmmDriver, &CLSID_CCoMOcmmDriver>,
      public ISupportErrorInfoImpl<&IID_IOcmmCalibration>,
      public IOcmmCalibration,
      public IConnectionPointImpl<CCoMOcmmDriver, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMOcmmDriver, &IID_IOcmmCalibration,
                                    &DIID__ILocaliserDriverEvents> {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinOcmmDriver");
  static constexpr const TCHAR* kClassName = _T("CCoMOcmmDriver");

  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(CCoMOcmmDriver)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ILocaliserDriverControl)
    COM_INTERFACE_ENTRY(ILocaliserDriverData)
    COM_INTERFACE_ENTRY(IOcmmCalibration)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    COM_INTERFACE_ENTRY(IProvideClassInfo2)
    COM_INTERFACE_ENTRY(IProvideClassInfo)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMOcmmDriver)
    CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct();
  // The handles' link is cut first (waiting for their calls), then the driver goes.
  void FinalRelease();

  // A null text does nothing: 0x80040303.
  HRESULT SetLocale(BSTR locale) override;
  HRESULT Connect(BSTR connectionSettings) override;
  // A null properties object initialises without reporting; a failure to read the parameters
  // or to report the properties is sent with OnError, the driver goes to Error: 0x80040304.
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                     ILocaliserTriggerParameters* triggerParameters) override;

  // The calibration handle: made and bound to this object, and unbound again.
  void CreateCalibrationHandleObject(CComPtr<IUnknown>& handle);
  void UnbindCalibrationHandle(IUnknown* handle);

  // IOcmmCalibration (E_FAIL with error information on failure; GetProperties is also
  // ILocaliserDriverControl's).
  HRESULT GetProperties(BSTR* descriptionXml) override;
  HRESULT AcquireHandle(IOcmmCalibrationHandle* handle) override;
  HRESULT ReleaseHandle(IOcmmCalibrationHandle* handle) override;
  HRESULT IsActive(IOcmmCalibrationHandle* handle, VARIANT_BOOL* active) override;

  // What a handle that goes while it holds the driver does: the release (an error is logged).
  void ReleaseGoneHandle(ULONGLONG handle);
  // The handle sinks on the driver's events.
  HRESULT AdviseHandleSink(IUnknown* sink, DWORD* cookie);
  void UnadviseHandleSink(DWORD cookie);
  const std::shared_ptr<MOcmmDriverLink>& GetHandleLink() const { return m_handleLink; }

 private:
  // Runs body for an IOcmmCalibration method: S_OK, or E_FAIL with the chain as error
  // information.
  template <class Body>
  HRESULT Calibration(const TCHAR* method, Body body);
  // The token of a handle of this process (0 for another object).
  static ULONGLONG HandleId(IOcmmCalibrationHandle* handle);
  void ExecuteAcquireHandle(ULONGLONG handle);
  void ExecuteReleaseHandle(ULONGLONG handle);
  void InitialiseSteps(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                       ILocaliserTriggerParameters* triggerParameters, int& status);

  std::shared_ptr<MOcmmDriverLink> m_handleLink;
  std::atomic<ULONGLONG> m_activeHandle{0};
};

class CCoMOcmmCalibrationHandle : public CComObjectRootEx<CComMultiThreadModel>,
                                  public IOcmmCalibrationHandle,
                                  public ISupportErrorInfoImpl<&IID_IOcmmCalibrationHandle,
                                                               &IID_ILocaliserCalibrationHandle>,
                                  public ILocaliserCalibrationHandle,
                                  public IOcmmHandleIdentity {
 public:
  static constexpr const TCHAR* kClassName = _T("CCoMOcmmCalibrationHandle");

  BEGIN_COM_MAP(CCoMOcmmCalibrationHandle)
    COM_INTERFACE_ENTRY(IOcmmCalibrationHandle)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
    COM_INTERFACE_ENTRY(IOcmmHandleIdentity)
  END_COM_MAP()

  HRESULT FinalConstruct();
  // Releases the driver when this handle still holds it, then detaches.
  void FinalRelease();

  // Binds the handle to driver and subscribes it to the driver's state changes.
  void SetDriver(CCoMOcmmDriver* driver);
  void ReleaseDriver();

  // ILocaliserCalibrationHandle. IsActive of a handle without driver answers 0.
  HRESULT IsValid(LONG* valid) override;
  HRESULT IsActive(LONG* active) override;
  HRESULT GetDriverState(LocaliserState* state) override;

  // IOcmmCalibrationHandle.
  HRESULT AcquireHandle() override;
  HRESULT ReleaseHandle() override;
  HRESULT GetProperties(BSTR* descriptionXml) override;

  ULONGLONG GetHandleId() override { return m_id; }

  // The link and the subscription, shared with the sink (which holds them weakly).
  struct Binding {
    std::mutex lock;  // only for the swap of the link: the detach never waits for a call
    std::shared_ptr<MOcmmDriverLink> link;
    DWORD cookie = 0;
    bool detached = false;  // once detached, never bound again
    std::shared_ptr<MOcmmDriverLink> Link();
    void Detach();
  };

 private:
  // Under the object lock: the handle's error for a failure (HandleInvalid when unbound and
  // required), run through body with the driver.
  template <class Body>
  HRESULT Forward(const TCHAR* method, bool needsBinding, Body body);

  ULONGLONG m_id = 0;
  std::mutex m_objectLock;
  std::shared_ptr<Binding> m_binding;
};
