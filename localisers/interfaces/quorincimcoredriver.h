// Type library of the Romer-Cimcore driver server (QuorinCimcoreDriver): the driver class
// CCoMCimcoreDriver, created through the registry by its CLSID or ProgIDs, which serves
// ILocaliserDriverControl, ILocaliserDriverData and the events _ILocaliserDriverEvents
// (api/interfaces/localiserdriver.h) and ICimcoreCalibration; and its calibration handle, which
// only the driver makes.
#pragma once

#include <cstddef>

#include "api/interfaces/localiserdriver.h"
#include "platform/com/typelib.h"
#include "platform/oleaut/variant.h"
#include "platform/ui/windef.h"

inline constexpr GUID LIBID_QuorinCimcoreDriver = {
    0x2CA0C03B, 0xA4FF, 0x42A1, {0xBA, 0xC3, 0xC9, 0xF5, 0x22, 0x6A, 0x86, 0x76}};

// The active probe as WinRDS describes it (88 bytes, natural alignment).
struct ProbeInfo {
  char name[40];
  ULONG type;
  DOUBLE probeCode;
  DOUBLE probeDiameter;
  DOUBLE beamDiameter;
  DOUBLE ballInnerComp;
  DOUBLE ballOuterComp;
};
static_assert(sizeof(ProbeInfo) == 88 && offsetof(ProbeInfo, probeCode) == 48);
inline constexpr GUID GUID_ProbeInfo = {
    0x2AF1E317, 0x9008, 0x42AC, {0xB1, 0xB8, 0x59, 0x8F, 0xC4, 0xA3, 0x64, 0xCC}};

// The driver's default interface; it has no methods of its own.
struct ICimcoreControl : IUnknown {
 protected:
  ~ICimcoreControl() = default;
};
QUORIN_DEFINE_IID(ICimcoreControl, 0xB2D9819B, 0xB04A, 0x4950, 0xBE, 0x79, 0xF2, 0x9A, 0x54, 0x83,
                  0x05, 0xE9);

// The driver's default source: a dispatch interface without methods, never fired.
struct _ICimcoreControlEvents : IDispatch {
 protected:
  ~_ICimcoreControlEvents() = default;
};
QUORIN_DEFINE_IID(_ICimcoreControlEvents, 0xF2A2BA59, 0xC89F, 0x4B70, 0xB8, 0xD3, 0xD9, 0x07, 0xA7,
                  0x99, 0x8E, 0x5F);
inline constexpr const IID& DIID__ICimcoreControlEvents = IID__ICimcoreControlEvents;

struct ICimcoreCalibrationHandle;

// The calibration side of the driver object, which its handles forward to. Failures answer
// E_FAIL with error information (the chain) for this interface.
struct ICimcoreCalibration : IUnknown {
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  // Blocks the driver (Busy) for the handle.
  virtual HRESULT AcquireHandle(ICimcoreCalibrationHandle* handle) = 0;
  // Unblocks the driver when the handle is the one that acquired it.
  virtual HRESULT ReleaseHandle(ICimcoreCalibrationHandle* handle) = 0;
  virtual HRESULT IsActive(ICimcoreCalibrationHandle* handle, VARIANT_BOOL* active) = 0;
  virtual HRESULT GetProbeInfo(ProbeInfo* info) = 0;
  // Only VARIANT_TRUE switches it on.
  virtual HRESULT SetProbeAutodetection(VARIANT_BOOL enable) = 0;
  virtual HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetActiveProbeNumber(LONG probeNumber) = 0;
  virtual HRESULT GetActiveProbeNumber(LONG* probeNumber) = 0;
  // WinRDS's dialogs, owned by the window.
  virtual HRESULT CalibrateActiveProbe(HWND parent) = 0;
  virtual HRESULT EditProfileSettings(HWND parent) = 0;
  virtual HRESULT SpecialFunctions(HWND parent) = 0;

 protected:
  ~ICimcoreCalibration() = default;
};
QUORIN_DEFINE_IID(ICimcoreCalibration, 0x3A4EB9DC, 0x5A3F, 0x4CA4, 0xB2, 0x9B, 0x7C, 0x9A, 0x22,
                  0xE8, 0x26, 0xA3);

// The calibration handle's own interface. Failures answer E_FAIL with error information for
// this interface.
struct ICimcoreCalibrationHandle : IUnknown {
  virtual HRESULT AcquireHandle() = 0;
  virtual HRESULT ReleaseHandle() = 0;
  virtual HRESULT GetProperties(BSTR* descriptionXml) = 0;
  virtual HRESULT GetProbeInfo(ProbeInfo* info) = 0;
  virtual HRESULT SetProbeAutodetection(VARIANT_BOOL enable) = 0;
  virtual HRESULT GetProbeAutodetection(VARIANT_BOOL* enabled) = 0;
  virtual HRESULT SetActiveProbeNumber(LONG probeNumber) = 0;
  virtual HRESULT GetActiveProbeNumber(LONG* probeNumber) = 0;
  // The window as a 32-bit number.
  virtual HRESULT CalibrateActiveProbe(LONG parent) = 0;
  virtual HRESULT EditProfileSettings(LONG parent) = 0;
  virtual HRESULT SpecialFunctions(LONG parent) = 0;

 protected:
  ~ICimcoreCalibrationHandle() = default;
};
QUORIN_DEFINE_IID(ICimcoreCalibrationHandle, 0xA7E11F4A, 0xD236, 0x4AE1, 0xBF, 0x14, 0x0D, 0xD3,
                  0x8A, 0x7E, 0x23, 0x2B);

inline constexpr CLSID CLSID_CCoMCimcoreDriver = {
    0xB8F758E6, 0x1DE2, 0x4F1F, {0x84, 0xC4, 0x56, 0x84, 0x43, 0xC9, 0xF3, 0xAC}};
// The calibration handle; not creatable.
inline constexpr CLSID CLSID_CCoMCimcoreCalibrationHandle = {
    0x04830B33, 0x678D, 0x49E0, {0xA4, 0x2A, 0x10, 0xB0, 0x18, 0xDC, 0x63, 0xD5}};

inline constexpr const char16_t* kCimcoreDriverProgId = u"Quorin.Localiser.Cimcore.Driver.1";
inline constexpr const char16_t* kCimcoreDriverIndependentProgId =
    u"Quorin.Localiser.Cimcore.Driver";
