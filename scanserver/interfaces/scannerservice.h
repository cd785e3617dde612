// Type library of the scanner service (SCANNERSERVICELib), as far as its clients use it: the
// scanner control object, created by ProgID, through which a client initialises the service and
// reaches the scanner module it hosts, and the capture run, a client's handle on the scanner's
// acquisition, with its capture settings, captured data and events (the service's scanner-line
// objects appear as IUnknown). Every call crosses into the service's process; failures are
// HRESULTs with COM error information for the called interface.
#pragma once

#include "platform/chars/tchar.h"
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

// Dual. The capture run's interface of clients in other processes.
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

// Dual; obtained from the run. A frame is accepted while the lines so far stay below
// NumScanLines (or it is negative), it lies from StartFrame to EndFrame (negative: no end),
// TriggerMode is not 0, and TriggerMode is -1 or (frame - StartFrame) is a multiple of
// TriggerFrequency.
struct DICaptureSettings : IDispatch {
  virtual HRESULT put_NumScanLines(LONG count) = 0;
  virtual HRESULT get_NumScanLines(LONG* count) = 0;
  virtual HRESULT put_Mode(LONG mode) = 0;
  virtual HRESULT get_Mode(LONG* mode) = 0;
  virtual HRESULT put_TriggerMode(LONG mode) = 0;
  virtual HRESULT get_TriggerMode(LONG* mode) = 0;
  virtual HRESULT put_TriggerFrequency(LONG frequency) = 0;
  virtual HRESULT get_TriggerFrequency(LONG* frequency) = 0;
  virtual HRESULT put_StartFrame(LONG frame) = 0;
  virtual HRESULT get_StartFrame(LONG* frame) = 0;
  virtual HRESULT put_EndFrame(LONG frame) = 0;
  virtual HRESULT get_EndFrame(LONG* frame) = 0;
  virtual HRESULT IsFrameValid(LONG frame, LONG numCaptured, VARIANT_BOOL* valid) = 0;
  virtual HRESULT IncrementNumScanLines(LONG count) = 0;
  // Makes the scanner's current frame the run's end frame and returns it; the run then rejects
  // later lines with rejection type 2.
  virtual HRESULT EndWithCurrentFrame(LONG* frame) = 0;
  virtual HRESULT IsCriticalScan(VARIANT_BOOL* critical) = 0;
  virtual HRESULT put_PointType(LONG type) = 0;
  virtual HRESULT get_PointType(LONG* type) = 0;

 protected:
  ~DICaptureSettings() = default;
};
QUORIN_DEFINE_IID(DICaptureSettings, 0xC5994245, 0xB0A3, 0x3E7C, 0x97, 0x17, 0x46, 0xF1, 0x8C, 0x97,
                  0x3C, 0xC9);

// Dual. The run's buffer of accepted lines, per channel; the index a read returns is the
// line's frame number, -1 when no line waits.
struct DICoMCapturedData : IDispatch {
  virtual HRESULT NumLinesAdded(LONG* count) = 0;
  virtual HRESULT AddScanLine(IUnknown* line) = 0;
  virtual HRESULT GetScanLine(IUnknown** line, LONG* index) = 0;
  // Each channel keeps at most size lines, dropping the oldest.
  virtual HRESULT SetFixedSize(LONG size) = 0;
  // Takes the waiting line with the smallest frame number as the binary form of its stripe
  // (VT_ARRAY | VT_UI1); index -1 and an empty VARIANT when none waits.
  virtual HRESULT GetScanLineSerialized(VARIANT* stripe, LONG* index) = 0;

 protected:
  ~DICoMCapturedData() = default;
};
QUORIN_DEFINE_IID(DICoMCapturedData, 0x0E098A55, 0x3EC2, 0x3592, 0xA4, 0x59, 0xEA, 0xEA, 0x96, 0x9F,
                  0x12, 0x27);

// Dual. Waits for lines (time-outs in milliseconds, INFINITE without limit); the read after the
// wait gives index -1 when no line came.
struct DICapturedDataWait : IDispatch {
  virtual HRESULT WaitForScanLine(ULONG timeout, IUnknown** line, LONG* index) = 0;
  virtual HRESULT WaitForScanLineFromChannel(ULONG timeout, LONG channel, IUnknown** line,
                                             LONG* index) = 0;
  virtual HRESULT WaitForScanLineSerialized(ULONG timeout, VARIANT* stripe, LONG* index) = 0;

 protected:
  ~DICapturedDataWait() = default;
};
QUORIN_DEFINE_IID(DICapturedDataWait, 0xAED363F8, 0x1C64, 0x36DB, 0x8A, 0x2A, 0xD0, 0x56, 0x0F,
                  0x6C, 0xAD, 0x22);

// Events of the run (dispatch interface), every argument VT_I4:
//   DISPID 1 OnScanlineRejectedChannel(LONG frame, LONG channel, LONG rejectionType)
//       1 before the start frame, 2 after the end frame, 3 the channel's quota is reached,
//       4 off the trigger grid, 6 or 7 the real-time flag does not match the run's mode
//   DISPID 2 OnScanlineAcceptedChannel(LONG frame, LONG channel, LONG numberAccepted)
//   DISPID 3 OnStopped()
struct _DCoMCaptureRunEvents2 : IDispatch {
 protected:
  ~_DCoMCaptureRunEvents2() = default;
};
QUORIN_DEFINE_IID(_DCoMCaptureRunEvents2, 0x90CB6B07, 0x8DB5, 0x3D51, 0x94, 0x8A, 0x11, 0x13, 0xB5,
                  0xA2, 0x86, 0xF3);
inline constexpr const IID& DIID__DCoMCaptureRunEvents2 = IID__DCoMCaptureRunEvents2;

inline constexpr DISPID DISPID_OnScanlineRejectedChannel = 1;
inline constexpr DISPID DISPID_OnScanlineAcceptedChannel = 2;
inline constexpr DISPID DISPID_OnStopped = 3;

// The rejection type of a line after the run's end frame.
inline constexpr LONG kRejectedAfterEndFrame = 2;

// The scanner service's configuration file ("ScannerService.cfg", tagged ASCII: groups "Scanner
// Profile", "Digital IO Pins", "KeskD Device Info"): its name is the string value
// kConfigurationFileValue under HKEY_LOCAL_MACHINE\Software\Quorin\<service key>\Configuration,
// kDefaultConfigurationFile when the value is missing.
inline constexpr const TCHAR* kConfigurationSubKey = _T("Configuration");
inline constexpr const TCHAR* kConfigurationFileValue = _T("ConfigurationFile");
inline constexpr const TCHAR* kDefaultConfigurationFile =
    _T("C:\\Program Files\\Quorin\\QuorinScannerServiceNimba35\\Configuration\\ScannerService.cfg");
