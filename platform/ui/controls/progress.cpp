// Progress bars.
#include <algorithm>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"

namespace platform::ui {
namespace progress_impl {
namespace {

// Holds a range, a position and a step, and moves the position on request. ProgressProc passes
// messages with the window's state to ProgressHandle, and the position changes go through Moved,
// which keeps the value inside the range and repaints when it differs.
struct ProgressState {
  int low = 0, high = 100, pos = 0, step = 10;
  COLORREF bar = 0xFF000000, back = 0xFF000000;  // default colours
};

// Returns the position before the move, which the PBM_ messages hand back to the caller.
LRESULT Moved(HWND hwnd, ProgressState& s, int pos) {
  const int old = s.pos;
  s.pos = std::clamp(pos, s.low, s.high);
  if (s.pos != old) InvalidateRect(hwnd, nullptr, FALSE);
  return old;
}

LRESULT ProgressHandle(ProgressState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case PBM_SETRANGE: {
      // Packed before the bounds are overwritten; each old bound is cut to 16 bits.
      const LRESULT old = MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
      s.low = LOWORD(static_cast<DWORD_PTR>(lParam));  // unsigned 16-bit bounds
      s.high = HIWORD(static_cast<DWORD_PTR>(lParam));
      // Brings the position into the new range: at 80, a change to 0 to 50 moves it to 50.
      Moved(hwnd, s, s.pos);
      return old;
    }
    case PBM_SETRANGE32: {
      const LRESULT old = MAKELRESULT(static_cast<WORD>(s.low), static_cast<WORD>(s.high));
      s.low = static_cast<int>(wParam);
      s.high = static_cast<int>(lParam);
      Moved(hwnd, s, s.pos);
      return old;
    }
    case PBM_GETRANGE:
      if (lParam) *reinterpret_cast<PBRANGE*>(lParam) = {s.low, s.high};
      return wParam ? s.low : s.high;
    case PBM_SETPOS: return Moved(hwnd, s, static_cast<int>(wParam));
    case PBM_DELTAPOS: return Moved(hwnd, s, s.pos + static_cast<int>(wParam));
    case PBM_SETSTEP: { const int old = s.step; s.step = static_cast<int>(wParam); return old; }
    case PBM_STEPIT: {
      int next = s.pos + s.step;
      // With range 0 to 100, position 95 and step 10, next is 105 and becomes 0 + 5 = 5.
      if (next > s.high) next = s.low + (next - s.high);  // wraps, as on Windows
      return Moved(hwnd, s, next);
    }
    case PBM_GETPOS: return s.pos;
    case PBM_SETBARCOLOR: { const COLORREF old = s.bar; s.bar = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, FALSE); return old; }
    case PBM_SETBKCOLOR: { const COLORREF old = s.back; s.back = static_cast<COLORREF>(lParam); InvalidateRect(hwnd, nullptr, FALSE); return old; }
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace progress_impl

LRESULT ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<progress_impl::ProgressState>(hwnd, message, wParam, lParam, &progress_impl::ProgressHandle);
}

}  // namespace platform::ui
