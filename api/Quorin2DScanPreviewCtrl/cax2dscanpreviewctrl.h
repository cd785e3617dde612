// CAX2DScanPreviewCtrl: the 2D scan preview control. It shows, in the scanner's own plane,
// the field of view as a frame with a crosshair, the region of interest shaded, the scan points
// coloured by intensity, an intensity bar, a status icon and polygons of the host's, drawn
// into a back buffer that is copied to the screen.
//
// State changes take the control's lock, raise the change counter and post a redraw request to
// the window; the paint (on the window's thread) re-renders the buffer under the same lock when
// the counter was raised or the size changed, at most once per 33 ms, and a 71 ms timer keeps
// it following changes once it has painted. A host may call the setters from another thread:
// no render ever sees a half-updated array.
//
// Besides what the interface promises: SetFieldOfView refuses a width or height that is not a
// positive finite number, and offsets that are not finite, with E_INVALIDARG (the stored plane
// stays); a cycle whose field of view is not finite counts as having none; coordinates and
// intensities that cannot be mapped to pixels are drawn nowhere.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "api/interfaces/quorin2dscanpreviewctrl.h"
#include "framework/controls/cgdiplusbitmap.h"
#include "framework/math/mlightarray.h"
#include "platform/com/coclass.h"
#include "platform/com/cpimpl.h"
#include "platform/com/dispatchimpl.h"
#include "platform/com/errorinfo.h"
#include "platform/com/threadmodel.h"
#include "platform/ui/olectl/olecontrol.h"

// One polygon of the host's, in units of half the region of interest's band height.
struct stPolygon {
  MLightArray<Position2D> vertices;
  COLORREF borderColor = 0xFFFAFF;
  COLORREF fillColor = 0xFFFAFF;
  ULONG id = 0;
  VARIANT_BOOL closed = VARIANT_FALSE;
  VARIANT_BOOL filled = VARIANT_TRUE;
};

class CAX2DScanPreviewCtrl : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CAX2DScanPreviewCtrl, &CLSID_CoM2DScanPreview>,
                             public COleControl,
                             public IDispatchImpl<CAX2DScanPreviewCtrl, _D2DScanPreview>,
                             public ISupportErrorInfoImpl<&IID__D2DScanPreview>,
                             public IConnectionPointContainerImpl<CAX2DScanPreviewCtrl>,
                             public IConnectionPointImpl<CAX2DScanPreviewCtrl, &DIID__D2DScanPreviewEvents> {
 public:
  BEGIN_COM_MAP(CAX2DScanPreviewCtrl)
    COM_INTERFACE_ENTRY(_D2DScanPreview)
    COM_INTERFACE_ENTRY_IID(IID_I2DScanPreview, _D2DScanPreview)
    COM_INTERFACE_ENTRY2(IDispatch, _D2DScanPreview)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    OLE_CONTROL_INTERFACE_ENTRIES()
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
  END_COM_MAP()
  BEGIN_DISPATCH_MAP(CAX2DScanPreviewCtrl, _D2DScanPreview)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayScanPoints, u"DisplayScanPoints", get_DisplayScanPoints)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayScanPoints, u"DisplayScanPoints", put_DisplayScanPoints)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayFieldOfView, u"DisplayFieldOfView", get_DisplayFieldOfView)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayFieldOfView, u"DisplayFieldOfView", put_DisplayFieldOfView)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayRegionOfInterest, u"DisplayRegionOfInterest", get_DisplayRegionOfInterest)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayRegionOfInterest, u"DisplayRegionOfInterest", put_DisplayRegionOfInterest)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayUserPolygons, u"DisplayUserPolygons", get_DisplayUserPolygons)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayUserPolygons, u"DisplayUserPolygons", put_DisplayUserPolygons)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayQualityBar, u"DisplayQualityBar", get_DisplayQualityBar)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayQualityBar, u"DisplayQualityBar", put_DisplayQualityBar)
    DISP_METHOD(DISPID_2DScanPreview_CreatePolygon, u"CreatePolygon", CreatePolygon)
    DISP_METHOD(DISPID_2DScanPreview_DeletePolygon, u"DeletePolygon", DeletePolygon)
    DISP_METHOD(DISPID_2DScanPreview_SetPolygonPoints, u"SetPolygonPoints", SetPolygonPoints)
    DISP_METHOD(DISPID_2DScanPreview_SetPolygonBorderColor, u"SetPolygonBorderColor", SetPolygonBorderColor)
    DISP_METHOD(DISPID_2DScanPreview_SetCycle, u"SetCycle", SetCycle)
    DISP_METHOD(DISPID_2DScanPreview_SetFieldOfView, u"SetFieldOfView", SetFieldOfView)
    DISP_METHOD(DISPID_2DScanPreview_SetScanPoints, u"SetScanPoints", SetScanPoints)
    DISP_METHOD(DISPID_2DScanPreview_SetRegionOfInterest, u"SetRegionOfInterest", SetRegionOfInterest)
    DISP_METHOD(DISPID_2DScanPreview_SetBkFrameColor, u"SetBkFrameColor", SetBkFrameColor)
    DISP_PROPGET(DISPID_2DScanPreview_EnableStatusIcon, u"EnableStatusIcon", get_EnableStatusIcon)
    DISP_PROPPUT(DISPID_2DScanPreview_EnableStatusIcon, u"EnableStatusIcon", put_EnableStatusIcon)
    DISP_PROPGET(DISPID_2DScanPreview_HighlightFOVArea, u"HighlightFOVArea", get_HighlightFOVArea)
    DISP_PROPPUT(DISPID_2DScanPreview_HighlightFOVArea, u"HighlightFOVArea", put_HighlightFOVArea)
    DISP_PROPGET(DISPID_2DScanPreview_KeepProportions, u"KeepProportions", get_KeepProportions)
    DISP_PROPPUT(DISPID_2DScanPreview_KeepProportions, u"KeepProportions", put_KeepProportions)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayMargins, u"DisplayMargins", get_DisplayMargins)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayMargins, u"DisplayMargins", put_DisplayMargins)
    DISP_PROPGET(DISPID_2DScanPreview_DisplayBackgroundImage, u"DisplayBackgroundImage", get_DisplayBackgroundImage)
    DISP_PROPPUT(DISPID_2DScanPreview_DisplayBackgroundImage, u"DisplayBackgroundImage", put_DisplayBackgroundImage)
    DISP_METHOD(DISPID_2DScanPreview_SetPolygonFilled, u"SetPolygonFilled", SetPolygonFilled)
    DISP_METHOD(DISPID_2DScanPreview_SetPolygonFillColor, u"SetPolygonFillColor", SetPolygonFillColor)
    DISP_PROPGET(DISPID_CAPTION, u"Caption", get_Caption)
    DISP_PROPPUT(DISPID_CAPTION, u"Caption", put_Caption)
    DISP_PROPGET(DISPID_TEXT, u"Text", get_Text)
    DISP_PROPPUT(DISPID_TEXT, u"Text", put_Text)
  END_DISPATCH_MAP()
  BEGIN_CONNECTION_POINT_MAP(CAX2DScanPreviewCtrl)
    CONNECTION_POINT_ENTRY(DIID__D2DScanPreviewEvents)
  END_CONNECTION_POINT_MAP()

  // The window's redraw request; lParam not 0 erases the background.
  static constexpr UINT kRedrawMessage = 0x874;
  static constexpr UINT_PTR kRedrawTimer = 1;
  static constexpr UINT kRedrawPeriod = 71;   // ms
  static constexpr DWORD kPaintThrottle = 32;  // ms: paints closer than this draw nothing
  static constexpr COLORREF kDefaultFrameColor = 0x202020;
  // Dot colours follow truncate(intensity x 255) from this level up to 255; below it every
  // colour component is already at its limit.
  static constexpr int kLowestLevel = -4096;
  static constexpr int kDotPenCount = 255 - kLowestLevel + 1;

  static HRESULT UpdateRegistry(BOOL bRegister);

  CAX2DScanPreviewCtrl();
  ~CAX2DScanPreviewCtrl() override;

  // _D2DScanPreview
  HRESULT get_DisplayScanPoints(VARIANT_BOOL* value) override;
  HRESULT put_DisplayScanPoints(VARIANT_BOOL value) override;
  HRESULT get_DisplayFieldOfView(VARIANT_BOOL* value) override;
  HRESULT put_DisplayFieldOfView(VARIANT_BOOL value) override;
  HRESULT get_DisplayRegionOfInterest(VARIANT_BOOL* value) override;
  HRESULT put_DisplayRegionOfInterest(VARIANT_BOOL value) override;
  HRESULT get_DisplayUserPolygons(VARIANT_BOOL* value) override;
  HRESULT put_DisplayUserPolygons(VARIANT_BOOL value) override;
  HRESULT get_DisplayQualityBar(VARIANT_BOOL* value) override;
  HRESULT put_DisplayQualityBar(VARIANT_BOOL value) override;
  HRESULT CreatePolygon(ULONG* polygonID) override;
  HRESULT DeletePolygon(ULONG polygonID) override;
  HRESULT SetPolygonPoints(ULONG polygonID, VARIANT pointArray, VARIANT_BOOL bClosed) override;
  HRESULT SetPolygonBorderColor(ULONG polygonID, BYTE r, BYTE g, BYTE b) override;
  HRESULT SetCycle(IUnknown* pCycleUnk) override;
  HRESULT SetFieldOfView(DOUBLE dOffsetX, DOUBLE dOffsetY, DOUBLE dWidth, DOUBLE dHeight) override;
  HRESULT SetScanPoints(VARIANT scanPointArray) override;
  HRESULT SetRegionOfInterest(VARIANT pointArray) override;
  HRESULT SetBkFrameColor(BYTE r, BYTE g, BYTE b) override;
  HRESULT get_EnableStatusIcon(VARIANT_BOOL* value) override;
  HRESULT put_EnableStatusIcon(VARIANT_BOOL value) override;
  HRESULT get_HighlightFOVArea(LONG* value) override;
  HRESULT put_HighlightFOVArea(LONG value) override;
  HRESULT get_KeepProportions(VARIANT_BOOL* value) override;
  HRESULT put_KeepProportions(VARIANT_BOOL value) override;
  HRESULT get_DisplayMargins(LONG* value) override;
  HRESULT put_DisplayMargins(LONG value) override;
  HRESULT get_DisplayBackgroundImage(VARIANT_BOOL* value) override;
  HRESULT put_DisplayBackgroundImage(VARIANT_BOOL value) override;
  HRESULT SetPolygonFilled(ULONG polygonID, VARIANT_BOOL filled) override;
  HRESULT SetPolygonFillColor(ULONG polygonID, BYTE r, BYTE g, BYTE b) override;

  // COleControl
  DWORD MiscStatus() const override;
  void OnDraw(HDC dc, const RECT& bounds, const RECT& invalid) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  using Guard = CComCritSecLock<CComAutoCriticalSection>;

  // The back buffer's layout for the bounds (the drawing's file).
  struct Layout {
    int width = 0, height = 0;  // of the back buffer
    LONG margin = 0;
    RECT area{};                // drawing and margins
    RECT bar{};                 // the intensity bar's column
  };

  // Raises the change counter and posts the redraw request.
  void RequestRedraw(bool erase);
  // Stores a display flag or value under the lock when it differs, then requests a redraw.
  template <class T>
  HRESULT Store(T& member, T value);
  // The polygon with the identifier; null when none has it. Under the lock.
  stPolygon* FindPolygon(ULONG id);
  // Runs an operation that may raise a framework exception; the exception becomes the result.
  template <class F>
  HRESULT Guarded(F operation);
  HRESULT ReadCycle(ICycleScanning* cycle);
  void RebuildIntensities();
  void LoadStatusIcons();

  // The drawing's file.
  // Computes the layout for bounds of width x height; true when the buffer's size changed.
  bool UpdateLayout(int width, int height, HDC reference);
  void FillBands(HDC dc, const RECT& bounds) const;
  void Render(HDC memory);

  CComAutoCriticalSection m_lock;
  std::atomic<LONG> m_changes{0};
  double m_fovWidth = 666.0, m_fovHeight = 666.0;
  double m_offsetX = 0.0, m_offsetY = 0.0;
  bool m_fovValid = false;
  bool m_noCycle = true;
  MLightArray<ScanPoint2D> m_points;
  MLightArray<double> m_intensities;
  MLightArray<Position2D> m_region;
  std::vector<std::unique_ptr<stPolygon>> m_polygons;
  ULONG m_nextPolygonId = 0;

  VARIANT_BOOL m_displayScanPoints = VARIANT_TRUE;
  VARIANT_BOOL m_displayFieldOfView = VARIANT_TRUE;
  VARIANT_BOOL m_displayRegionOfInterest = VARIANT_TRUE;
  VARIANT_BOOL m_displayUserPolygons = VARIANT_TRUE;
  VARIANT_BOOL m_displayQualityBar = VARIANT_TRUE;
  VARIANT_BOOL m_enableStatusIcon = VARIANT_TRUE;
  LONG m_highlightFovArea = -1;
  VARIANT_BOOL m_keepProportions = VARIANT_TRUE;
  LONG m_margins = 8;
  VARIANT_BOOL m_displayBackgroundImage = VARIANT_FALSE;
  std::atomic<COLORREF> m_frameColor{kDefaultFrameColor};

  ULONG_PTR m_gdiplusToken = 0;
  CGdiPlusBitmapResource m_warningIcon;     // 230
  CGdiPlusBitmapResource m_emptyIcon;       // 229
  CGdiPlusBitmapResource m_backgroundPicture;  // 228

  HBITMAP m_buffer = nullptr;
  Layout m_layout;
  DWORD m_lastPaint = 0;
  bool m_painted = false;
  bool m_timerStarted = false;
  // One pen per dot colour, made when a render first needs it and deleted when it ends, and
  // scratch lists whose storage stays from render to render: a render allocates nothing per
  // point.
  std::vector<HPEN> m_dotPens;
  std::vector<int> m_madePens;
  std::vector<POINT> m_regionPixels;
  std::vector<Gdiplus::PointF> m_regionPoints;
  std::vector<POINT> m_polygonPixels;
};
