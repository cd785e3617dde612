/*
 * Takes the host's calls, checks and stores what they carry, and gets the window to show it. Apart
 * from the atomic frame colour, state changes inside an inner block that holds m_lock, and a
 * redraw is requested only after that block has ended. The posted message comes back through
 * WindowProc, which invalidates the window. Plane, points and region arrive together through
 * SetCycle and ReadCycle, or singly through SetFieldOfView, SetScanPoints and SetRegionOfInterest;
 * both ways write the same members, so the later call wins. Operations that may allocate run
 * through Guarded, which turns exceptions into results.
 */
#include "api/Quorin2DScanPreviewCtrl/cax2dscanpreviewctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <string>

#include "api/Quorin2DScanPreviewCtrl/recordarray.h"
#include "framework/controls/moduletext.h"
#include "framework/core/mdiagnosticsatl.h"
#include "framework/core/mexception.h"
#include "framework/core/mlocalisation.h"
#include "framework/core/tracing.h"
#include "platform/com/objbase.h"
#include "platform/ui/messages.h"
#include "platform/ui/window.h"
#include "platform/ui/olectl/registration.h"

FLOW_CLASS(CAX2DScanPreviewCtrl);

namespace {

constexpr UINT kUserTypeNameId = 4;
constexpr UINT kToolboxBitmapId = 201;
constexpr UINT kBackgroundPictureId = 228;
constexpr UINT kEmptyIconId = 229;
constexpr UINT kWarningIconId = 230;
constexpr DWORD kMiscStatus = OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST |
                              OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE |
                              OLEMISC_RECOMPOSEONRESIZE | OLEMISC_NOUIACTIVATE;

// Growth of the arrays a cycle fills: first capacity and step.
constexpr int kPointsGrowBy = 512;
constexpr int kPointsFirstCapacity = 1536;
constexpr int kRegionGrowBy = 128;
constexpr int kRegionFirstCapacity = 16;

// VARIANT_TRUE is -1, but a host may pass 1 or another non-zero value. Bringing them to -1 keeps
// Store's comparison right: 1 over a stored VARIANT_TRUE is no change.
VARIANT_BOOL Normalised(VARIANT_BOOL value) { return value ? VARIANT_TRUE : VARIANT_FALSE; }

// Fills `target` from one of the cycle's sized accessors, read(size, length, data, required),
// by the size rule: the call at the array's capacity, and while it answers E_INVALIDARG and
// asks for more than the array holds, again at that size. E_FAIL for any other failure.
template <class Record, class Read>
HRESULT ReadSized(MLightArray<Record>& target, int growBy, int firstCapacity, Read read) {
  if (target.GetData() == nullptr) {
    target.SetGrowBy(growBy);
    target.SetCapacity(firstCapacity);
  }
  ULONG length = 0, required = 0;
  HRESULT hr = read(static_cast<ULONG>(target.GetCapacity()), &length, target.GetData(), &required);
  while (hr == E_INVALIDARG) {
    // This ends the loop, since each further pass needs a larger request than the last. With room
    // for 1536 and a request for 2000, the array is sized to 2000 and read again; a second refusal
    // asking for 2000 or fewer is an error.
    if (required <= static_cast<ULONG>(target.GetSize())) return E_FAIL;
    if (required > static_cast<ULONG>(INT32_MAX)) MArrayOutOfMemory();
    const int size = static_cast<int>(required);
    if (target.GetCapacity() < size) target.SetCapacity(size);
    // The size must follow the request before the next call, because the test at the top of the
    // loop compares with GetSize and not with the capacity.
    target.SetSize(size);
    hr = read(static_cast<ULONG>(target.GetCapacity()), &length, target.GetData(), &required);
  }
  if (FAILED(hr)) return E_FAIL;
  target.SetSize(static_cast<int>(std::min<ULONG>(length, static_cast<ULONG>(target.GetCapacity()))));
  return S_OK;
}

}  // namespace

HRESULT CAX2DScanPreviewCtrl::UpdateRegistry(BOOL bRegister) {
  const std::u16string path = platform::ThisModule().ModulePath();
  const CString userTypeName = LoadModuleText(kUserTypeNameId);
  // The record holds bare pointers into path and userTypeName, so both must live until the call
  // below returns.
  const platform::olectl::ControlClass control{
      CLSID_CoM2DScanPreview, kScanPreviewProgId, userTypeName.GetString(), path.c_str(),
      kMiscStatus, kToolboxBitmapId, LIBID_Quorin2DScanPreviewCtrlLib, 1, 0};
  return bRegister ? platform::olectl::RegisterControlClass(control)
                   : platform::olectl::UnregisterControlClass(control);
}

CAX2DScanPreviewCtrl::CAX2DScanPreviewCtrl() {
  FLOW_METHOD(CAX2DScanPreviewCtrl, "CAX2DScanPreviewCtrl");
  // One slot for each level from kLowestLevel to 255, 4352 in all, empty until a render needs the
  // colour. Render indexes it by level, so the length must stay kDotPenCount.
  m_dotPens.assign(kDotPenCount, nullptr);
  m_madePens.reserve(kDotPenCount);
  Gdiplus::GdiplusStartupInput input;
  // GDI+ has to be running before the bitmaps below are loaded.
  Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
  LoadStatusIcons();
  m_backgroundPicture.Load(kBackgroundPictureId, _T("PNG"), MLocalisationHelper::GetCurrentModule());
  FLOW_CONSTRUCTED();
}

CAX2DScanPreviewCtrl::~CAX2DScanPreviewCtrl() {
  FLOW_METHOD(CAX2DScanPreviewCtrl, "~CAX2DScanPreviewCtrl");
  FLOW_DESTROYING();
  // The window goes while this object still handles its messages.
  InPlaceDeactivate();
  m_polygons.clear();
  m_warningIcon.Empty();
  m_emptyIcon.Empty();
  m_backgroundPicture.Empty();
  if (m_buffer) DeleteObject(m_buffer);
  // This comes last because the GDI+ bitmaps emptied above must be gone before GDI+ shuts down.
  if (m_gdiplusToken) Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

void CAX2DScanPreviewCtrl::LoadStatusIcons() {
  HMODULE module = MLocalisationHelper::GetCurrentModule();
  if (!m_warningIcon.m_pBitmap) m_warningIcon.Load(kWarningIconId, _T("PNG"), module);
  if (!m_emptyIcon.m_pBitmap) m_emptyIcon.Load(kEmptyIconId, _T("PNG"), module);
}

DWORD CAX2DScanPreviewCtrl::MiscStatus() const { return kMiscStatus; }

// The counter goes up before the message is posted, so the paint it leads to finds a change to
// render. Without a window only the counter is raised, and the first paint picks it up. With erase
// set the window also gets WM_ERASEBKGND, which refills the bands beside the buffer; that matters
// when the frame colour or the plane's size changes.
void CAX2DScanPreviewCtrl::RequestRedraw(bool erase) {
  m_changes.fetch_add(1);
  if (HWND hwnd = GetSafeHwnd()) PostMessageW(hwnd, kRedrawMessage, 0, erase ? 1 : 0);
}

// Keeps these exceptions from crossing the COM boundary. A Guard held inside the operation is
// released by unwinding before the handler runs.
template <class F>
HRESULT CAX2DScanPreviewCtrl::Guarded(F operation) {
  try {
    return operation();
  } catch (const MException& chain) {
    return MDiagnosticsAtl::MExceptionAsErrorinfo(CLSID_CoM2DScanPreview, chain,
                                                  IID__D2DScanPreview, E_OUTOFMEMORY);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

template <class T>
HRESULT CAX2DScanPreviewCtrl::Store(T& member, T value) {
  {
    Guard guard(m_lock);
    if (member == value) return S_OK;
    member = value;
  }
  RequestRedraw(false);
  return S_OK;
}

// The stored value can differ from what the host passed: flags come back as VARIANT_TRUE or
// VARIANT_FALSE, and a negative margin as 0.
#define QUORIN_PREVIEW_GETTER(name, type, member) \
  HRESULT CAX2DScanPreviewCtrl::get_##name(type* value) { \
    if (!value) return E_POINTER;                          \
    Guard guard(m_lock);                                     \
    *value = member;                                       \
    return S_OK;                                           \
  }
#define QUORIN_PREVIEW_FLAG(name, member)                             \
  QUORIN_PREVIEW_GETTER(name, VARIANT_BOOL, member)                   \
  HRESULT CAX2DScanPreviewCtrl::put_##name(VARIANT_BOOL value) {      \
    return Store(member, Normalised(value));                          \
  }

QUORIN_PREVIEW_FLAG(DisplayScanPoints, m_displayScanPoints)
QUORIN_PREVIEW_FLAG(DisplayFieldOfView, m_displayFieldOfView)
QUORIN_PREVIEW_FLAG(DisplayRegionOfInterest, m_displayRegionOfInterest)
QUORIN_PREVIEW_FLAG(DisplayUserPolygons, m_displayUserPolygons)
QUORIN_PREVIEW_FLAG(DisplayQualityBar, m_displayQualityBar)
QUORIN_PREVIEW_FLAG(KeepProportions, m_keepProportions)
QUORIN_PREVIEW_FLAG(DisplayBackgroundImage, m_displayBackgroundImage)
QUORIN_PREVIEW_GETTER(EnableStatusIcon, VARIANT_BOOL, m_enableStatusIcon)
QUORIN_PREVIEW_GETTER(HighlightFOVArea, LONG, m_highlightFovArea)
QUORIN_PREVIEW_GETTER(DisplayMargins, LONG, m_margins)

#undef QUORIN_PREVIEW_FLAG
#undef QUORIN_PREVIEW_GETTER

HRESULT CAX2DScanPreviewCtrl::put_EnableStatusIcon(VARIANT_BOOL value) {
  value = Normalised(value);
  {
    // Store is not enough here: the icons must be loaded or freed under the same lock as the flag,
    // because Render holds that lock while it draws them.
    Guard guard(m_lock);
    if (m_enableStatusIcon == value) return S_OK;
    m_enableStatusIcon = value;
    if (value) {
      LoadStatusIcons();
    } else {
      m_warningIcon.Empty();
      m_emptyIcon.Empty();
    }
  }
  RequestRedraw(false);
  return S_OK;
}

// Any value is stored; Render highlights a quadrant for 0 to 3 and none for others, such as the
// initial -1.
HRESULT CAX2DScanPreviewCtrl::put_HighlightFOVArea(LONG value) { return Store(m_highlightFovArea, value); }

// The layout subtracts twice the margin from the bounds, so a negative one would make the drawing
// larger than the control.
HRESULT CAX2DScanPreviewCtrl::put_DisplayMargins(LONG value) { return Store(m_margins, std::max<LONG>(value, 0)); }

stPolygon* CAX2DScanPreviewCtrl::FindPolygon(ULONG id) {
  for (const auto& polygon : m_polygons) {
    if (polygon->id == id) return polygon.get();
  }
  return nullptr;
}

HRESULT CAX2DScanPreviewCtrl::CreatePolygon(ULONG* polygonID) {
  if (!polygonID) return E_POINTER;
  return Guarded([&] {
    Guard guard(m_lock);
    // Identifiers are not reused right after a deletion: with 0, 1 and 2 made and 1 deleted, the
    // next is 3. The search matters once the counter has wrapped and meets identifiers still in
    // use.
    ULONG id = m_nextPolygonId;
    while (FindPolygon(id)) ++id;
    auto polygon = std::make_unique<stPolygon>();
    polygon->id = id;
    m_polygons.push_back(std::move(polygon));
    // Advanced only once the polygon is stored, so a failed allocation uses up no identifier. No
    // redraw is needed, as a polygon without vertices draws nothing.
    m_nextPolygonId = id + 1;
    *polygonID = id;
    return S_OK;
  });
}

HRESULT CAX2DScanPreviewCtrl::DeletePolygon(ULONG polygonID) {
  {
    Guard guard(m_lock);
    const auto found = std::find_if(m_polygons.begin(), m_polygons.end(),
                                    [&](const auto& polygon) { return polygon->id == polygonID; });
    if (found == m_polygons.end()) return E_FAIL;
    m_polygons.erase(found);
  }
  RequestRedraw(false);
  return S_OK;
}

HRESULT CAX2DScanPreviewCtrl::SetPolygonPoints(ULONG polygonID, VARIANT pointArray, VARIANT_BOOL bClosed) {
  return Guarded([&] {
    {
      Guard guard(m_lock);
      stPolygon* polygon = FindPolygon(polygonID);
      if (!polygon) return E_FAIL;
      if (scanpreview::EmptiesTarget(&pointArray)) {
        polygon->vertices.RemoveAll();
        return S_OK;
      }
      const HRESULT hr = scanpreview::ReadRecords(pointArray, polygon->vertices);
      // A refused array returns before the closed flag is touched.
      if (hr != S_OK) return hr;
      polygon->closed = Normalised(bClosed);
    }
    RequestRedraw(false);
    return S_OK;
  });
}

HRESULT CAX2DScanPreviewCtrl::SetPolygonBorderColor(ULONG polygonID, BYTE r, BYTE g, BYTE b) {
  {
    Guard guard(m_lock);
    stPolygon* polygon = FindPolygon(polygonID);
    if (!polygon) return E_FAIL;
    polygon->borderColor = RGB(r, g, b);
  }
  RequestRedraw(false);
  return S_OK;
}

HRESULT CAX2DScanPreviewCtrl::SetPolygonFillColor(ULONG polygonID, BYTE r, BYTE g, BYTE b) {
  {
    Guard guard(m_lock);
    stPolygon* polygon = FindPolygon(polygonID);
    if (!polygon) return E_FAIL;
    polygon->fillColor = RGB(r, g, b);
  }
  RequestRedraw(false);
  return S_OK;
}

HRESULT CAX2DScanPreviewCtrl::SetPolygonFilled(ULONG polygonID, VARIANT_BOOL filled) {
  {
    Guard guard(m_lock);
    stPolygon* polygon = FindPolygon(polygonID);
    if (!polygon) return E_FAIL;
    polygon->filled = Normalised(filled);
  }
  RequestRedraw(false);
  return S_OK;
}

// Must run under the lock after m_points is refilled: the intensity bar reads this list while the
// dots read the points, and both have to describe the same scan.
void CAX2DScanPreviewCtrl::RebuildIntensities() {
  const int count = m_points.GetSize();
  if (m_intensities.GetCapacity() < count) m_intensities.SetCapacity(count);
  m_intensities.SetSize(count);
  for (int i = 0; i < count; ++i) m_intensities[i] = m_points[i].intensity;
}

HRESULT CAX2DScanPreviewCtrl::SetCycle(IUnknown* pCycleUnk) {
  FLOW_METHOD(CAX2DScanPreviewCtrl, "SetCycle");
  // Null clears the points and the region but keeps the plane's size and offsets. m_noCycle makes
  // Render choose the empty icon instead of the warning.
  if (!pCycleUnk) {
    {
      Guard guard(m_lock);
      m_fovValid = false;
      m_noCycle = true;
      m_region.RemoveAll();
      m_points.RemoveAll();
      m_intensities.RemoveAll();
    }
    RequestRedraw(false);
    return S_OK;
  }
  CComQIPtr<ICycleScanning> cycle(pCycleUnk);
  if (!cycle) return E_NOINTERFACE;
  return Guarded([&] { return ReadCycle(cycle.p); });
}

HRESULT CAX2DScanPreviewCtrl::ReadCycle(ICycleScanning* cycle) {
  bool erase = false;
  {
    Guard guard(m_lock);
    FieldOfView fov{};
    if (FAILED(cycle->GetFieldOfView(&fov))) return E_FAIL;
    // The size is a divisor in the layout and the mapping, so zero, negative or non-finite values
    // must not reach m_fovWidth and m_fovHeight.
    m_fovValid = fov.width > 0 && fov.height > 0 && std::isfinite(fov.width) &&
                 std::isfinite(fov.height) && std::isfinite(fov.center[0]) &&
                 std::isfinite(fov.center[1]);
    m_noCycle = false;
    if (!m_fovValid) {
      // The warning icon shows; what was shown before stays.
    } else {
      HRESULT hr = ReadSized(m_points, kPointsGrowBy, kPointsFirstCapacity,
                             [&](ULONG size, ULONG* length, ScanPoint2D* data, ULONG* required) {
                               return cycle->GetScannerPoints(size, length, data, required);
                             });
      if (hr != S_OK) return hr;
      RebuildIntensities();
      hr = ReadSized(m_region, kRegionGrowBy, kRegionFirstCapacity,
                     [&](ULONG size, ULONG* length, Position2D* data, ULONG* required) {
                       return cycle->GetRegionOfInterest(size, length, data, required);
                     });
      if (hr != S_OK) return hr;
      // Compared before the new size is stored. A different size can change the buffer's
      // proportions and so move the bands beside it.
      erase = fov.width != m_fovWidth || fov.height != m_fovHeight;
      m_fovWidth = fov.width;
      m_fovHeight = fov.height;
      // The drawing adds the offset to each coordinate, so the negated centre puts the field's
      // middle in the middle of the frame: with a centre of 10, x = 10 becomes 0 before scaling.
      m_offsetX = -fov.center[0];
      m_offsetY = -fov.center[1];
    }
  }
  RequestRedraw(erase);
  return S_OK;
}

// The offsets are stored as given, without the sign change ReadCycle makes. m_fovValid and
// m_noCycle stay untouched, so the status icon and the dots' brightness still follow the last
// SetCycle.
HRESULT CAX2DScanPreviewCtrl::SetFieldOfView(DOUBLE dOffsetX, DOUBLE dOffsetY, DOUBLE dWidth, DOUBLE dHeight) {
  // The plane's size divides the layout: only positive finite sizes make one.
  if (!(dWidth > 0) || !(dHeight > 0) || !std::isfinite(dWidth) || !std::isfinite(dHeight) ||
      !std::isfinite(dOffsetX) || !std::isfinite(dOffsetY)) {
    return E_INVALIDARG;
  }
  bool erase = false;
  {
    Guard guard(m_lock);
    erase = dWidth != m_fovWidth || dHeight != m_fovHeight;
    m_fovWidth = dWidth;
    m_fovHeight = dHeight;
    m_offsetX = dOffsetX;
    m_offsetY = dOffsetY;
  }
  RequestRedraw(erase);
  return S_OK;
}

HRESULT CAX2DScanPreviewCtrl::SetScanPoints(VARIANT scanPointArray) {
  return Guarded([&] {
    {
      Guard guard(m_lock);
      if (scanpreview::EmptiesTarget(&scanPointArray)) {
        // The intensities are those of the points: they go with them.
        m_points.RemoveAll();
        m_intensities.RemoveAll();
        return S_OK;
      }
      const HRESULT hr = scanpreview::ReadRecords(scanPointArray, m_points);
      if (hr != S_OK) return hr;
      RebuildIntensities();
    }
    RequestRedraw(false);
    return S_OK;
  });
}

HRESULT CAX2DScanPreviewCtrl::SetRegionOfInterest(VARIANT pointArray) {
  return Guarded([&] {
    {
      Guard guard(m_lock);
      if (scanpreview::EmptiesTarget(&pointArray)) {
        m_region.RemoveAll();
        return S_OK;
      }
      const HRESULT hr = scanpreview::ReadRecords(pointArray, m_region);
      if (hr != S_OK) return hr;
    }
    RequestRedraw(false);
    return S_OK;
  });
}

HRESULT CAX2DScanPreviewCtrl::SetBkFrameColor(BYTE r, BYTE g, BYTE b) {
  // The colour is atomic because FillBands reads it without the lock.
  m_frameColor.store(RGB(r, g, b));
  RequestRedraw(true);
  return S_OK;
}

LRESULT CAX2DScanPreviewCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kRedrawMessage:
      InvalidateRect(GetSafeHwnd(), nullptr, lParam != 0);
      return 0;
    case WM_TIMER:
      if (wParam != kRedrawTimer) break;
      // The tick raises the change counter too, so the paint that follows renders again even if no
      // setter was called.
      RequestRedraw(false);
      return 0;
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(GetSafeHwnd(), &client);
      // Fills only the bands, using the layout of the last paint, and leaves the buffer's own area
      // for the paint to cover, which avoids flicker. Returning 1 tells Windows that the
      // background is done.
      FillBands(reinterpret_cast<HDC>(wParam), client);
      return 1;
    }
    default:
      break;
  }
  return COleControl::WindowProc(message, wParam, lParam);
}
