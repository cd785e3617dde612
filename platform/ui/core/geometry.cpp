// Rectangles, window positions, coordinate mapping, the virtual screen, metrics and colours.
#include <algorithm>

#include "platform/time/last_error.h"
#include "platform/time/thread_id.h"
#include "platform/types/winerror.h"
#include "platform/ui/core/manager.h"

namespace ui = platform::ui;

BOOL SetRect(LPRECT r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = {left, top, right, bottom};
  return TRUE;
}
BOOL SetRectEmpty(LPRECT r) { return SetRect(r, 0, 0, 0, 0); }
// A null rectangle counts as empty, and so does one of zero or negative width or height, such as
// {5, 5, 5, 9}.
BOOL IsRectEmpty(const RECT* r) { return !r || r->right <= r->left || r->bottom <= r->top; }
BOOL OffsetRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
BOOL InflateRect(LPRECT r, int dx, int dy) {
  if (!r) return FALSE;
  // Both sides move, so the width changes by twice `dx`. Negative amounts shrink the rectangle,
  // and nothing here stops its edges from crossing.
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
// The left and top edges belong to the rectangle, the right and bottom ones do not, so neighbours
// that share an edge never both claim a point. In {0, 0, 10, 10}, x = 9 is inside and x = 10 is
// outside.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // Built in a local, so `out` may be the same rectangle as `a` or `b`. Rectangles that merely
  // touch, such as {0, 0, 10, 10} and {10, 0, 20, 10}, give left = right = 10, which is empty and
  // clears `out`.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  if (IsRectEmpty(&r)) {
    SetRectEmpty(out);
    return FALSE;
  }
  *out = r;
  return TRUE;
}
BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  // An empty input is left out, since a zeroed rectangle would otherwise stretch the union to the
  // origin. With both empty, `out` receives `b` as it stands and the result is FALSE.
  if (IsRectEmpty(a)) {
    *out = *b;
  } else if (IsRectEmpty(b)) {
    *out = *a;
  } else {
    *out = {std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
            std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(out);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}
BOOL CopyRect(LPRECT to, const RECT* from) {
  if (!to || !from) return FALSE;
  *to = *from;
  return TRUE;
}

namespace platform::ui {

namespace {

constexpr int kCaption = 22;
constexpr int kThickFrame = 4;
constexpr int kDialogFrame = 3;
constexpr int kBorder = 1;
constexpr int kClientEdge = 2;

int FrameWidth(DWORD style, DWORD exStyle) {
  int frame = 0;
  // Only the first matching frame style counts, tried from widest to narrowest. WS_CAPTION
  // includes the WS_DLGFRAME bit, so a captioned window without a thick frame gets the dialog
  // frame. The edge styles below are added on top: a thick frame with a client edge is 4 + 2 = 6.
  if (style & WS_THICKFRAME) {
    frame = kThickFrame;
  } else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME)) {
    frame = kDialogFrame;
  } else if (style & WS_BORDER) {
    frame = kBorder;
  }
  if (exStyle & WS_EX_CLIENTEDGE) frame += kClientEdge;
  if (exStyle & WS_EX_STATICEDGE) frame += kBorder;
  return frame;
}

// WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and both must be set; a plain nonzero test
// would give a caption to a window that has just a border.
int CaptionHeight(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION ? kCaption : 0; }

}  // namespace

// The result is in the same coordinates as `w`. For {0, 0, 200, 100} with a caption and a thick
// frame it is {4, 26, 196, 96}; a vertical scroll bar then moves the right edge to 179.
RECT ClientArea(DWORD style, DWORD exStyle, const RECT& w) {
  const int frame = FrameWidth(style, exStyle);
  RECT c{w.left + frame, w.top + frame + CaptionHeight(style), w.right - frame, w.bottom - frame};
  if (style & WS_VSCROLL) c.right -= GetSystemMetrics(SM_CXVSCROLL);
  if (style & WS_HSCROLL) c.bottom -= GetSystemMetrics(SM_CYHSCROLL);
  // A window smaller than its own frame gets an empty client area instead of a negative one: 5
  // wide with a frame of 4 gives left 4 and right 1, which is raised to 4.
  c.right = std::max(c.right, c.left);
  c.bottom = std::max(c.bottom, c.top);
  return c;
}

// Each window's rectangle is relative to its parent's client area, so the offsets add up on the
// way to the top. A parent at (100, 100) with a caption and a thick frame has its client origin at
// (104, 126); a frameless child at (10, 10) in it has (114, 136).
POINT ClientOrigin(const Manager& m, const Window& window) {
  POINT p{0, 0};
  for (const Window* w = &window; w;) {
    const RECT c = ClientArea(w->style, w->exStyle, w->rect);
    p.x += c.left;
    p.y += c.top;
    auto parent = m.Find(w->parent);
    // The raw pointer outlives `parent` because the manager's table still holds the window, which
    // is true only while the caller keeps the lock.
    w = parent.get();
  }
  return p;
}

}  // namespace platform::ui

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const RECT c = ui::ClientArea(w->style, w->exStyle, w->rect);
  *rect = {0, 0, c.right - c.left, c.bottom - c.top};
  return TRUE;
}

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = w->rect;
  // The stored rectangle is in the parent's client coordinates, so it is shifted by the parent's
  // client origin. A top-level window finds no parent and is already in screen coordinates.
  if (auto parent = m.Find(w->parent)) {
    const POINT o = ui::ClientOrigin(m, *parent);
    OffsetRect(rect, o.x, o.y);
  }
  return TRUE;
}

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  bool moved = false, sized = false;
  // The client size is carried out of the locked block for WM_SIZE. The lock must be released
  // before any message is sent, because the window's procedure may call back into functions that
  // take it, and the mutex is not recursive.
  RECT client{};
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = m.Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    RECT r = w->rect;
    // Shifting all four edges keeps the size, so a move with SWP_NOSIZE needs nothing more.
    if (!(flags & SWP_NOMOVE)) OffsetRect(&r, x - r.left, y - r.top);
    if (!(flags & SWP_NOSIZE)) {
      r.right = r.left + std::max(cx, 0);
      r.bottom = r.top + std::max(cy, 0);
    }
    // Both flags compare against the old rectangle, so they must be worked out before it is
    // overwritten. A call that changes nothing sends no move or size messages.
    moved = r.left != w->rect.left || r.top != w->rect.top;
    sized = (r.right - r.left) != (w->rect.right - w->rect.left) || (r.bottom - r.top) != (w->rect.bottom - w->rect.top);
    w->rect = r;
    if (!(flags & SWP_NOZORDER)) {
      if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      auto parent = m.Find(w->parent);
      std::vector<HWND>& siblings = parent ? parent->children : m.TopLevel();
      // Only a window already in the list is reordered; this never adds one to it.
      if (!w->messageOnly && std::find(siblings.begin(), siblings.end(), hwnd) != siblings.end()) {
        // Taken out before `insertAfter` is looked up, so the iterator found below stays valid and
        // a window placed after itself is simply not found.
        std::erase(siblings, hwnd);
        if (insertAfter == HWND_BOTTOM) {
          siblings.push_back(hwnd);
        } else if (auto it = std::find(siblings.begin(), siblings.end(), insertAfter); it != siblings.end()) {
          siblings.insert(it + 1, hwnd);
        } else {
          // Reached by HWND_TOP, HWND_TOPMOST and HWND_NOTOPMOST, which are not handles in the
          // list, and by a window that is not a sibling.
          siblings.insert(siblings.begin(), hwnd);
        }
      }
    }
    const RECT c = ui::ClientArea(w->style, w->exStyle, w->rect);
    client = {0, 0, c.right - c.left, c.bottom - c.top};
    // Invalidate needs the lock, so it is called inside this block.
    if ((moved || sized) && !(flags & SWP_NOREDRAW)) ui::Invalidate(*w, nullptr, true);
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  // The messages go out in a fixed order: position changed, then move, then size. A handler may
  // move the window again meanwhile; WM_MOVE reads the position afresh, while WM_SIZE carries the
  // size this call set.
  if (moved || sized) SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
  if (moved) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    POINT p{r.left, r.top};
    if (HWND parent = GetAncestor(hwnd, GA_PARENT)) ScreenToClient(parent, &p);
    // The casts keep the low 16 bits, so a negative coordinate survives if the receiver reads it
    // as signed: -5 travels as 0xFFFB.
    SendMessageW(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
  }
  if (sized) {
    const WPARAM kind = IsZoomed(hwnd) ? SIZE_MAXIMIZED : IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED;
    SendMessageW(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  // The null `insertAfter` has no effect because SWP_NOZORDER skips the reordering.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

namespace {

// The screen position of the client origin of `hwnd` (null: the screen), or false.
bool Origin(HWND hwnd, POINT& o) {
  o = {0, 0};
  if (!hwnd) return true;
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  o = ui::ClientOrigin(m, *w);
  return true;
}

}  // namespace

BOOL ClientToScreen(HWND hwnd, LPPOINT point) {
  POINT o;
  // A null window is refused here, although Origin would accept it as the screen. On failure the
  // caller's point is left unchanged.
  if (!point || !hwnd || !Origin(hwnd, o)) return FALSE;
  point->x += o.x;
  point->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT point) {
  POINT o;
  if (!point || !hwnd || !Origin(hwnd, o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  POINT a, b;
  if (!Origin(from, a) || !Origin(to, b)) return 0;
  // One offset serves every point. From a client origin of (100, 50) to one of (30, 20) it is (70,
  // 30), so (5, 5) becomes (75, 35).
  const int dx = a.x - b.x, dy = a.y - b.y;
  for (UINT k = 0; points && k < count; ++k) {
    points[k].x += dx;
    points[k].y += dy;
  }
  // Two windows with the same origin also return 0, so the last error is cleared to tell that
  // result from a failure, where Origin has set an error.
  SetLastError(ERROR_SUCCESS);
  return MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy));
}

BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL, DWORD exStyle) {
  if (!rect) return FALSE;
  // The border sizes are measured by running ClientArea on a sample large enough never to be
  // clamped, which keeps the two in agreement. With a caption and a thick frame the client area is
  // {4, 26, 996, 996}, so {0, 0, 300, 200} grows to {-4, -26, 304, 204}.
  const RECT probe{0, 0, 1000, 1000};
  const RECT c = ui::ClientArea(style, exStyle, probe);
  rect->left -= c.left;
  rect->top -= c.top;
  rect->right += probe.right - c.right;
  rect->bottom += probe.bottom - c.bottom;
  return TRUE;
}

HWND ChildWindowFromPoint(HWND parent, POINT point) {
  RECT client{};
  if (!GetClientRect(parent, &client) || !PtInRect(&client, point)) return nullptr;
  // Descends one level per pass, taking the first visible child that contains the point, and
  // returns the last window reached; that is `parent` itself when no child matches.
  HWND found = parent;
  for (;;) {
    HWND deeper = nullptr;
    for (HWND child = GetWindow(found, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (!IsWindowVisible(child)) continue;
      RECT r{};
      GetWindowRect(child, &r);
      POINT p = point;
      // `point` is relative to the original parent at every depth, so it is converted through
      // `parent` and not through `found`, to be compared with screen rectangles.
      ClientToScreen(parent, &p);
      if (PtInRect(&r, p)) {
        deeper = child;
        break;
      }
    }
    if (!deeper) return found;
    found = deeper;
  }
}

namespace {

constexpr UINT kHitTestTimeout = 1000;  // ms a hung window's thread may keep the hit test

// Whether the window answers the hit test at the screen point with HTTRANSPARENT; asked on the
// window's own thread, and answered "no" by a thread that does not serve it in time.
bool Transparent(HWND window, POINT screen) {
  DWORD_PTR answer = 0;
  return SendMessageTimeoutW(window, WM_NCHITTEST, 0,
                             MAKELPARAM(static_cast<WORD>(screen.x), static_cast<WORD>(screen.y)),
                             0, kHitTestTimeout, &answer) &&
         static_cast<LRESULT>(answer) == HTTRANSPARENT;
}

// The deepest visible window at the screen point within `window` (itself included), children
// before their parent; a window that answers the hit test with HTTRANSPARENT is passed over,
// so the point reaches what lies under it.
HWND HitWindow(HWND window, POINT screen) {
  RECT r{};
  if (!IsWindowVisible(window) || !GetWindowRect(window, &r) || !PtInRect(&r, screen)) return nullptr;
  POINT p = screen;
  ScreenToClient(window, &p);
  RECT client{};
  GetClientRect(window, &client);
  // Children are tried only when the point is in the client area, so a child reaching under its
  // parent's frame or scroll bars cannot be hit there.
  if (PtInRect(&client, p)) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
      if (HWND hit = HitWindow(child, screen)) return hit;
    }
  }
  // Asked last, so a transparent window can still yield one of its children, and no message is
  // sent to it when a child was hit.
  return Transparent(window, screen) ? nullptr : window;
}

}  // namespace

HWND WindowFromPoint(POINT point) {
  // The list is copied so that the lock is free during the search: HitWindow takes it again
  // through GetWindowRect and sends messages to other windows.
  std::vector<HWND> tops;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    tops = m.TopLevel();
  }
  for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
    if (HWND hit = HitWindow(*it, point)) return hit;
  }
  return nullptr;
}

int GetSystemMetrics(int index) {
  // The caption, border, frame and edge values repeat the constants FrameWidth and CaptionHeight
  // use, so change them together. ClientArea takes the scroll bar size from here. An unlisted
  // index gives 0 without setting an error.
  switch (index) {
    case SM_CXSCREEN: return ui::kScreenWidth;
    case SM_CYSCREEN: return ui::kScreenHeight;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 22;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

BOOL SystemParametersInfoW(UINT action, UINT, PVOID param, UINT) {
  // The work area is the one supported query, and `param` must point to a RECT. The task bar's
  // height is taken off the bottom of the screen.
  if (action != SPI_GETWORKAREA || !param) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *static_cast<RECT*>(param) = {0, 0, ui::kScreenWidth, ui::kScreenHeight - ui::kTaskBarHeight};
  return TRUE;
}

DWORD GetSysColor(int index) {
  // RGB puts red in the lowest byte, so RGB(0, 120, 215) is 0x00D77800. An unlisted index returns
  // 0, which cannot be told from black.
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
    case COLOR_BTNTEXT:
    case COLOR_INFOTEXT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_INFOBK: return RGB(255, 255, 225);
    case COLOR_WINDOWFRAME: return RGB(100, 100, 100);
    case COLOR_SCROLLBAR: return RGB(200, 200, 200);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    default: return 0;
  }
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  if (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH) return FALSE;
  const DWORD bits = bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  const auto style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  if (!IsWindow(hwnd)) return FALSE;
  const DWORD next = show ? style | bits : style & ~bits;
  // Nothing changed, so the window gets no WM_SIZE and no repaint.
  if (next == style) return TRUE;
  // The new style must be in place before the client area is read, since ClientArea derives the
  // scroll bar space from it: showing a vertical bar narrows a 200 wide client area to 183.
  SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(next));
  RECT client{};
  GetClientRect(hwnd, &client);
  SendMessageW(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(static_cast<WORD>(client.right), static_cast<WORD>(client.bottom)));
  InvalidateRect(hwnd, nullptr, TRUE);
  return TRUE;
}
