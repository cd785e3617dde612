// Type library of the scanner service (SCANNERSERVICELib), as far as its clients use it: the
// scanner control object, created by ProgID, through which a client initialises the service and
// reaches the scanner module it hosts, and the capture run, a client's handle on the scanner's
// acquisition. Every call crosses into the service's process; failures are HRESULTs with COM
// error information for the called interface.
#pragma once

#include "platform/com/typelib.h"

inline constexpr const char16_t* kScannerControlProgId = u"Quorin.ScannerService.ScannerControl.3";
inline constexpr const char16_t* kCaptureRunProgId = u"Quorin.ScannerService.CaptureRun.3";

// The client's lifetick responder, an outside in-process class: the service follows the
// client's liveness through it (IID_Lifetick).
inline constexpr const char16_t* kLifetickResponderProgId = u"Quorin.LifetickResponder.3";
inline constexpr IID IID_Lifetick = {
    0x75E6D25A, 0xA9A0, 0x3FF9, {0x9C, 0x5E, 0xCD, 0x00, 0x70, 0xF3, 0x74, 0x00}};

inline constexpr CLSID CLSID_CoMCaptureRun = {
    0x4A90CB65, 0x0971, 0x3824, {0x88, 0xCA, 0x0E, 0x4B, 0x8A, 0x93, 0x25, 0xEF}};

// Dual. The scanner control object (CoMScannerControl).
struct DIScannerControlD : IDispatch {
  // The scanner module the service hosts (the scanner driver's DICoMScannerModuleKeskD); null
  // when the service has none.
  virtual HRESULT GetScannerModule(IUnknown** module) = 0;
  // The scanner's trigger switch (DISwitch); "NotInitialised" before the service is.
  virtual HRESULT GetTriggerSwitch(IUnknown** triggerSwitch) = 0;

 protected:
  ~DIScannerControlD() = default;
};
QUORIN_DEFINE_IID(DIScannerControlD, 0xBAC56B45, 0xBBAB, 0x3E71, 0x84, 0x7F, 0x6F, 0x19, 0x7F, 0x44,
                  0xC5, 0x01);

// Dual; of the scanner control object.
struct DIScannerService : IDispatch {
  // Registers the responder's lifetick (IID_Lifetick; "QueryLifetick" without it) with the
  // service's watchdog in place of the one before; the service's first initialisation loads
  // its configuration and creates the scanner module with its objects.
  virtual HRESULT Initialise(IUnknown* lifetickResponder) = 0;

 protected:
  ~DIScannerService() = default;
};
QUORIN_DEFINE_IID(DIScannerService, 0x93F98B45, 0xA30B, 0x3AF5, 0x9E, 0x30, 0xEA, 0x6F, 0xAD, 0x1D,
                  0x67, 0x67);

// Dual. The interface of clients in other processes.
struct DICaptureRunD : IDispatch {
  // The run's captured data (DICoMCapturedData, DICapturedDataWait).
  virtual HRESULT GetCapturedData(IUnknown** capturedData) = 0;
  // Makes the scanner ready through this run (a ready client of the service); the service
  // acquires while it has a ready client.
  virtual HRESULT ReadyScanner() = 0;
  // Leaves it again; fails while the run is started.
  virtual HRESULT FinishScanner() = 0;
  virtual HRESULT IsReady(VARIANT_BOOL* ready) = 0;
  // Starts taking the accepted lines; the cookie is what Stop needs.
  virtual HRESULT Start(IUnknown** cookie) = 0;
  virtual HRESULT Stop(IUnknown* cookie) = 0;
  virtual HRESULT IsRunning(VARIANT_BOOL* running) = 0;

 protected:
  ~DICaptureRunD() = default;
};
QUORIN_DEFINE_IID(DICaptureRunD, 0xDD3E8A56, 0x593D, 0x3253, 0xB9, 0x2A, 0xEB, 0x17, 0xA1, 0x1D,
                  0x11, 0xD8);
