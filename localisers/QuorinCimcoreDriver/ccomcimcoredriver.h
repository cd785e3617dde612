// The COM objects of the Romer-Cimcore driver: the driver object CCoMCimcoreDriver (created
// through the registry), which serves the framework's driver interfaces over MCimcoreDriver
// and ICimcoreCalibration for its calibration handles, and the handle
// CCoMCimcoreCalibrationHandle, which only the driver makes.
//
// The handle holds its driver weakly (CCoMCalibrationHandle), so no reference cycle keeps the
// driver, and with it the arm lock, alive once its client has let it go.
#pragma once

#include "framework/driverfw/ccomcalibrationhandle.h"
#include "localisers/QuorinCimcoreDriver/mcimcoredriver.h"
#include "localisers/interfaces/quorincimcoredriver.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"

class CCoMCimcoreCalibrationHandle;

// The handles' id, known only inside the driver's process.
struct ICimcoreHandleIdentity : IUnknown {
  virtual ULONGLONG GetHandleId() = 0;

 protected:
  ~ICimcoreHandleIdentity() = default;
};
QUORIN_DEFINE_IID(ICimcoreHandleIdentity, 0x6C1F0E2A, 0x3B7D, 0x4E59, 0x9A, 0x41, 0x2D, 0x88, 0x5E,
                  0x17, 0xC3, 0x0B);

class CCoMCimcoreDriver
    : public CCoMCalibrationLocaliserDriver<CCoMCimcoreDriver, MCimcoreDriver,
                                            CCoMCimcoreCalibrationHandle>,
      public CComCoClass<CCoMCimcoreDriver, &CLSID_CCoMCimcoreDriver>,
      public ICimcoreControl,
      public ICimcoreCalibration,
      public ISupportErrorInfoImpl<&IID_ICimcoreCalibration>,
      public IConnectionPointImpl<CCoMCimcoreDriver, &DIID__ICimcoreControlEvents>,
      public IConnectionPointImpl<CCoMCimcoreDriver, &IID_IPropertyNotifySink> {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinCimcoreDriver");
  static constexpr const TCHAR* kClassName = _T("CCoMCimcoreDriver");
  static const TCHAR* const kFlowClass;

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

  // A put of the trigger properties that fails after the driver got Ready disables it again
  // and reports the failure (OnError, then Error): 0x80040304.
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                     ILocaliserTriggerParameters* triggerParameters) override;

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

 private:
  // The id of a handle of this process (0 for another object); raises NullPointer for none.
  static ULONGLONG HandleId(ICimcoreCalibrationHandle* handle, const TCHAR* method);
};

class CCoMCimcoreCalibrationHandle
    : public CCoMCalibrationHandle<CCoMCimcoreCalibrationHandle, CCoMCimcoreDriver,
                                   ICimcoreCalibration, ICimcoreCalibrationHandle,
                                   ICimcoreHandleIdentity> {
 public:
  static constexpr const TCHAR* kClassName = _T("CCoMCimcoreCalibrationHandle");
  static const TCHAR* const kFlowClass;

  BEGIN_COM_MAP(CCoMCimcoreCalibrationHandle)
    COM_INTERFACE_ENTRY(ICimcoreCalibrationHandle)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
    COM_INTERFACE_ENTRY(ICimcoreHandleIdentity)
  END_COM_MAP()

  // ILocaliserCalibrationHandle.
  HRESULT GetDriverState(LocaliserState* state) override;

  // ICimcoreCalibrationHandle.
  HRESULT GetProbeInfo(ProbeInfo* info) override;
  HRESULT SetProbeAutodetection(VARIANT_BOOL enable) override;
  HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) override;
  HRESULT SetActiveProbeNumber(LONG probeNumber) override;
  HRESULT GetActiveProbeNumber(LONG* probeNumber) override;
  HRESULT CalibrateActiveProbe(LONG parent) override;
  HRESULT EditProfileSettings(LONG parent) override;
  HRESULT SpecialFunctions(LONG parent) override;
};
