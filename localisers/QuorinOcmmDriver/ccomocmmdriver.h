// The COM objects of the optical-CMM driver: the driver object CCoMOcmmDriver (created through
// the registry), which serves the framework's driver interfaces over MOcmmDriver and
// IOcmmCalibration for its calibration handles, and the handle CCoMOcmmCalibrationHandle, which
// only the driver makes.
//
// The handle holds its driver weakly (CCoMCalibrationHandle), so no reference cycle keeps the
// driver, and with it the server connection and the global lock, alive once its client has let
// it go.
#pragma once

#include "framework/driverfw/ccomcalibrationhandle.h"
#include "localisers/QuorinOcmmDriver/mocmmdriver.h"
#include "localisers/interfaces/quorinocmmdriver.h"
#include "platform/com/connectionpoint.h"
#include "platform/com/errorinfo.h"
#include "platform/com/provideclassinfo.h"

class CCoMOcmmCalibrationHandle;

// The handles' token, known only inside the driver's process.
struct IOcmmHandleIdentity : IUnknown {
  virtual ULONGLONG GetHandleId() = 0;

 protected:
  ~IOcmmHandleIdentity() = default;
};
QUORIN_DEFINE_IID(IOcmmHandleIdentity, 0x5E2B7C14, 0x8A3D, 0x4F61, 0xB2, 0x57, 0x3C, 0x99, 0x6F,
                  0x28, 0xD4, 0x1C);

class CCoMOcmmDriver
    : public CCoMCalibrationLocaliserDriver<CCoMOcmmDriver, MOcmmDriver,
                                            CCoMOcmmCalibrationHandle>,
      public CComCoClass<CCoMOcmmDriver, &CLSID_CCoMOcmmDriver>,
      public ISupportErrorInfoImpl<&IID_IOcmmCalibration>,
      public IOcmmCalibration,
      public IConnectionPointImpl<CCoMOcmmDriver, &IID_IPropertyNotifySink>,
      public IProvideClassInfo2Impl<&CLSID_CCoMOcmmDriver, &IID_IOcmmCalibration,
                                    &DIID__ILocaliserDriverEvents> {
 public:
  static constexpr const TCHAR* kModuleName = _T("QuorinOcmmDriver");
  static constexpr const TCHAR* kClassName = _T("CCoMOcmmDriver");
  static const TCHAR* const kFlowClass;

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

  // A null properties object initialises without reporting; a failure to read the parameters
  // or to report the properties is sent with OnError, the driver goes to Error: 0x80040304.
  HRESULT Initialise(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                     ILocaliserTriggerParameters* triggerParameters) override;

  // IOcmmCalibration (E_FAIL with error information on failure; GetProperties is also
  // ILocaliserDriverControl's).
  HRESULT GetProperties(BSTR* descriptionXml) override;
  HRESULT AcquireHandle(IOcmmCalibrationHandle* handle) override;
  HRESULT ReleaseHandle(IOcmmCalibrationHandle* handle) override;
  HRESULT IsActive(IOcmmCalibrationHandle* handle, VARIANT_BOOL* active) override;

 private:
  // The token of a handle of this process (0 for another object).
  static ULONGLONG HandleId(IOcmmCalibrationHandle* handle);
  void InitialiseSteps(BSTR measurementSettings, ILocaliserTriggerProperties* triggerProperties,
                       ILocaliserTriggerParameters* triggerParameters, int& status);
};

class CCoMOcmmCalibrationHandle
    : public CCoMCalibrationHandle<CCoMOcmmCalibrationHandle, CCoMOcmmDriver, IOcmmCalibration,
                                   IOcmmCalibrationHandle, IOcmmHandleIdentity> {
 public:
  static constexpr const TCHAR* kClassName = _T("CCoMOcmmCalibrationHandle");
  static const TCHAR* const kFlowClass;

  BEGIN_COM_MAP(CCoMOcmmCalibrationHandle)
    COM_INTERFACE_ENTRY(IOcmmCalibrationHandle)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
    COM_INTERFACE_ENTRY(IOcmmHandleIdentity)
  END_COM_MAP()

  // ILocaliserCalibrationHandle.
  HRESULT GetDriverState(LocaliserState* state) override;
};
