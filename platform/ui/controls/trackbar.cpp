// Trackbars. The thumb's centre runs along the channel, 8 px in from each end; a click or a
// drag puts the thumb where the mouse is, keys move it by a line or a page.
#include <algorithm>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"

namespace platform::ui {
namespace trackbar_impl {
namespace {

// Maps between mouse points, keys and a position within a range, and tells the parent about the
// user's moves. TrackbarHandle sends a press or drag through PositionAt and MoveTo, and keys
// through KeyMove; each then calls Tell, which sends a scroll message. Moves made by TBM_SETPOS go
// to MoveTo alone, so the parent gets no scroll message for its own changes.
constexpr int kMargin = 8;  // px from each end of the channel to the thumb's extreme centres

// MoveTo and SetRange keep min <= max and pos between them, which std::clamp relies on.
struct TrackbarState {
  LONG min = 0, max = 100, pos = 0;
  LONG line = 1, page = 20;
  LONG ticFrequency = 1;
  bool dragging = false;
};

bool Vertical(HWND hwnd) { return (StyleOf(hwnd) & TBS_VERT) != 0; }

LONG Length(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return Vertical(hwnd) ? r.bottom : r.right;
}

// Turns a mouse point into the nearest position. With a length of 116 the span is 100; for range 0
// to 10, a point at 63 gives (63 - 8) * 10 = 550, plus 50 for rounding, divided by 100 = 6.
LONG PositionAt(HWND hwnd, const TrackbarState& s, LPARAM point) {
  const LONG at = Vertical(hwnd) ? GET_Y_LPARAM(point) : GET_X_LPARAM(point);
  // At least 1, so that a very small window does not lead to a division by zero.
  const LONG span = std::max<LONG>(Length(hwnd) - 2 * kMargin, 1);
  // Computed in 64 bits, since a wide range times the pixel offset can exceed 32 bits.
  const long long scaled = static_cast<long long>(at - kMargin) * (s.max - s.min);
  // Half the span is added with the sign of the value, so that points before the channel round
  // away from zero too; the clamp below brings them to min.
  const LONG offset = static_cast<LONG>((scaled + (scaled >= 0 ? span / 2 : -span / 2)) / span);
  return std::clamp(s.min + offset, s.min, s.max);
}

void Tell(HWND hwnd, WORD code, LONG pos) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  // The position travels only with the two thumb codes, cut to 16 bits. For the others the parent
  // reads it with TBM_GETPOS.
  const bool withPos = code == TB_THUMBPOSITION || code == TB_THUMBTRACK;
  SendMessageW(parent, Vertical(hwnd) ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, withPos ? static_cast<WORD>(pos) : 0),
               reinterpret_cast<LPARAM>(hwnd));
}

void MoveTo(HWND hwnd, TrackbarState& s, LONG pos) {
  pos = std::clamp(pos, s.min, s.max);
  if (pos == s.pos) return;
  s.pos = pos;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void KeyMove(HWND hwnd, TrackbarState& s, WPARAM key) {
  WORD code;
  LONG target;
  switch (key) {
    case VK_UP:
    case VK_LEFT: code = TB_LINEUP; target = s.pos - s.line; break;
    case VK_DOWN:
    case VK_RIGHT: code = TB_LINEDOWN; target = s.pos + s.line; break;
    case VK_PRIOR: code = TB_PAGEUP; target = s.pos - s.page; break;
    case VK_NEXT: code = TB_PAGEDOWN; target = s.pos + s.page; break;
    case VK_HOME: code = TB_TOP; target = s.min; break;
    case VK_END: code = TB_BOTTOM; target = s.max; break;
    default: return;
  }
  // Moves first, so that a parent asking for the position gets the new one. At an end of the range
  // the position stays put, yet the parent still receives both messages.
  MoveTo(hwnd, s, target);
  Tell(hwnd, code, s.pos);
  Tell(hwnd, TB_ENDTRACK, s.pos);
}

// Raises max to min if they are crossed and pulls the position into the new range. The page size
// becomes a fifth of the range, at least 1 (0 to 50 gives 10, 0 to 3 gives 1), so a custom page
// size must be set after the range.
void SetRange(HWND hwnd, TrackbarState& s, LONG min, LONG max) {
  s.min = min;
  s.max = std::max(min, max);
  s.page = std::max<LONG>((s.max - s.min) / 5, 1);
  s.pos = std::clamp(s.pos, s.min, s.max);
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT TrackbarHandle(TrackbarState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TBM_GETPOS: return s.pos;
    case TBM_SETPOS: MoveTo(hwnd, s, static_cast<LONG>(lParam)); return 0;
    case TBM_GETRANGEMIN: return s.min;
    case TBM_GETRANGEMAX: return s.max;
    case TBM_SETRANGE:
      // The two halves are signed 16-bit values, so a range such as -10 to 10 works.
      SetRange(hwnd, s, static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam))),
               static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam))));
      return 0;
    case TBM_SETRANGEMIN: SetRange(hwnd, s, static_cast<LONG>(lParam), s.max); return 0;
    case TBM_SETRANGEMAX: SetRange(hwnd, s, s.min, static_cast<LONG>(lParam)); return 0;
    // Kept at 1 or more because TBM_GETNUMTICS divides by it.
    case TBM_SETTICFREQ: s.ticFrequency = std::max<LONG>(static_cast<LONG>(wParam), 1); return 0;
    case TBM_GETNUMTICS:
      // Counts both ends: 0 to 100 with frequency 20 gives 100 / 20 + 1 = 6.
      return (StyleOf(hwnd) & TBS_NOTICKS) ? 0 : (s.max - s.min) / s.ticFrequency + 1;
    case TBM_SETTIC:
    case TBM_CLEARTICS: return TRUE;
    case TBM_SETPAGESIZE: { const LONG old = s.page; s.page = static_cast<LONG>(lParam); return old; }
    case TBM_GETPAGESIZE: return s.page;
    case TBM_SETLINESIZE: { const LONG old = s.line; s.line = static_cast<LONG>(lParam); return old; }
    case TBM_GETLINESIZE: return s.line;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      s.dragging = true;
      MoveTo(hwnd, s, PositionAt(hwnd, s, lParam));
      Tell(hwnd, TB_THUMBTRACK, s.pos);
      return 0;
    case WM_MOUSEMOVE:
      // Also checks the button itself, so a drag whose release went elsewhere does not go on
      // following the mouse.
      if (s.dragging && (wParam & MK_LBUTTON)) {
        MoveTo(hwnd, s, PositionAt(hwnd, s, lParam));
        Tell(hwnd, TB_THUMBTRACK, s.pos);
      }
      return 0;
    case WM_LBUTTONUP:
      if (s.dragging) {
        // Cleared before the parent is told, so messages sent from its handler no longer find a
        // drag in progress.
        s.dragging = false;
        Tell(hwnd, TB_THUMBPOSITION, s.pos);
        Tell(hwnd, TB_ENDTRACK, s.pos);
      }
      return 0;
    case WM_KEYDOWN: KeyMove(hwnd, s, wParam); return 0;
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace trackbar_impl

LRESULT TrackbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<trackbar_impl::TrackbarState>(hwnd, message, wParam, lParam, &trackbar_impl::TrackbarHandle);
}

}  // namespace platform::ui
