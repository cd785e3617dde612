// Invalid parts of windows and the paint messages they make due.
#include <mutex>

#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/ui/core/manager.h"

namespace ui = platform::ui;

namespace platform::ui {

// Needs the manager's lock, which ForTree holds around `apply`. `rect` is in client coordinates,
// so the client area is first moved to the origin: one from (10,30) to (110,80) becomes
// {0,0,100,50}. A part wholly outside it changes nothing, not even the erase flag.
void Invalidate(Window& w, const RECT* rect, bool erase) {
  const RECT c = ClientArea(w.style, w.exStyle, w.rect);
  const RECT client{0, 0, c.right - c.left, c.bottom - c.top};
  RECT add = client;
  if (rect && !IntersectRect(&add, rect, &client)) return;
  if (IsRectEmpty(&add)) return;
  if (w.invalid) {
    // One bounding rectangle is kept: {0,0,10,10} and {50,50,60,60} join to {0,0,60,60}, so the
    // space between is painted too.
    UnionRect(&w.invalidRect, &w.invalidRect, &add);
  } else {
    w.invalidRect = add;
  }
  w.invalid = true;
  // An erase once asked for stays due until the part is taken or validated.
  w.erase = w.erase || erase;
  Wake(*w.queue);
}

// Reading and clearing under one lock keeps an invalidation by another thread from being lost: it
// is either in this rectangle or due afterwards.
bool TakeUpdateRegion(HWND hwnd, RECT* rect, bool* erase) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w || !w->invalid) return false;
  if (rect) *rect = w->invalidRect;
  if (erase) *erase = w->erase;
  w->invalid = w->erase = false;
  return true;
}

}  // namespace platform::ui

namespace {

// Under no lock: `apply` runs on the window and, with `children`, on every descendant.
template <class Apply>
bool ForTree(HWND hwnd, bool children, Apply apply) {
  std::vector<HWND> kids;
  {
    ui::Manager& m = ui::Manager::Get();
    std::lock_guard guard(m.lock);
    auto w = m.Find(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    apply(*w);
    if (children) kids = w->children;
  }
  // Each level takes the lock itself, so it must be open here. A child destroyed in between does
  // not change the result.
  for (HWND k : kids) ForTree(k, true, apply);
  return true;
}

}  // namespace

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) return TRUE;  // the whole screen: nothing is kept for it
  return ForTree(hwnd, false, [&](ui::Window& w) { ui::Invalidate(w, rect, erase != FALSE); }) ? TRUE : FALSE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  return ForTree(hwnd, false, [](ui::Window& w) { w.invalid = w.erase = false; }) ? TRUE : FALSE;
}

BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w || !w->invalid) {
    if (rect) SetRectEmpty(rect);
    return FALSE;
  }
  if (rect) *rect = w->invalidRect;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  if (GetUpdateRect(hwnd, nullptr, FALSE) && IsWindowVisible(hwnd)) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  const bool all = (flags & RDW_ALLCHILDREN) != 0;
  bool ok = true;
  if (flags & RDW_INVALIDATE) {
    ok = ForTree(hwnd, all, [&](ui::Window& w) {
      // `rect` is in the coordinates of `hwnd`, so descendants are invalidated whole.
      ui::Invalidate(w, w.handle == hwnd ? rect : nullptr, (flags & RDW_ERASE) != 0);
    });
  } else if (flags & RDW_VALIDATE) {
    ok = ForTree(hwnd, all, [](ui::Window& w) { w.invalid = w.erase = false; });
  }
  if (ok && (flags & RDW_UPDATENOW)) {
    // The list is gathered level by level before anything paints, which puts each parent ahead of
    // its children.
    std::vector<HWND> order{hwnd};
    for (std::size_t k = 0; all && k < order.size(); ++k) {
      for (HWND c = GetWindow(order[k], GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) order.push_back(c);
    }
    for (HWND h : order) UpdateWindow(h);
  }
  return ok ? TRUE : FALSE;
}
