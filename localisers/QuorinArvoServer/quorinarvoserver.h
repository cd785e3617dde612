// Type library of the Arvo driver server (QuorinArvoServer): the driver class CCoMArvoDriver,
// created through the registry by its CLSID or ProgIDs, which serves ILocaliserDriverControl,
// ILocaliserDriverData and the events _ILocaliserDriverEvents (api/interfaces/localiserdriver.h);
// and the probe manager that its calibration handle serves.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "platform/com/typelib.h"

// The library.
inline constexpr GUID LIBID_QuorinArvoServer = {
    0x43B366A4, 0x6424, 0x4651, {0x88, 0x22, 0xD8, 0xE1, 0x4B, 0x8A, 0xBB, 0xB3}};

// The driver's default interface; it has no methods of its own.
struct IArvoControl : IUnknown {
 protected:
  ~IArvoControl() = default;
};
QUORIN_DEFINE_IID(IArvoControl, 0x5391C984, 0x87DF, 0x42D7, 0x90, 0x74, 0xCB, 0x7B, 0x7B, 0x91, 0x16,
                  0xB5);

// The driver's default source: a dispatch interface without methods, never fired.
struct _IArvoControlEvents : IDispatch {
 protected:
  ~_IArvoControlEvents() = default;
};
QUORIN_DEFINE_IID(_IArvoControlEvents, 0x7EA95E4C, 0xAE36, 0x40C9, 0x9D, 0x76, 0x31, 0x50, 0x81, 0x9E,
                  0x55, 0x99);
inline constexpr const IID& DIID__IArvoControlEvents = IID__IArvoControlEvents;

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

inline constexpr CLSID CLSID_CCoMArvoDriver = {
    0x73218772, 0xAF6A, 0x4769, {0x83, 0x5E, 0xB9, 0x6F, 0x73, 0x5D, 0x43, 0x27}};
// The calibration handle (IArvoProbeManager, ILocaliserCalibrationHandle); not creatable.
inline constexpr CLSID CLSID_CCoMArvoCalibControl = {
    0xE689E603, 0x4AD8, 0x442F, {0xA4, 0x63, 0xE6, 0xA4, 0x9C, 0x65, 0x76, 0x94}};

inline constexpr const char16_t* kArvoDriverProgId = u"QuorinArvoServer.ArvoDriver.1";
inline constexpr const char16_t* kArvoDriverIndependentProgId = u"QuorinArvoServer.ArvoDriver";
