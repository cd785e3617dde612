// The COM objects of the Romer-Cimcore driver: the driver object CCoMCimcoreDriver (created
// through the registry), which serves the framework's driver interfaces over MCimcoreDriver
// and ICimcoreCalibration for its calibration handles, and the handle
// CCoMCimcoreCalibrationHandle, which only the driver makes.
//
// The handle holds its driver weakly: through a link that the driver cuts when it goes (the
// cut waits for handle calls under way), so no reference cycle keeps the driver, and with it
// the arm lock, alive once its client has let it go. The handle hears the driver's state
// changes through a sink object of its own (which does not keep the handle alive) and
// detaches on Disconnected without taking the handle's lock. The driver knows the handle that
// acquired it by the handle's id, never by its address; a handle that goes without
// ReleaseHandle releases the driver.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "framework/driverfw/ccomlocaliserdriver.h"
#include "localisers/QuorinCimcoreDriver/mcimcoredriver.h"
#include "localisers/interfaces/quorincimcoredriver.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"

class CCoMCimcoreDriver;

// The handles' id, known only inside the driver's process.
struct ICimcoreHandleIdentity : IUnknown {
  virtual ULONGLONG GetHandleId() = 0;

 protected:
  ~ICimcoreHandleIdentity() = default;
};
QUORIN_DEFINE_IID(ICimcoreHandleIdentity, 0x6C1F0E2A, 0x3B7D, 0x4E59, 0x9A, 0x41, 0x2D, 0x88, 0x5E,
                  0x17, 0xC3, 0x0B);

// The weak link from the handles to their driver object.
class MCimcoreDriverLink {
 public:
  explicit MCimcoreDriverLink(CCoMCimcoreDriver* driver) : m_driver(driver) {}

  // A call on the driver: the driver stays while the call object lives; null when the link is
  // cut.
  class Call {
   public:
    explicit Call(MCimcoreDriverLink& link);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    CCoMCimcoreDriver* operator->() const { return m_driver; }
    explicit operator bool() const { return m_driver != nullptr; }

   private:
    MCimcoreDriverLink& m_link;
    CCoMCimcoreDriver* m_driver;
  };

  // From now on no call reaches the driver; returns once the calls under way have ended.
  void Cut();

 private:
  std::mutex m_lock;
  std::condition_variable m_idle;
  CCoMCimcoreDriver* m_driver;
  int m_calls = 0;
};

class CCoMCimcoreDriver
    : public CCoMLocaliserDriver<CCoMCimcoreDriver, MCimcoreDriver>,
      public CComCoClass<CCoMCimcoreDriver, &CLSID_CCoMCimcoreDriver>,
      public ICimcoreControl,
      public ICimcoreCalibration,
      public ISupportErrorInfoImpl<&IID_ICimcoreCalibration>,
      public IConnectionPointImpl<CCoMCimcoreDriver, &DIID__ICimcoreControlEvents>,
      public IConnectionPointImpl<CCoMCimcoreDriver, &IID_IPropertyNotifySink> {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinCimcoreDriver");
  static constexpr const TCHAR* kClassName = _T("CCoMCimcoreDriver");

  static HRESULT UpdateRegistry(BOOL bRegister);

  BEGIN_COM_MAP(CCoMCimcoreDriver)
    COM_INTERFACE_ENTRY(ICimcoreControl)
    COM_INTERFACE_ENTRY(ICimcoreCalibration)
    COM_INTERFACE_ENTRY(ILocaliserDriverControl)
    COM_INTERFACE_ENTRY(ILocaliserDriverData)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_CONNECTION_POINT_MAP(CCoMCimcoreDriver)
    CONNECTION_POINT_ENTRY(DIID__ICimcoreControlEvents)
    CONNECTION_POINT_ENTRY(DIID__ILocaliserDriverEvents)
    CONNECTION_POINT_ENTRY(IID_IPropertyNotifySink)
  END_CONNECTION_POINT_MAP()

  HRESULT FinalConstruct();
  // The handles' link is cut first (waiting for their calls), then the driver goes.
  void FinalRelease();

  // A put of the trigger properties that fails after the driver got Ready disables it again
  // and reports the failure (OnError, then Error): 0x80040304.
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                     ILocaliserTriggerParameters* triggerParameters) override;

  // The calibration handle: made and bound to this object, and unbound again.
  void CreateCalibrationHandleObject(CComPtr<IUnknown>& handle);
  void UnbindCalibrationHandle(IUnknown* handle);

  // ICimcoreCalibration (E_FAIL with error information on failure).
  HRESULT GetProperties(BSTR* descriptionXml) override;
  HRESULT AcquireHandle(ICimcoreCalibrationHandle* handle) override;
  HRESULT ReleaseHandle(ICimcoreCalibrationHandle* handle) override;
  HRESULT IsActive(ICimcoreCalibrationHandle* handle, VARIANT_BOOL* active) override;
  HRESULT GetProbeInfo(ProbeInfo* info) override;
  HRESULT SetProbeAutodetection(VARIANT_BOOL enable) override;
  HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) override;
  HRESULT SetActiveProbeNumber(LONG probeNumber) override;
  HRESULT GetActiveProbeNumber(LONG* probeNumber) override;
  HRESULT CalibrateActiveProbe(HWND parent) override;
  HRESULT EditProfileSettings(HWND parent) override;
  HRESULT SpecialFunctions(HWND parent) override;

  // For the handles, through their link. A dialog of a handle (id; 0 for a caller that is no
  // handle) that fails unblocks the driver only when that handle acquired it, and then clears
  // the record; the result is the ICimcoreCalibration method's.
  enum class Dialog { kCalibrateActiveProbe, kEditProfileSettings, kSpecialFunctions };
  HRESULT RunDialog(Dialog dialog, HWND parent, ULONGLONG handle);
  // What a handle that goes while it holds the driver does: the release (an error is logged).
  void ReleaseGoneHandle(ULONGLONG handle);
  // The handle sinks on the driver's events.
  HRESULT AdviseHandleSink(IUnknown* sink, DWORD* cookie);
  void UnadviseHandleSink(DWORD cookie);
  const std::shared_ptr<MCimcoreDriverLink>& GetHandleLink() const { return m_handleLink; }

 private:
  // Runs body for an ICimcoreCalibration method (traced as method): S_OK, or E_FAIL with the
  // chain as error information.
  template <class Body>
  HRESULT Calibration(const TCHAR* method, Body body);
  // The id of a handle of this process (0 for another object); raises NullPointer for none.
  static ULONGLONG HandleId(ICimcoreCalibrationHandle* handle, const TCHAR* method);
  void ExecuteAcquireHandle(ULONGLONG handle);
  void ExecuteReleaseHandle(ULONGLONG handle);

  std::shared_ptr<MCimcoreDriverLink> m_handleLink;
  std::atomic<ULONGLONG> m_activeHandle{0};
};

class CCoMCimcoreCalibrationHandle : public CComObjectRootEx<CComMultiThreadModel>,
                                     public ICimcoreCalibrationHandle,
                                     public ISupportErrorInfoImpl<&IID_ICimcoreCalibrationHandle,
                                                                  &IID_ILocaliserCalibrationHandle>,
                                     public ILocaliserCalibrationHandle,
                                     public ICimcoreHandleIdentity {
 public:
  static constexpr const TCHAR* kClassName = _T("CCoMCimcoreCalibrationHandle");

  BEGIN_COM_MAP(CCoMCimcoreCalibrationHandle)
    COM_INTERFACE_ENTRY(ICimcoreCalibrationHandle)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
    COM_INTERFACE_ENTRY(ICimcoreHandleIdentity)
  END_COM_MAP()

  HRESULT FinalConstruct();
  // Releases the driver when this handle still holds it, then detaches.
  void FinalRelease();

  // Binds the handle to driver and subscribes it to the driver's state changes.
  void SetDriver(CCoMCimcoreDriver* driver);
  void DetachDriver();

  // ILocaliserCalibrationHandle.
  HRESULT IsValid(LONG* valid) override;
  HRESULT IsActive(LONG* active) override;
  HRESULT GetDriverState(LocaliserState* state) override;

  // ICimcoreCalibrationHandle.
  HRESULT AcquireHandle() override;
  HRESULT ReleaseHandle() override;
  HRESULT GetProperties(BSTR* descriptionXml) override;
  HRESULT GetProbeInfo(ProbeInfo* info) override;
  HRESULT SetProbeAutodetection(VARIANT_BOOL enable) override;
  HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) override;
  HRESULT SetActiveProbeNumber(LONG probeNumber) override;
  HRESULT GetActiveProbeNumber(LONG* probeNumber) override;
  HRESULT CalibrateActiveProbe(LONG parent) override;
  HRESULT EditProfileSettings(LONG parent) override;
  HRESULT SpecialFunctions(LONG parent) override;

  ULONGLONG GetHandleId() override { return m_id; }

  // The link and the subscription, shared with the sink (which holds them weakly).
  struct Binding {
    std::mutex lock;  // only for the swap of the link: the detach never waits for a call
    std::shared_ptr<MCimcoreDriverLink> link;
    DWORD cookie = 0;
    bool detached = false;  // once detached, never bound again
    std::shared_ptr<MCimcoreDriverLink> Link();
    void Detach();
  };

 private:
  // Under the object lock: the handle's error for a failure (HandleInvalid when unbound
  // and required), run through body with the driver.
  template <class Body>
  HRESULT Forward(const TCHAR* method, bool needsBinding, Body body);

  ULONGLONG m_id = 0;
  std::mutex m_objectLock;
  std::shared_ptr<Binding> m_binding;
};
