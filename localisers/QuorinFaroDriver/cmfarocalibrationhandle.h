// CMFaroCalibrationHandle: what CreateCalibrationHandle gives a configuration control of the
// FARO driver. Through its helper windows (CreateHelperWindow) the control runs FARO's dialogs
// in the driver's process (MFaroDlgs). The handle holds no reference on its driver: the driver
// keeps its attached handles in a set and detaches them when it disconnects or goes; a
// detached handle answers as such. While a handle lives, the server module stays loaded.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "platform/com/comobject.h"
#include "platform/sync/critical_section.h"

class CCoMFaroDriver;

class CMFaroCalibrationHandle : public CComObjectRootEx<CComMultiThreadModel>,
                                public IMFaroCalibrationHandle,
                                public ILocaliserCalibrationHandle {
 public:
  CMFaroCalibrationHandle();
  ~CMFaroCalibrationHandle();

  BEGIN_COM_MAP(CMFaroCalibrationHandle)
    COM_INTERFACE_ENTRY(IMFaroCalibrationHandle)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
  END_COM_MAP()

  // A handle still attached when it goes leaves its driver's set.
  void FinalRelease();

  // IMFaroCalibrationHandle.
  HRESULT CreateHelperWindow(LONG lParent, LONG* hWnd) override;
  // ILocaliserCalibrationHandle.
  HRESULT IsValid(LONG* valid) override;
  HRESULT IsActive(LONG* active) override;
  HRESULT GetDriverState(LocaliserState* state) override;

  // By the driver, under its object lock.
  void Attach(CCoMFaroDriver* driver);
  void Detach();

 private:
  CRITICAL_SECTION m_handleLock;
  CCoMFaroDriver* m_driver = nullptr;  // under m_handleLock
};
