// CCoMArvoCalibControl: the Arvo driver's calibration handle. It keeps its driver alive, lends
// the driver's probe manager to its client while it holds the probe lock (the driver is then
// Busy or Interrupted), and gives the lock back when its last reference goes. Not creatable
// through the registry: the driver makes it.
#pragma once

#include "localisers/QuorinArvoServer/ccomarvodriver.h"

class CCoMArvoCalibControl : public CComObjectRootEx<CComMultiThreadModel>,
                             public IArvoProbeManager,
                             public ILocaliserCalibrationHandle {
 public:
  BEGIN_COM_MAP(CCoMArvoCalibControl)
    COM_INTERFACE_ENTRY(IArvoProbeManager)
    COM_INTERFACE_ENTRY(ILocaliserCalibrationHandle)
  END_COM_MAP()

  // Takes a counted reference to the driver.
  void SetDriver(CCoMArvoDriver* driver);
  // Gives the probe lock back when it holds it, then releases the driver.
  void FinalRelease();

  // IArvoProbeManager.
  HRESULT PrepareProbeForCalibration(LONG probeIndex, IUnknown* pZeq, BSTR* Error) override;
  HRESULT RestoreProbeFromCalibration(BSTR* Error) override;
  HRESULT GetProbeDB(BSTR* db, BSTR* Error) override;
  HRESULT UpdateDB(BSTR db, BSTR* Error) override;
  HRESULT LockProbeDB(VARIANT_BOOL lock, BSTR* Error) override;
  HRESULT GetProbeDefaults(BSTR* probe) override;
  HRESULT SetProbeAutodetection(VARIANT_BOOL enable) override;
  HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) override;
  HRESULT IsProbeAutodetectionSupported(VARIANT_BOOL* supported) override;
  HRESULT GetAutodetectedProbe(USHORT* serialNumber, USHORT* type, BSTR* Error) override;

  // ILocaliserCalibrationHandle.
  HRESULT IsValid(LONG* valid) override;
  HRESULT IsActive(LONG* active) override;
  HRESULT GetDriverState(LocaliserState* state) override;

 private:
  CComPtr<IUnknown> m_driverReference;
  CCoMArvoDriver* m_driver = nullptr;
  cArvoProbeManager* m_manager = nullptr;  // while this object holds the probe lock
};
