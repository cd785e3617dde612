// Type library of the scanner service (SCANNERSERVICELib), as far as its clients use it: the
// scanner control object, created by ProgID, through which a client initialises the service and
// reaches the scanner module it hosts, and the capture run, a client's handle on the scanner's
// acquisition, with its capture settings, captured data and events (the service's scanner-line
// objects appear as IUnknown). Every call crosses into the service's process; failures are
// HRESULTs with COM error information for the called interface.
#pragma once

#include "platform/chars/tchar.h"
#include "platform/com/typelib.h"
#include "scanserver/interfaces/frameemulator.h"
#include "scanserver/interfaces/keskdscanner.h"

// The scanner service key below Software\Quorin (HKEY_LOCAL_MACHINE), under which the
// service and the scanner driver in its process read their settings.
inline constexpr const TCHAR* kScannerServiceKey = _T("QuorinScannerServiceNimba35");

inline constexpr const char16_t* kScannerControlProgId = u"Quorin.ScannerService.ScannerControl.3";
inline constexpr const char16_t* kCaptureRunProgId = u"Quorin.ScannerService.CaptureRun.3";
inline constexpr const char16_t* kCaptureStoreProgId = u"Quorin.ScannerService.CaptureStore.3";
inline constexpr const char16_t* kCapturedDataProgId = u"Quorin.ScannerService.CapturedData.3";
inline constexpr const char16_t* kCaptureCookieProgId = u"Quorin.ScannerService.CaptureCookie.3";

// The client's lifetick responder, an outside in-process class: the service follows the
// client's liveness through it (IID_Lifetick).
inline constexpr const char16_t* kLifetickResponderProgId = u"Quorin.LifetickResponder.3";
inline constexpr IID IID_Lifetick = {
    0x75E6D25A, 0xA9A0, 0x3FF9, {0x9C, 0x5E, 0xCD, 0x00, 0x70, 0xF3, 0x74, 0x00}};

// The lifetick responder's interface: its one call fails once the client's process is gone.
struct ILifetick : IUnknown {
  virtual HRESULT Lifetick() = 0;

 protected:
  ~ILifetick() = default;
};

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
inline constexpr const TCHAR* kConfigurationFileValue = _T("Scanner Service Configuration File Name");
inline constexpr const TCHAR* kDefaultConfigurationFile =
    _T("C:\\Program Files\\Quorin\\QuorinScannerServiceNimba35\\Configuration\\ScannerService.cfg");

// The success code of a scan line or image that a run rejected.
inline constexpr HRESULT kScanItemRejected = static_cast<HRESULT>(0x00040500);

inline constexpr CLSID CLSID_CoMCaptureStore = {
    0x8922978E, 0x8BD6, 0x391E, {0xB8, 0x5F, 0xAC, 0x6B, 0xB4, 0x2C, 0xDD, 0x52}};
inline constexpr CLSID CLSID_CoMCapturedData = {
    0x29FFBC6E, 0x7756, 0x3A0A, {0x8A, 0xC9, 0x24, 0x42, 0x82, 0x92, 0xA8, 0x02}};
inline constexpr CLSID CLSID_CoMCaptureCookie = {
    0x972BEE4C, 0x703B, 0x3C12, {0x8A, 0x28, 0xD4, 0xE1, 0x7D, 0xB2, 0x4C, 0xC1}};

// Dual. The channel-wise reads and sizes of the captured data; channels are 0 to 2, any other
// gives E_INVALIDARG.
struct DICapturedData2 : DICoMCapturedData {
  virtual HRESULT NumLinesAddedForChannel(LONG channel, LONG* count) = 0;
  virtual HRESULT GetScanLineFromChannel(LONG channel, IUnknown** line, LONG* index) = 0;
  virtual HRESULT SetFixedSizeChannel(LONG channel, LONG size) = 0;
  virtual HRESULT SetFixedSizeAllChannels(LONG size) = 0;

 protected:
  ~DICapturedData2() = default;
};
QUORIN_DEFINE_IID(DICapturedData2, 0x15FF724A, 0xC32C, 0x3F5C, 0xAC, 0x71, 0xD8, 0x57, 0x97, 0x43,
                  0xB5, 0x6D);

// Events of the captured data, fired by its notification thread:
//   DISPID 1 OnNewScanLine(LONG frame), one per added line in the order of addition
//   DISPID 2 OnBufferFull()
struct _DCoMCapturedDataEvents : IDispatch {
 protected:
  ~_DCoMCapturedDataEvents() = default;
};
QUORIN_DEFINE_IID(_DCoMCapturedDataEvents, 0x08E80B96, 0xBC3E, 0x3D6F, 0x88, 0x9B, 0xBD, 0xAF, 0x5F,
                  0x0F, 0x49, 0x27);
inline constexpr const IID& DIID__DCoMCapturedDataEvents = IID__DCoMCapturedDataEvents;
inline constexpr DISPID DISPID_OnNewScanLine = 1;
inline constexpr DISPID DISPID_OnBufferFull = 2;

// Dual. Per-channel quotas and the forced stop of a registered run.
struct DICaptureSettings2 : DICaptureSettings {
  virtual HRESULT put_NumScanLinesForChannel(LONG channel, LONG count) = 0;
  virtual HRESULT get_NumScanLinesForChannel(LONG channel, LONG* count) = 0;
  virtual HRESULT SetNumScanLinesForAllChannels(LONG count) = 0;
  virtual HRESULT IncrementNumScanLinesForChannel(LONG channel, LONG count) = 0;
  virtual HRESULT IncrementNumScanLinesForAllChannels(LONG count) = 0;
  // Ends the run's registration at the capture store's position pos; always S_OK.
  virtual HRESULT ForceStop(LONG pos) = 0;

 protected:
  ~DICaptureSettings2() = default;
};
QUORIN_DEFINE_IID(DICaptureSettings2, 0x7198FB53, 0xD675, 0x3DD0, 0x9E, 0x77, 0xE7, 0x58, 0xA6,
                  0x66, 0x84, 0xD6);

// Dual. What the capture store offers each scan line through.
struct DICaptureStoreElement : IDispatch {
  // S_OK: accepted; kScanItemRejected: rejected.
  virtual HRESULT NewScanline(DICoMScannerLine* line) = 0;

 protected:
  ~DICaptureStoreElement() = default;
};
QUORIN_DEFINE_IID(DICaptureStoreElement, 0xF7AD5675, 0xBD82, 0x3538, 0x9A, 0x62, 0x80, 0x14, 0xD8,
                  0x24, 0x41, 0xDF);

// A store's registration token, without methods; only the store that issued it reads it.
struct DICookie : IDispatch {
 protected:
  ~DICookie() = default;
};
QUORIN_DEFINE_IID(DICookie, 0xFB7EE1E1, 0x396A, 0x3F0B, 0x9D, 0x3F, 0x03, 0xC8, 0xE7, 0x8A, 0x0D,
                  0x20);

struct DICoMCaptureRun;

// Dual. The capture store, the scanner's distribution point of scan lines.
struct DICoMCaptureStore : IDispatch {
  virtual HRESULT AddCaptureRun(DICoMCaptureRun* run, DICookie** cookie) = 0;
  virtual HRESULT RemoveCaptureRun(DICookie* cookie) = 0;
  virtual HRESULT AddScanLine(DICoMScannerLine* line) = 0;
  virtual HRESULT GetNumCaptureRun(LONG* count) = 0;
  virtual HRESULT AddScanLinesOfType(LONG pointType, VARIANT_BOOL* wanted) = 0;
  virtual HRESULT HasCriticalCaptureRun(VARIANT_BOOL* critical) = 0;

 protected:
  ~DICoMCaptureStore() = default;
};
QUORIN_DEFINE_IID(DICoMCaptureStore, 0x66B2EB41, 0x8F5A, 0x3D59, 0xB0, 0x04, 0x8D, 0x5B, 0xCD, 0xB3,
                  0x83, 0x44);

// Dual.
struct DICaptureStore2 : DICoMCaptureStore {
  // Forces every registered run to stop.
  virtual HRESULT StopAllClients() = 0;

 protected:
  ~DICaptureStore2() = default;
};
QUORIN_DEFINE_IID(DICaptureStore2, 0xDC39CD85, 0x8A2F, 0x3108, 0x8E, 0x01, 0x5E, 0x4C, 0x80, 0x81,
                  0x3B, 0x72);

// Dual. The store as the scanner module feeds it.
struct DICaptureStoreD : IDispatch {
  virtual HRESULT AddCaptureRun(IUnknown* run, IUnknown** cookie) = 0;
  virtual HRESULT RemoveCaptureRun(IUnknown* cookie) = 0;
  // Queues the element (a DICoMScannerLine) for delivery and returns at once.
  virtual HRESULT AddDataElement(IUnknown* element) = 0;
  virtual HRESULT GetNumCaptureRun(LONG* count) = 0;
  virtual HRESULT HasCriticalCaptureRun(VARIANT_BOOL* critical) = 0;
  virtual HRESULT StopAllClients() = 0;
  // Whether a registered run wants elements of the type (2, images: never here).
  virtual HRESULT AddDataElementsOfType(LONG type, VARIANT_BOOL* wanted) = 0;

 protected:
  ~DICaptureStoreD() = default;
};
QUORIN_DEFINE_IID(DICaptureStoreD, 0x0DDDEFE0, 0x9ADF, 0x3199, 0xAB, 0xEA, 0x10, 0x38, 0xC5, 0xDD,
                  0x75, 0x04);

// Events of the capture store:
//   DISPID 1 OnCaptureAdded(LONG count), DISPID 2 OnCaptureRemoved(LONG count)
struct _DCoMCaptureStoreEvents : IDispatch {
 protected:
  ~_DCoMCaptureStoreEvents() = default;
};
QUORIN_DEFINE_IID(_DCoMCaptureStoreEvents, 0x2FF8B586, 0x2526, 0x3521, 0x84, 0x0D, 0xCA, 0x36, 0xD5,
                  0x13, 0xF1, 0x92);
inline constexpr const IID& DIID__DCoMCaptureStoreEvents = IID__DCoMCaptureStoreEvents;
inline constexpr DISPID DISPID_OnCaptureAdded = 1;
inline constexpr DISPID DISPID_OnCaptureRemoved = 2;

struct DIFrameGrabber;
struct DICoMCaptureImageStore;

// Dual. The scanner control object as the service's own objects use it.
struct DICoMScannerControl : IDispatch {
  virtual HRESULT GetFrameGrabber(DIFrameGrabber** frameGrabber) = 0;
  virtual HRESULT GetLaser(DILaser** laser) = 0;
  virtual HRESULT GetPowerSwitch(DISwitch** powerSwitch) = 0;
  virtual HRESULT GetCaptureStore(DICoMCaptureStore** store) = 0;
  virtual HRESULT GetFrameCounter(DIFrameCounter** counter) = 0;
  virtual HRESULT RefReady() = 0;
  virtual HRESULT ReleaseReady() = 0;
  virtual HRESULT GetImageListCount(LONG* count) = 0;
  virtual HRESULT GetVideoSwitch(DISwitch** videoSwitch) = 0;
  virtual HRESULT GetNumEnteredCaptureRun(LONG* count) = 0;
  virtual HRESULT GetFOVCalibration(DICoMFOVCalibration** calibration) = 0;

 protected:
  ~DICoMScannerControl() = default;
};
QUORIN_DEFINE_IID(DICoMScannerControl, 0xC3EA0245, 0xB8D1, 0x3410, 0x9D, 0x93, 0x83, 0x8D, 0x28,
                  0xEA, 0x7F, 0xCA);

// Dual.
struct DICoMScannerControl2 : DICoMScannerControl {
  virtual HRESULT GetCaptureImageStore(DICoMCaptureImageStore** store) = 0;
  // Holds the acquisition; the number of the acquisition start it holds.
  virtual HRESULT RefReady2(LONG* start) = 0;
  virtual HRESULT ReleaseReady2(LONG start) = 0;

 protected:
  ~DICoMScannerControl2() = default;
};
QUORIN_DEFINE_IID(DICoMScannerControl2, 0x12F2ABE7, 0x637C, 0x3AA4, 0x91, 0xEA, 0xA7, 0x56, 0x95,
                  0x1C, 0xE8, 0xBA);

// Dual. The capture run as the service's own callers use it.
struct DICoMCaptureRun : IDispatch {
  virtual HRESULT GetCapturedData(DICoMCapturedData** data) = 0;
  virtual HRESULT EnterScannerControl(DICoMScannerControl* control) = 0;
  virtual HRESULT LeaveScannerControl() = 0;
  virtual HRESULT IsReady(VARIANT_BOOL* ready) = 0;
  virtual HRESULT Start(DICookie** cookie) = 0;
  virtual HRESULT Stop(DICookie* cookie) = 0;
  virtual HRESULT IsRunning(VARIANT_BOOL* running) = 0;

 protected:
  ~DICoMCaptureRun() = default;
};
QUORIN_DEFINE_IID(DICoMCaptureRun, 0x8E2C4171, 0x25FE, 0x31EC, 0x80, 0xAD, 0x8D, 0x66, 0x8B, 0x92,
                  0x2E, 0x47);

// Events of the run (dispatch interface), every argument VT_I4:
//   DISPID 1 OnScanlineRejected(LONG frame, LONG rejectionType)
//   DISPID 2 OnScanlineAccepted(LONG frame, LONG numberInCapturedData)
struct _DCoMCaptureRunEvents : IDispatch {
 protected:
  ~_DCoMCaptureRunEvents() = default;
};
QUORIN_DEFINE_IID(_DCoMCaptureRunEvents, 0xBD8701EA, 0xC567, 0x38C8, 0x80, 0x59, 0x83, 0xE1, 0x95,
                  0xE9, 0x3F, 0xB7);
inline constexpr const IID& DIID__DCoMCaptureRunEvents = IID__DCoMCaptureRunEvents;
inline constexpr DISPID DISPID_OnScanlineRejected = 1;
inline constexpr DISPID DISPID_OnScanlineAccepted = 2;

// The scanner module's capture events: DISPID 1 OnCaptureStopped(), fired when it stops
// acquisition.
struct _DImageCaptureEvents : IDispatch {
 protected:
  ~_DImageCaptureEvents() = default;
};
QUORIN_DEFINE_IID(_DImageCaptureEvents, 0xF2C243D1, 0xF64F, 0x4F3E, 0xA2, 0x6D, 0x4C, 0xAC, 0x7B,
                  0x80, 0x4B, 0x19);
inline constexpr const IID& DIID__DImageCaptureEvents = IID__DImageCaptureEvents;

// Result codes of scan image objects (ScannerImageErrors).
inline constexpr HRESULT M_SCIM_E_NO_DATA = static_cast<HRESULT>(0x80040400);
inline constexpr HRESULT M_SCIM_E_INDEX_OUT_OF_RANGE = static_cast<HRESULT>(0x80040401);
inline constexpr HRESULT M_SCIM_E_INVALID_DIMENSIONS = static_cast<HRESULT>(0x80040402);

// Dual. What a frame-grabber scanner module's clients register to hear of its acquisition.
struct DIAcquisitionSink : IDispatch {
  virtual HRESULT OnReadyToAcquire() = 0;        // DISPID 1
  virtual HRESULT OnAcquisitionStarted() = 0;    // DISPID 2

 protected:
  ~DIAcquisitionSink() = default;
};
QUORIN_DEFINE_IID(DIAcquisitionSink, 0xA0465659, 0x897A, 0x3AF5, 0xAA, 0x28, 0x73, 0xD2, 0x4E, 0x67,
                  0x17, 0x19);

// Dual. The frame-grabber scanner module, an outside component: its seven components, each as
// IUnknown, in this order.
struct DIScannerModuleROZE : IDispatch {
  virtual HRESULT GetAcquisitionSink(IUnknown** sink) = 0;
  virtual HRESULT GetFrameGrabber(IUnknown** frameGrabber) = 0;
  virtual HRESULT GetFrameCounter(IUnknown** counter) = 0;
  virtual HRESULT GetLaser(IUnknown** laser) = 0;
  virtual HRESULT GetPowerSwitch(IUnknown** powerSwitch) = 0;
  virtual HRESULT GetVideoSwitch(IUnknown** videoSwitch) = 0;
  virtual HRESULT GetFOVCalibration(IUnknown** calibration) = 0;

 protected:
  ~DIScannerModuleROZE() = default;
};
QUORIN_DEFINE_IID(DIScannerModuleROZE, 0x3A18F0AF, 0x1F45, 0x375A, 0x8F, 0x0B, 0xFE, 0xD6, 0x94,
                  0x71, 0x50, 0x81);

// Dual. The frame grabber of a frame-grabber scanner module (DISPIDs 1 to 5 and 7 to 10).
struct DIFrameGrabber : IDispatch {
  virtual HRESULT GetFrameLimits(LONG* minX, LONG* maxX, LONG* minZ, LONG* maxZ) = 0;
  virtual HRESULT GetFrameRate(LONG* frameRate) = 0;
  virtual HRESULT GetFrame(LONG bufferIndex, VARIANT* frame) = 0;
  virtual HRESULT WaitForNewFrame() = 0;
  virtual HRESULT GetFrameBufferSize(LONG* bufferSize) = 0;
  virtual HRESULT StartAcquisition() = 0;
  virtual HRESULT StopAcquisition() = 0;
  virtual HRESULT IsContinuousAcquisitionRunning(VARIANT_BOOL* running) = 0;
  virtual HRESULT RegisterAcquisitionObject(DIAcquisitionSink* sink) = 0;

 protected:
  ~DIFrameGrabber() = default;
};
QUORIN_DEFINE_IID(DIFrameGrabber, 0xB082E4CB, 0x55FB, 0x3A00, 0xA3, 0x1F, 0x55, 0x90, 0x0F, 0xE4, 0x54,
                  0xC5);

inline constexpr const char16_t* kCapturedImageDataProgId =
    u"Quorin.ScannerService.CapturedImageData.3";
inline constexpr CLSID CLSID_CoMCapturedImageData = {
    0x58A8BCB9, 0x9EC0, 0x3866, {0x8C, 0x52, 0x38, 0xB0, 0x9C, 0x14, 0x56, 0x81}};

// Dual. The scan images one image capture run accepted, per channel (0 to 2) in arrival
// order; the index a read returns is the image's frame number, -1 when none waits.
struct DICoMCapturedImageData : IDispatch {
  // RPC_E_DISCONNECTED when the client's event sink has gone, else S_OK.
  virtual HRESULT AddImage(DICoMScannerImage* image) = 0;
  virtual HRESULT NumImagesAdded(LONG* count) = 0;
  // The waiting image with the smallest frame number (the lower channel on a tie).
  virtual HRESULT GetScanImage(DICoMScannerImage** image, LONG* index) = 0;
  // Channel 0 keeps at most size images, dropping the oldest (0 or below: no limit).
  virtual HRESULT SetFixedSize(LONG size) = 0;
  virtual HRESULT NumImagesAddedForChannel(LONG channel, LONG* count) = 0;
  virtual HRESULT GetScanImageFromChannel(LONG channel, DICoMScannerImage** image, LONG* index) = 0;
  virtual HRESULT SetFixedSizeChannel(LONG channel, LONG size) = 0;
  virtual HRESULT SetFixedSizeAllChannels(LONG size) = 0;

 protected:
  ~DICoMCapturedImageData() = default;
};
QUORIN_DEFINE_IID(DICoMCapturedImageData, 0x965CEFFB, 0x38B6, 0x384B, 0x89, 0x02, 0x06, 0xA1, 0xF8,
                  0x6D, 0x80, 0x77);

// The generic access to a buffer of elements (here scan images).
struct DIDataFIFO : IDispatch {
  virtual HRESULT PutElement(IUnknown* element) = 0;
  virtual HRESULT GetElement(IUnknown** element, LONG* index) = 0;
  virtual HRESULT NumElements(LONG* count) = 0;
  virtual HRESULT SetElementsFixedSize(LONG size) = 0;

 protected:
  ~DIDataFIFO() = default;
};
QUORIN_DEFINE_IID(DIDataFIFO, 0xC56A4A4F, 0x77D2, 0x3615, 0xB1, 0x3C, 0x3E, 0x00, 0x65, 0x43, 0x49,
                  0xA6);

// Events of the captured image data: DISPID 1 OnNewScanImage(LONG frame), DISPID 2
// OnBufferFull(), fired for each added image in the order of addition.
struct _DICoMCapturedImageDataEvents : IDispatch {
 protected:
  ~_DICoMCapturedImageDataEvents() = default;
};
QUORIN_DEFINE_IID(_DICoMCapturedImageDataEvents, 0x964A79F0, 0xFE72, 0x32AE, 0xBB, 0x51, 0x32, 0xD4,
                  0xFD, 0x9A, 0xE9, 0xBF);
inline constexpr const IID& DIID__DICoMCapturedImageDataEvents = IID__DICoMCapturedImageDataEvents;
inline constexpr DISPID DISPID_OnNewScanImage = 1;

inline constexpr const char16_t* kCaptureImageStoreProgId =
    u"Quorin.ScannerService.CaptureImageStore.3";
inline constexpr const char16_t* kCaptureImageRunProgId = u"Quorin.ScannerService.CaptureImageRun.3";
inline constexpr const char16_t* kCaptureImageCookieProgId =
    u"Quorin.ScannerService.CCaptureImageCookie.3";
inline constexpr CLSID CLSID_CoMCaptureImageStore = {
    0x720DBBFA, 0xED03, 0x3BBC, {0x89, 0xB5, 0x95, 0x39, 0x1C, 0x4F, 0x4E, 0x38}};
inline constexpr CLSID CLSID_CoMCaptureImageRun = {
    0xD03B4071, 0x06EA, 0x3882, {0xBE, 0x33, 0x1B, 0xCB, 0x0B, 0x00, 0xFD, 0x1D}};
inline constexpr CLSID CLSID_CCoMCaptureImageCookie = {
    0x63879950, 0xEAC8, 0x3001, {0xAC, 0xB7, 0x2C, 0x91, 0x2B, 0x0F, 0xCE, 0x40}};

// Dual. What the capture image store offers each scan image through.
struct DICaptureImageStoreElement : IDispatch {
  // The captured image data's result when accepted; kScanItemRejected when rejected.
  virtual HRESULT NewScanImage(DICoMScannerImage* image) = 0;

 protected:
  ~DICaptureImageStoreElement() = default;
};
QUORIN_DEFINE_IID(DICaptureImageStoreElement, 0x4D9EF723, 0xB3C0, 0x3239, 0xB9, 0xB7, 0xAB, 0xB4,
                  0x76, 0x14, 0x63, 0x74);

// Dual. The image run's settings. An image is accepted while the images accepted so far stay
// below NumScanLines (channel 0's quota; negative: unlimited), its frame lies from StartFrame
// to EndFrame (negative: no end) and, with a TriggerMode above 0, (frame - StartFrame) is a
// multiple of TriggerFrequency.
struct DICaptureImageSettings : IDispatch {
  virtual HRESULT IsCriticalScan(VARIANT_BOOL* critical) = 0;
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
  virtual HRESULT EndWithCurrentFrame(LONG* frame) = 0;
  virtual HRESULT put_NumScanImagesForChannel(LONG channel, LONG count) = 0;
  virtual HRESULT get_NumScanImagesForChannel(LONG channel, LONG* count) = 0;
  virtual HRESULT SetNumScanImagesForAllChannels(LONG count) = 0;
  virtual HRESULT IncrementNumScanImagesForChannel(LONG channel, LONG count) = 0;
  virtual HRESULT IncrementNumScanImagesForAllChannels(LONG count) = 0;
  // Ends the run's registration at the capture image store's position pos.
  virtual HRESULT ForceStop(LONG pos) = 0;

 protected:
  ~DICaptureImageSettings() = default;
};
QUORIN_DEFINE_IID(DICaptureImageSettings, 0xE70A9F89, 0x15B7, 0x38B9, 0xA2, 0xF0, 0x5F, 0x16, 0x07,
                  0x69, 0xD9, 0xA4);

struct DICoMCaptureImageRun;

// Dual. The capture image store, the scanner's distribution point of scan images.
struct DICoMCaptureImageStore : IDispatch {
  virtual HRESULT AddCaptureImageRun(DICoMCaptureImageRun* run, DICookie** cookie) = 0;
  virtual HRESULT RemoveImageCaptureRun(DICookie* cookie) = 0;
  virtual HRESULT AddScanImage(DICoMScannerImage* image) = 0;
  virtual HRESULT GetNumCaptureRun(LONG* count) = 0;
  virtual HRESULT HasCriticalCaptureRun(VARIANT_BOOL* critical) = 0;
  virtual HRESULT StopAllClients() = 0;

 protected:
  ~DICoMCaptureImageStore() = default;
};
QUORIN_DEFINE_IID(DICoMCaptureImageStore, 0x59D42681, 0x77DB, 0x3C81, 0x9F, 0xBF, 0xFB, 0xDD, 0x3F,
                  0xFF, 0xC8, 0xA2);

// Events of the capture image store:
//   DISPID 1 OnCaptureImageAdded(LONG count), DISPID 2 OnCaptureImageRemoved(LONG count)
struct _DICoMCaptureImageStoreEvents : IDispatch {
 protected:
  ~_DICoMCaptureImageStoreEvents() = default;
};
QUORIN_DEFINE_IID(_DICoMCaptureImageStoreEvents, 0xAD9A1280, 0x2864, 0x3CAE, 0xA1, 0x60, 0x67, 0x24,
                  0xD0, 0x7C, 0xF8, 0xAA);
inline constexpr const IID& DIID__DICoMCaptureImageStoreEvents = IID__DICoMCaptureImageStoreEvents;
inline constexpr DISPID DISPID_OnCaptureImageAdded = 1;
inline constexpr DISPID DISPID_OnCaptureImageRemoved = 2;

// Dual. The image capture run as the service's own callers use it.
struct DICoMCaptureImageRun : IDispatch {
  virtual HRESULT Start(DICookie** cookie) = 0;
  virtual HRESULT Stop(DICookie* cookie) = 0;
  virtual HRESULT GetCapturedImageData(DICoMCapturedImageData** data) = 0;
  virtual HRESULT EnterScannerControl(DICoMScannerControl* control) = 0;
  virtual HRESULT LeaveScannerControl() = 0;
  virtual HRESULT IsReady(VARIANT_BOOL* ready) = 0;
  virtual HRESULT IsRunning(VARIANT_BOOL* running) = 0;

 protected:
  ~DICoMCaptureImageRun() = default;
};
QUORIN_DEFINE_IID(DICoMCaptureImageRun, 0x9591BC58, 0x55EA, 0x3F87, 0xAD, 0xB7, 0x00, 0xEB, 0xDC,
                  0xA1, 0xB4, 0x30);

// Events of the image run (dispatch interface), every argument VT_I4:
//   DISPID 1 OnImageAccepted(LONG frame, LONG numberAccepted)
//   DISPID 2 OnImageRejected(LONG frame, LONG rejectionType)
//   DISPID 3 OnStopped()
struct _DICoMCaptureImageRunEvents : IDispatch {
 protected:
  ~_DICoMCaptureImageRunEvents() = default;
};
QUORIN_DEFINE_IID(_DICoMCaptureImageRunEvents, 0xA6305381, 0xDFD2, 0x3BF7, 0xD1, 0x21, 0x76, 0x8B,
                  0xEB, 0x4B, 0x53, 0x85);
inline constexpr const IID& DIID__DICoMCaptureImageRunEvents = IID__DICoMCaptureImageRunEvents;
inline constexpr DISPID DISPID_OnImageAccepted = 1;
inline constexpr DISPID DISPID_OnImageRejected = 2;

// The cookie's source interface, without events.
struct _DICookieEvents : IDispatch {
 protected:
  ~_DICookieEvents() = default;
};
QUORIN_DEFINE_IID(_DICookieEvents, 0x0D26A1C0, 0x16AF, 0x38F7, 0xBF, 0xA1, 0x9E, 0x26, 0x3C, 0x71,
                  0x51, 0x68);
inline constexpr const IID& DIID__DICookieEvents = IID__DICookieEvents;


inline constexpr const char16_t* kAutoAdjusterIntensityProgId =
    u"Quorin.ScannerService.AutoAdjusterIntensity.3";
inline constexpr const char16_t* kAutoAdjusterIntensityLinearProgId =
    u"Quorin.ScannerService.AutoAdjusterIntensityLinear.3";
inline constexpr CLSID CLSID_CoMAutoAdjusterIntensity = {
    0xB378A7AB, 0x4E1E, 0x3F86, {0xAF, 0x40, 0x1B, 0x01, 0x5F, 0xCF, 0x00, 0x26}};
inline constexpr CLSID CLSID_CoMAutoAdjusterIntensityLinear = {
    0x3FB2170A, 0xF2B5, 0x3ADE, {0xB8, 0xA9, 0xB7, 0xAE, 0x5D, 0x65, 0x21, 0x16}};

// Dual. Finds the highest laser intensity at which the laser line of a channel (negative: of
// every channel, linear adjuster only) is not saturated, on the live scanner.
struct DIAutoAdjusterIntensity : IDispatch {
  virtual HRESULT Run(LONG channel) = 0;
  // S_FALSE, output untouched, while no optimum was found.
  virtual HRESULT GetOptimalIntensity(LONG* intensity) = 0;
  virtual HRESULT GetOptimalLaserPowerPercentage(double* laserPowerPercentage) = 0;

 protected:
  ~DIAutoAdjusterIntensity() = default;
};
QUORIN_DEFINE_IID(DIAutoAdjusterIntensity, 0x8984F3EA, 0x80A4, 0x44AC, 0xB8, 0xCC, 0xEB, 0x5D, 0x81,
                  0x6A, 0xDB, 0x50);

// The adjusters' source interface, without events.
struct _DIAutoAdjusterIntensityEvents : IDispatch {
 protected:
  ~_DIAutoAdjusterIntensityEvents() = default;
};
QUORIN_DEFINE_IID(_DIAutoAdjusterIntensityEvents, 0x4F0C1A80, 0x4A23, 0x351A, 0xBE, 0x4F, 0x83, 0xFC,
                  0xAA, 0xD8, 0x1A, 0x94);
inline constexpr const IID& DIID__DIAutoAdjusterIntensityEvents = IID__DIAutoAdjusterIntensityEvents;

inline constexpr const char16_t* kAutoAdjusterRSWProgId = u"Quorin.ScannerService.AutoAdjusterRSW.3";
inline constexpr CLSID CLSID_CoMAutoAdjusterRSW = {
    0xC706BA85, 0x3001, 0x3DBB, {0xB5, 0xDF, 0x82, 0x89, 0x91, 0x4A, 0x85, 0x36}};

// Dual. Finds the rolling shutter width (integration lines) of the sensor that gives the most
// unsaturated central points of a channel's laser line, and leaves the sensor at it.
struct DIAutoAdjusterRSW : IDispatch {
  virtual HRESULT Run(LONG channel) = 0;
  // 0 before any run and after a failed first probe.
  virtual HRESULT OptimalRollingShutterWidth(LONG* rollingShutterWidth) = 0;

 protected:
  ~DIAutoAdjusterRSW() = default;
};
QUORIN_DEFINE_IID(DIAutoAdjusterRSW, 0x59778340, 0x6B8D, 0x323A, 0xB2, 0x34, 0x31, 0x09, 0x14, 0x7B,
                  0x78, 0x51);

// Dual; the same adjustment, read as the exposure (integration) time it gives.
struct DIAutoAdjusterExposureTime : IDispatch {
  virtual HRESULT Run(LONG channel) = 0;
  // S_FALSE while no time was found.
  virtual HRESULT GetOptimalExposureTime(LONG* exposureTime) = 0;
  virtual HRESULT GetOptimalExposurePercentage(double* exposurePercentage) = 0;

 protected:
  ~DIAutoAdjusterExposureTime() = default;
};
QUORIN_DEFINE_IID(DIAutoAdjusterExposureTime, 0x0106B04B, 0x377E, 0x3AE3, 0x80, 0xE2, 0x1A, 0xB8,
                  0x1B, 0xDA, 0x30, 0x75);

// The rolling-shutter adjuster's source interface, without events.
struct _DIAutoAdjusterRSWEvents : IDispatch {
 protected:
  ~_DIAutoAdjusterRSWEvents() = default;
};
QUORIN_DEFINE_IID(_DIAutoAdjusterRSWEvents, 0xEEA0CAC2, 0x808B, 0x3544, 0x9F, 0x7D, 0x18, 0x17, 0x2B,
                  0x71, 0x12, 0x81);
inline constexpr const IID& DIID__DIAutoAdjusterRSWEvents = IID__DIAutoAdjusterRSWEvents;
