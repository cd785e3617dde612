// The digital read-out control's type library (CoordReadoutLib 1.0): the X, Y and Z
// coordinates of one pose of each measurement cycle a client hands it. Its dispatch interface
// _DCoordReadout is late bound only:
//   1 DisplayStatusSeverity (VARIANT_BOOL property)   labels coloured by the pose's severity
//   2 DecimalPrecision (long property)                decimals of the values, 3 at first
//   3 Show (DRODisplayOptions property)               the pose shown
//   4 Update([in] IUnknown* cycle)   an ICycleScanning or ICycleTactile cycle
//   5 Clear()
//   6 SetLocale([in] BSTR localeName)  E_NOTIMPL: the control shows no localised text
//   7 SetTransformation([in] VARIANT* transformation)  a one-dimensional VT_R8 array of 16 or
//     more: a 4 x 4 matrix stored column by column, the translation in elements 12 to 14
// Its event interface has no events.
#pragma once

#include "platform/com/typelib.h"

enum DRODisplayOptions : LONG { ShowMountPosition = 1, ShowToolPosition = 2 };

struct _DCoordReadout : IDispatch {};
QUORIN_DEFINE_IID(_DCoordReadout, 0x6D522A0C, 0x6713, 0x4EF1, 0x86, 0x5F, 0xDC, 0xC2, 0xB0, 0x5B,
                  0x5C, 0x09);
inline constexpr const IID& DIID__DCoordReadout = IID__DCoordReadout;

struct _DCoordReadoutEvents : IDispatch {};
QUORIN_DEFINE_IID(_DCoordReadoutEvents, 0x7BB2A046, 0x9CD7, 0x4FC0, 0x97, 0x01, 0x8D, 0x2B, 0x3B, 0x03,
                  0x21, 0xFB);
inline constexpr const IID& DIID__DCoordReadoutEvents = IID__DCoordReadoutEvents;

inline constexpr DISPID DISPID_CoordReadout_DisplayStatusSeverity = 1;
inline constexpr DISPID DISPID_CoordReadout_DecimalPrecision = 2;
inline constexpr DISPID DISPID_CoordReadout_Show = 3;
inline constexpr DISPID DISPID_CoordReadout_Update = 4;
inline constexpr DISPID DISPID_CoordReadout_Clear = 5;
inline constexpr DISPID DISPID_CoordReadout_SetLocale = 6;
inline constexpr DISPID DISPID_CoordReadout_SetTransformation = 7;

inline constexpr GUID LIBID_CoordReadoutLib = {
    0x43ACA7B6, 0x2EAA, 0x4BB1, {0xAF, 0xBC, 0x58, 0x56, 0x4F, 0x17, 0x54, 0xAA}};
inline constexpr CLSID CLSID_CoordReadout = {
    0xB2F7D02D, 0xDDD8, 0x448B, {0xB7, 0x43, 0xAA, 0xBA, 0x75, 0xEE, 0xA3, 0x4A}};
inline constexpr CLSID CLSID_CoordReadoutPropPage = {
    0xC2D5E894, 0x62D8, 0x47F2, {0xAD, 0x8A, 0x11, 0xAA, 0x73, 0x52, 0x1E, 0xDF}};
inline constexpr char16_t kCoordReadoutProgId[] = u"Quorin.AXDROCtrl.1";
inline constexpr char16_t kCoordReadoutPropPageProgId[] = u"Quorin.AXDROPropPage.1";
