// The 2D scan preview control's type library (Quorin2DScanPreviewCtrlLib 1.0): the scanner's
// 2D plane as one cycle shows it, with the field of view, the region of interest, the scan
// points coloured by intensity, an intensity bar and polygons of the host's.
//
// The control answers the dispatch interface I2DScanPreview (late bound) and the dual
// interface _D2DScanPreview, whose direct methods carry the same dispids. Point arrays are
// VARIANTs holding a one-dimensional safe array whose byte size is a non-zero multiple of the
// record (Position2D, 16 bytes; ScanPoint2D, 32 bytes), of any element type: an array of
// doubles serves as x, y pairs. Every change redraws the control asynchronously. Its event
// interface has no events.
#pragma once

#include "api/interfaces/quorinapicycles.h"
#include "platform/com/typelib.h"

struct _D2DScanPreview : IDispatch {
  virtual HRESULT get_DisplayScanPoints(VARIANT_BOOL* value) = 0;     // 1
  virtual HRESULT put_DisplayScanPoints(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisplayFieldOfView(VARIANT_BOOL* value) = 0;    // 2
  virtual HRESULT put_DisplayFieldOfView(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisplayRegionOfInterest(VARIANT_BOOL* value) = 0;  // 3
  virtual HRESULT put_DisplayRegionOfInterest(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisplayUserPolygons(VARIANT_BOOL* value) = 0;   // 4
  virtual HRESULT put_DisplayUserPolygons(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisplayQualityBar(VARIANT_BOOL* value) = 0;     // 5
  virtual HRESULT put_DisplayQualityBar(VARIANT_BOOL value) = 0;
  virtual HRESULT CreatePolygon(ULONG* polygonID) = 0;                // 6
  virtual HRESULT DeletePolygon(ULONG polygonID) = 0;                 // 7
  virtual HRESULT SetPolygonPoints(ULONG polygonID, VARIANT pointArray, VARIANT_BOOL bClosed) = 0;  // 8
  virtual HRESULT SetPolygonBorderColor(ULONG polygonID, BYTE r, BYTE g, BYTE b) = 0;  // 9
  virtual HRESULT SetCycle(IUnknown* pCycleUnk) = 0;                  // 10
  virtual HRESULT SetFieldOfView(DOUBLE dOffsetX, DOUBLE dOffsetY, DOUBLE dWidth, DOUBLE dHeight) = 0;  // 11
  virtual HRESULT SetScanPoints(VARIANT scanPointArray) = 0;          // 12
  virtual HRESULT SetRegionOfInterest(VARIANT pointArray) = 0;        // 13
  virtual HRESULT SetBkFrameColor(BYTE r, BYTE g, BYTE b) = 0;        // 14
  virtual HRESULT get_EnableStatusIcon(VARIANT_BOOL* value) = 0;      // 15
  virtual HRESULT put_EnableStatusIcon(VARIANT_BOOL value) = 0;
  virtual HRESULT get_HighlightFOVArea(LONG* value) = 0;              // 16
  virtual HRESULT put_HighlightFOVArea(LONG value) = 0;
  virtual HRESULT get_KeepProportions(VARIANT_BOOL* value) = 0;       // 17
  virtual HRESULT put_KeepProportions(VARIANT_BOOL value) = 0;
  virtual HRESULT get_DisplayMargins(LONG* value) = 0;                // 18
  virtual HRESULT put_DisplayMargins(LONG value) = 0;
  virtual HRESULT get_DisplayBackgroundImage(VARIANT_BOOL* value) = 0;  // 19
  virtual HRESULT put_DisplayBackgroundImage(VARIANT_BOOL value) = 0;
  virtual HRESULT SetPolygonFilled(ULONG polygonID, VARIANT_BOOL filled) = 0;  // 20
  virtual HRESULT SetPolygonFillColor(ULONG polygonID, BYTE r, BYTE g, BYTE b) = 0;  // 21

 protected:
  ~_D2DScanPreview() = default;
};
QUORIN_DEFINE_IID(_D2DScanPreview, 0x4DE5ABB8, 0x3138, 0x4A9B, 0xAA, 0x22, 0x17, 0x79, 0xA1, 0xF4,
                  0x46, 0x73);

struct I2DScanPreview : IDispatch {};
QUORIN_DEFINE_IID(I2DScanPreview, 0xB1D0BFF1, 0x3DAE, 0x4CBD, 0xB3, 0xF0, 0x20, 0xF0, 0x8D, 0xB2,
                  0x8A, 0x1A);
inline constexpr const IID& DIID_I2DScanPreview = IID_I2DScanPreview;

struct _D2DScanPreviewEvents : IDispatch {};
QUORIN_DEFINE_IID(_D2DScanPreviewEvents, 0x0A8EA3E5, 0x5606, 0x4616, 0x96, 0x37, 0x3F, 0x1C, 0x55,
                  0x80, 0x7B, 0xF3);
inline constexpr const IID& DIID__D2DScanPreviewEvents = IID__D2DScanPreviewEvents;

inline constexpr DISPID DISPID_2DScanPreview_DisplayScanPoints = 1;
inline constexpr DISPID DISPID_2DScanPreview_DisplayFieldOfView = 2;
inline constexpr DISPID DISPID_2DScanPreview_DisplayRegionOfInterest = 3;
inline constexpr DISPID DISPID_2DScanPreview_DisplayUserPolygons = 4;
inline constexpr DISPID DISPID_2DScanPreview_DisplayQualityBar = 5;
inline constexpr DISPID DISPID_2DScanPreview_CreatePolygon = 6;
inline constexpr DISPID DISPID_2DScanPreview_DeletePolygon = 7;
inline constexpr DISPID DISPID_2DScanPreview_SetPolygonPoints = 8;
inline constexpr DISPID DISPID_2DScanPreview_SetPolygonBorderColor = 9;
inline constexpr DISPID DISPID_2DScanPreview_SetCycle = 10;
inline constexpr DISPID DISPID_2DScanPreview_SetFieldOfView = 11;
inline constexpr DISPID DISPID_2DScanPreview_SetScanPoints = 12;
inline constexpr DISPID DISPID_2DScanPreview_SetRegionOfInterest = 13;
inline constexpr DISPID DISPID_2DScanPreview_SetBkFrameColor = 14;
inline constexpr DISPID DISPID_2DScanPreview_EnableStatusIcon = 15;
inline constexpr DISPID DISPID_2DScanPreview_HighlightFOVArea = 16;
inline constexpr DISPID DISPID_2DScanPreview_KeepProportions = 17;
inline constexpr DISPID DISPID_2DScanPreview_DisplayMargins = 18;
inline constexpr DISPID DISPID_2DScanPreview_DisplayBackgroundImage = 19;
inline constexpr DISPID DISPID_2DScanPreview_SetPolygonFilled = 20;
inline constexpr DISPID DISPID_2DScanPreview_SetPolygonFillColor = 21;

inline constexpr GUID LIBID_Quorin2DScanPreviewCtrlLib = {
    0x7CADBD49, 0x2975, 0x49D7, {0xBB, 0xBC, 0xBA, 0xD8, 0x19, 0x92, 0x3C, 0xAA}};
inline constexpr CLSID CLSID_CoM2DScanPreview = {
    0x8182F53E, 0xAA02, 0x4C9E, {0xA1, 0x24, 0x75, 0xD8, 0x78, 0xB4, 0xA1, 0xE3}};
inline constexpr char16_t kScanPreviewProgId[] = u"QuorinAPICtrls.2DScanPreviewCtrl.1";
