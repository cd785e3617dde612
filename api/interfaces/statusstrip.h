// The status bar control's type library (StatusStripLib 1.0): a line of text that shows the
// status of each measurement cycle a client hands it. Its dispatch interface _DStatusStrip is
// late bound only:
//   1 Update([in] IUnknown* cycle)   an ICycleScanning or ICycleTactile cycle
//   2 Clear()
//   3 SetLocale([in] BSTR localeName)  "en-US" when that locale's texts are missing
// Its event interface has no events.
#pragma once

#include "platform/com/typelib.h"

struct _DStatusStrip : IDispatch {};
QUORIN_DEFINE_IID(_DStatusStrip, 0x2A3085E6, 0x2555, 0x443F, 0xAA, 0xAB, 0x6E, 0x4C, 0xB7, 0x4B, 0xA9,
                  0xD3);
inline constexpr const IID& DIID__DStatusStrip = IID__DStatusStrip;

struct _DStatusStripEvents : IDispatch {};
QUORIN_DEFINE_IID(_DStatusStripEvents, 0x62D022AA, 0xE276, 0x42C5, 0x8F, 0x75, 0xB4, 0x3A, 0xBC, 0xCD,
                  0xA6, 0x60);
inline constexpr const IID& DIID__DStatusStripEvents = IID__DStatusStripEvents;

inline constexpr DISPID DISPID_StatusStrip_Update = 1;
inline constexpr DISPID DISPID_StatusStrip_Clear = 2;
inline constexpr DISPID DISPID_StatusStrip_SetLocale = 3;

inline constexpr GUID LIBID_StatusStripLib = {
    0x408753FA, 0x300C, 0x4BF3, {0xAC, 0xA2, 0xD6, 0xC5, 0x09, 0x34, 0xA2, 0x67}};
inline constexpr CLSID CLSID_StatusStrip = {
    0x03565A3E, 0x329C, 0x44CB, {0x87, 0x19, 0xAD, 0x3C, 0x36, 0x6B, 0x35, 0x03}};
inline constexpr CLSID CLSID_StatusStripPropPage = {
    0x48E76F61, 0x42F1, 0x41CE, {0xAC, 0xCF, 0xF0, 0xB2, 0x63, 0xCE, 0x48, 0x30}};
inline constexpr char16_t kStatusStripProgId[] = u"Quorin.AXStatusStripCtrl.1";
inline constexpr char16_t kStatusStripPropPageProgId[] = u"Quorin.AXStatusStripPropPage.1";
