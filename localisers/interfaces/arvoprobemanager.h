// The Arvo driver's probe manager, served by its calibration handle: what the driver's own
// windows and the probe-settings control use of the arm's probe database.
#pragma once

#include "platform/com/typelib.h"
#include "platform/oleaut/bstr.h"

// The probe database of the connected arm, lent to one handle object at a time. Every method
// but LockProbeDB and GetAutodetectedProbe answers E_UNEXPECTED unless this handle holds the
// database lock. Error texts are in the driver's language.
struct IArvoProbeManager : IUnknown {
  // Makes probe probeIndex the arm's probe for a tip qualification and hands every arm position
  // to the wizard pZeq (IQuorinZeq) until RestoreProbeFromCalibration.
  virtual HRESULT PrepareProbeForCalibration(LONG probeIndex, IUnknown* pZeq, BSTR* Error) = 0;
  virtual HRESULT RestoreProbeFromCalibration(BSTR* Error) = 0;
  // The database as a tagged XML document (root "MFilerTaggedXml", group "Probes").
  virtual HRESULT GetProbeDB(BSTR* db, BSTR* Error) = 0;
  virtual HRESULT UpdateDB(BSTR db, BSTR* Error) = 0;
  // VARIANT_TRUE takes the lock for this handle, VARIANT_FALSE gives it back.
  virtual HRESULT LockProbeDB(VARIANT_BOOL lock, BSTR* Error) = 0;
  // A new probe's record as a tagged XML document (group "ProbeInfo").
  virtual HRESULT GetProbeDefaults(BSTR* probe) = 0;
  virtual HRESULT SetProbeAutodetection(VARIANT_BOOL enable) = 0;
  virtual HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT IsProbeAutodetectionSupported(VARIANT_BOOL* supported) = 0;
  // The probe the arm last reported (both 0 for none); needs no lock.
  virtual HRESULT GetAutodetectedProbe(USHORT* serialNumber, USHORT* type, BSTR* Error) = 0;

 protected:
  ~IArvoProbeManager() = default;
};
QUORIN_DEFINE_IID(IArvoProbeManager, 0x3320A5FD, 0xDE07, 0x41EB, 0xBF, 0x7F, 0x63, 0xDD, 0xCE, 0x88,
                  0xC4, 0x17);
