// Type library of the Arvo probe-settings control library (QuorinArvoProbeSettings): the class
// CoArvoProbeSettingsUI, created by its ProgID, which shows the probe settings dialog inside a
// window of its host and is driven through DIArvoProbeSettingsUI, by DISPID or through the
// vtable (the methods follow the dispatch operations in DISPID order).
#pragma once

#include "platform/com/typelib.h"
#include "platform/oleaut/bstr.h"

inline constexpr GUID LIBID_QuorinArvoProbeSettingsLib = {
    0xEC37134A, 0x8D98, 0x4938, {0x83, 0xF1, 0x02, 0xF7, 0x4A, 0x96, 0x1B, 0xF3}};

// A probe identifier: the serial number in the low 16 bits, the type code in the high 16 bits.
// Methods that take one answer E_FAIL when the dialog's window does not exist, when the probe
// is not found, and when the dialog's flow did not succeed.
struct DIArvoProbeSettingsUI : IDispatch {
  // DISPID 1: the library's satellite resources for the locale; always S_OK.
  virtual HRESULT LoadLocale(BSTR localeName) = 0;
  // DISPID 2: the dialog's window as a child of parentHwnd.
  virtual HRESULT CreateControl(LONG parentHwnd) = 0;
  // DISPID 3: the driver's probe manager (IArvoProbeManager); E_POINTER for null, E_FAIL when
  // one is attached already.
  virtual HRESULT AttachProbeManager(IUnknown* pManager, BSTR* error) = 0;
  // DISPID 4.
  virtual HRESULT DetachProbeManager(BSTR* error) = 0;
  // DISPID 5: the window's size; E_FAIL without a window.
  virtual HRESULT SetControlSize(LONG cx, LONG cy) = 0;
  // DISPID 6: the probe's info dialog; for a probe not found, a new probe of this identity
  // unless bExistingOnly.
  virtual HRESULT EditProbe(LONG probeTypeAndID, VARIANT_BOOL bExistingOnly) = 0;
  // DISPID 7: a tip qualification of the probe.
  virtual HRESULT CalibrateProbe(LONG probeTypeAndID) = 0;
  // DISPID 8: the probe becomes the active one.
  virtual HRESULT ActivateProbe(LONG probeTypeAndID) = 0;

 protected:
  ~DIArvoProbeSettingsUI() = default;
};
QUORIN_DEFINE_IID(DIArvoProbeSettingsUI, 0x0F3A3757, 0xB4EA, 0x48B6, 0x8B, 0xD8, 0xC4, 0x2A, 0x22,
                  0xDA, 0x11, 0x1A);
inline constexpr const IID& DIID_DIArvoProbeSettingsUI = IID_DIArvoProbeSettingsUI;

inline constexpr CLSID CLSID_CoArvoProbeSettingsUI = {
    0x97CF47B1, 0x6703, 0x497E, {0x83, 0xAA, 0x0A, 0x22, 0x12, 0x91, 0xF3, 0xD4}};

inline constexpr char16_t kArvoProbeSettingsUIProgId[] = u"ArvoProbeUI.Config.1";
inline constexpr char16_t kArvoProbeSettingsUIIndependentProgId[] = u"ArvoProbeUI.Config";
