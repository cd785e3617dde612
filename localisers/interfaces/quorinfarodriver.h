// Type library of the FARO driver server (QuorinFaroDriver): the driver class CCoMFaroDriver,
// created through the registry by its CLSID or ProgIDs, which serves ILocaliserDriverControl,
// ILocaliserDriverData and the events _ILocaliserDriverEvents (api/interfaces/localiserdriver.h);
// and its calibration handle, whose helper window in the driver's process runs FARO's probe and
// diagnostics dialogs for a configuration control.
#pragma once

#include "api/interfaces/localiserdriver.h"
#include "platform/com/typelib.h"

// The library; also the server's AppID.
inline constexpr GUID LIBID_QuorinFaroDriver = {
    0x85F145C9, 0x602A, 0x4EF9, {0x89, 0xF9, 0xC6, 0x6D, 0xD6, 0x74, 0xF4, 0xAD}};

// The driver's default interface; it has no methods of its own.
struct IFaroControl : IUnknown {
 protected:
  ~IFaroControl() = default;
};
QUORIN_DEFINE_IID(IFaroControl, 0x2835018F, 0xB9ED, 0x421A, 0x89, 0x5B, 0x7B, 0x2A, 0x56, 0x5E, 0xDC,
                  0x82);

// The driver's default source: a dispatch interface without events.
struct _IFaroControlEvents : IDispatch {
 protected:
  ~_IFaroControlEvents() = default;
};
QUORIN_DEFINE_IID(_IFaroControlEvents, 0x577A9EE8, 0x12F8, 0x4B38, 0x8A, 0xDE, 0x2B, 0xBB, 0x84, 0xB8,
                  0xA1, 0xC8);
inline constexpr const IID& DIID__IFaroControlEvents = IID__IFaroControlEvents;

// The calibration handle's own interface (its other one is ILocaliserCalibrationHandle).
struct IMFaroCalibrationHandle : IUnknown {
  // A helper window in the driver's process, owned by lParent (both window handles as 32-bit
  // values): E_FAIL with 0 when the handle is detached from its driver or no window is made.
  virtual HRESULT CreateHelperWindow(LONG lParent, LONG* hWnd) = 0;

 protected:
  ~IMFaroCalibrationHandle() = default;
};
QUORIN_DEFINE_IID(IMFaroCalibrationHandle, 0x44F56CF5, 0xE6BF, 0x4037, 0x91, 0x80, 0x44, 0x34, 0x6F,
                  0xCE, 0x15, 0xB6);

// The requests a helper window takes, posted with the request's id as wParam; the window posts
// WM_USER (request id, result) to the window it was made for when the request has run.
//   WM_USER      lParam: the scan-mode flag   FARO's probe selection and compensation
//   WM_USER + 1  lParam: 0                    FARO's diagnostics window
//   WM_USER + 2  lParam: 0                    FARO's third dialog
// Results: 1 done; -1 FARO's dialogs failed; -2 no arm open, or no helper; -3 a dialog runs
// already or the arm cannot be lent in the driver's present state; others as the dialog gave.
inline constexpr UINT kFaroRequestProbe = 0x0400;
inline constexpr UINT kFaroRequestDiagnostics = 0x0401;
inline constexpr UINT kFaroRequestExtra = 0x0402;
inline constexpr LONG kFaroResultDone = 1;
inline constexpr LONG kFaroResultDialogsFailed = -1;
inline constexpr LONG kFaroResultUnavailable = -2;
inline constexpr LONG kFaroResultBusy = -3;

inline constexpr CLSID CLSID_CCoMFaroDriver = {
    0x339BFD9F, 0x821B, 0x4E97, {0xA8, 0x51, 0x33, 0x47, 0xFD, 0xFB, 0x4C, 0x25}};
// The calibration handle; made only by the driver, not creatable.
inline constexpr CLSID CLSID_CMFaroCalibrationHandle = {
    0x31AAF947, 0x6239, 0x4DBA, {0x9E, 0x60, 0xA4, 0x29, 0x46, 0xC1, 0x82, 0xF2}};

inline constexpr const char16_t* kFaroDriverProgId = u"Quorin.Localiser.FaroDriver.1";
inline constexpr const char16_t* kFaroDriverIndependentProgId = u"Quorin.Localiser.FaroDriver";
