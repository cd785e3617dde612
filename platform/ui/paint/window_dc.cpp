// Window surfaces, window DCs and painting.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/ui/core/manager.h"
#include "platform/ui/gdi/dc.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/png.h"
#include "platform/ui/render.h"

namespace platform::ui {

namespace {

struct Surfaces {
  // Guards the map and the pixels; drawing itself happens on the windows' threads and is not
  // synchronised with readers of a surface (TopLevelSurface copies under the lock).
  std::mutex lock;
  std::map<HWND, std::unique_ptr<gdi::Surface>> tops;
  std::function<void(HWND)> observer;
};

Surfaces& All() {
  // Made on first use because the display sets its observer from a static initialiser in another
  // file, possibly before this file's own. It is never destroyed, so threads still running at exit
  // can use it.
  static Surfaces* surfaces = new Surfaces;
  return *surfaces;
}

// The top-level window's surface, made or resized to its window rectangle.
gdi::Surface* SurfaceFor(HWND top) {
  RECT r{};
  if (!GetWindowRect(top, &r)) return nullptr;
  const int w = std::max<LONG>(r.right - r.left, 0), h = std::max<LONG>(r.bottom - r.top, 0);
  Surfaces& s = All();
  std::lock_guard guard(s.lock);
  auto& slot = s.tops[top];
  // A change of size replaces the surface: the old pixels are dropped for plain button face, and a
  // pointer returned earlier is good only until then. Moving the window alone keeps both.
  if (!slot || slot->width() != w || slot->height() != h) {
    slot = std::make_unique<gdi::Surface>(w, h, gdi::PixelOf(GetSysColor(COLOR_BTNFACE)));
  }
  return slot.get();
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  // Rectangles that do not meet become empty, not negative: 0 to 10 with 20 to 30 gives left 20
  // and right 10, and right is raised to 20.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// A rectangle of `hwnd` in screen coordinates: its client area or its whole window.
RECT ScreenArea(HWND hwnd, bool whole) {
  RECT r{};
  if (whole) {
    GetWindowRect(hwnd, &r);
    return r;
  }
  GetClientRect(hwnd, &r);
  // The rectangle is passed as two points, its top left and its bottom right corner, hence the
  // count of 2.
  MapWindowPoints(hwnd, nullptr, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

// Windows have no surface of their own: a DC for any window draws into that of its top-level
// window, with an origin and a visible rectangle in that surface's coordinates. The caller has to
// release the DC.
HDC DCFor(HWND hwnd, bool whole) {
  if (!IsWindow(hwnd)) return nullptr;
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) top = hwnd;
  gdi::Surface* surface = SurfaceFor(top);
  if (!surface) return nullptr;
  RECT topRect{};
  GetWindowRect(top, &topRect);
  RECT area = ScreenArea(hwnd, whole);
  // Only a child is cut by its ancestors. The walk intersects with the client area of each one up
  // to and including the first that is not a child itself; an owner further up has no say.
  for (HWND a = GetParent(hwnd); a && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD); a = GetParent(a)) {
    area = Intersect(area, ScreenArea(a, false));
    if (!(GetWindowLongW(a, GWL_STYLE) & WS_CHILD)) break;
  }
  const RECT own = ScreenArea(hwnd, whole);
  // Taken from the uncut area, so (0, 0) stays the window's own corner even when a parent hides
  // it. A child starting 10 pixels left of the surface gets origin x -10, while its visible part
  // starts at 0 or later.
  const POINT origin{own.left - topRect.left, own.top - topRect.top};
  const RECT visible{area.left - topRect.left, area.top - topRect.top, area.right - topRect.left,
                     area.bottom - topRect.top};
  return gdi::CreateSurfaceDC(surface, origin, visible);
}

void Notify(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  std::function<void(HWND)> observer;
  {
    Surfaces& s = All();
    std::lock_guard guard(s.lock);
    // Copied under the lock but called after it is released: an observer that asks for
    // TopLevelSurface takes the same mutex, which is not recursive.
    observer = s.observer;
  }
  if (observer) observer(top ? top : hwnd);
}

// The system's frame of a top-level window with a border or caption.
void DrawFrame(HWND top) {
  const DWORD style = static_cast<DWORD>(GetWindowLongW(top, GWL_STYLE));
  if ((style & WS_CHILD) || !(style & (WS_BORDER | WS_CAPTION | WS_DLGFRAME | WS_THICKFRAME))) {
    return;
  }
  HDC dc = GetWindowDC(top);
  RECT window{}, client{};
  GetWindowRect(top, &window);
  const RECT all{0, 0, window.right - window.left, window.bottom - window.top};
  client = ScreenArea(top, false);
  OffsetRect(&client, -window.left, -window.top);
  // Covers the client area as well, so the frame has to be drawn before the window's erase and
  // paint, never after them.
  FillRect(dc, &all, GetSysColorBrush(COLOR_BTNFACE));
  HBRUSH border = CreateSolidBrush(RGB(100, 100, 100));
  FrameRect(dc, &all, border);
  DeleteObject(border);
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so all must be set; a plain border
  // would pass a test for any of them.
  if ((style & WS_CAPTION) == WS_CAPTION && client.top > 1) {
    RECT caption{1, 1, all.right - 1, client.top};
    HBRUSH bar = CreateSolidBrush(RGB(153, 180, 209));
    FillRect(dc, &caption, bar);
    DeleteObject(bar);
    LOGFONTW lf{};
    // A negative height asks for the size of the characters, a positive one for the whole line
    // cell.
    lf.lfHeight = -12;
    lf.lfWeight = FW_NORMAL;
    std::u16string face = u"Tahoma";
    std::copy(face.begin(), face.end(), lf.lfFaceName);
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    WCHAR text[256] = {};
    GetWindowTextW(top, text, 256);
    caption.left += 6;
    DrawTextW(dc, text, -1, &caption, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    // The font must be out of the DC before it is deleted.
    SelectObject(dc, old);
    DeleteObject(font);
  }
  ReleaseDC(top, dc);
}

// The window and its visible descendants, parents first, each parent's children in creation
// order (later ones over earlier ones).
void PaintOrder(HWND hwnd, std::vector<HWND>* order) {
  // A hidden window ends the walk here, so its children are left out too.
  if (!IsWindowVisible(hwnd)) return;
  order->push_back(hwnd);
  for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) PaintOrder(c, order);
}

HBRUSH ClassBrush(HWND hwnd) {
  Manager& m = Manager::Get();
  // The manager's lock covers only the lookup; the drawing that follows runs without it.
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  return w && w->windowClass ? w->windowClass->background : nullptr;
}

}  // namespace

LRESULT EraseWithClassBrush(HWND hwnd, HDC hdc) {
  HBRUSH brush = ClassBrush(hwnd);
  // 0 tells the sender of WM_ERASEBKGND that nothing was erased, which BeginPaint passes on as
  // fErase TRUE.
  if (!brush || !hdc) return 0;
  RECT client{};
  GetClientRect(hwnd, &client);
  FillRect(hdc, &client, brush);
  return 1;
}

gdi::Surface TopLevelSurface(HWND hwnd) {
  Surfaces& s = All();
  std::lock_guard guard(s.lock);
  auto it = s.tops.find(hwnd);
  // Copied while the lock is held, so SurfaceFor cannot replace the surface halfway. A window not
  // drawn to yet, or a handle that is not top-level, gives an empty surface.
  return it == s.tops.end() || !it->second ? gdi::Surface() : *it->second;
}

void SetPaintObserver(std::function<void(HWND)> observer) {
  Surfaces& s = All();
  std::lock_guard guard(s.lock);
  s.observer = std::move(observer);
}

// Paints the window and its visible descendants at once by sending the messages directly, without
// waiting for the queue, and then cuts the window's rectangle out of the shared surface.
gdi::Surface RenderWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return {};
  std::vector<HWND> order;
  PaintOrder(hwnd, &order);
  HWND top = GetAncestor(hwnd, GA_ROOT);
  if (!top) top = hwnd;
  if (top == hwnd && IsWindowVisible(hwnd)) DrawFrame(hwnd);
  for (HWND w : order) {
    HDC dc = GetDC(w);
    SendMessageW(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    ReleaseDC(w, dc);
    // The erase was just sent by hand. Validating drops whatever was pending, erase request
    // included, and invalidating with FALSE marks the whole client area without a new one.
    // BeginPaint then neither erases again nor draws the frame over children already painted.
    ValidateRect(w, nullptr);
    InvalidateRect(w, nullptr, FALSE);
    SendMessageW(w, WM_PAINT, 0, 0);
  }
  Notify(top);
  // The window's rectangle out of its top-level window's surface.
  RECT topRect{}, own{};
  GetWindowRect(top, &topRect);
  GetWindowRect(hwnd, &own);
  const gdi::Surface all = TopLevelSurface(top);
  gdi::Surface out(own.right - own.left, own.bottom - own.top);
  for (int y = 0; y < out.height(); ++y) {
    for (int x = 0; x < out.width(); ++x) {
      // Shifts from the window's corner to the top-level surface's, and forces alpha to opaque
      // because a saved PNG would otherwise carry whatever the drawing left there.
      out.Row(y)[x] = all.At(x + own.left - topRect.left, y + own.top - topRect.top) | 0xFF000000u;
    }
  }
  return out;
}

bool RenderWindowToPng(HWND hwnd, const std::string& path, std::string* reason) {
  const gdi::ImageResult r = gdi::WritePng(RenderWindow(hwnd), path);
  if (!r.ok && reason) *reason = r.reason;
  return r.ok;
}

bool SnapshotWindow(HWND hwnd, const std::string& name, std::string* reason) {
  const char* folder = std::getenv("QUORIN_SNAPSHOTS");
  // Without a folder, taking no snapshot counts as success, so callers need not check the variable
  // themselves.
  if (!folder || !*folder) return true;
  // For a person: drawn with the outline font whatever engine the test lays out and measures with.
  const bool fixed = &gdi::CurrentFontEngine() == &gdi::FixedMetricEngine();
  gdi::SetFontEngine(gdi::FontEngineKind::kFreeType);
  const bool written = RenderWindowToPng(hwnd, std::string(folder) + "/" + name + ".png", reason);
  // Put back after the render, so that the test goes on measuring with the engine it had chosen.
  if (fixed) gdi::SetFontEngine(gdi::FontEngineKind::kFixedMetric);
  return written;
}

}  // namespace platform::ui

using namespace platform::ui;

HDC GetDC(HWND hwnd) { return DCFor(hwnd, false); }
HDC GetWindowDC(HWND hwnd) { return DCFor(hwnd, true); }

int ReleaseDC(HWND, HDC hdc) { return DeleteDC(hdc) ? 1 : 0; }

HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  if (!ps || !IsWindow(hwnd)) return nullptr;
  *ps = {};
  bool erase = false;
  // With nothing to update the rectangle is empty, and so is the visible part worked out below:
  // painting then changes no pixel.
  if (!TakeUpdateRegion(hwnd, &ps->rcPaint, &erase)) SetRectEmpty(&ps->rcPaint);
  // Before the DC is used, since the frame fills the client area too.
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD) && erase) DrawFrame(hwnd);
  ps->hdc = GetDC(hwnd);
  // The DC paints the update region only, erasing included.
  if (platform::gdi::DeviceContext* dc = platform::gdi::FindDC(ps->hdc)) {
    RECT part = ps->rcPaint;
    // rcPaint is in client coordinates and visible in the surface's. With the origin at (30, 60),
    // an update of (0, 0) to (4, 4) becomes (30, 60) to (34, 64).
    OffsetRect(&part, dc->origin.x, dc->origin.y);
    IntersectRect(&dc->visible, &dc->visible, &part);
  }
  // Sent after the clipping, so the erase keeps to the update region. A nonzero answer means
  // erased; otherwise fErase tells the painter to do it.
  if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps->hdc), 0) ? FALSE : TRUE;
  return ps->hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  if (!ps) return FALSE;
  DeleteDC(ps->hdc);
  // After the drawing is finished, so an observer that copies the surface gets the complete paint.
  Notify(hwnd);
  return TRUE;
}
