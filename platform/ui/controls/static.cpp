// Static texts, frames and pictures.
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"

namespace platform::ui {
namespace static_impl {
namespace {

// Remembers one image handle and reports clicks to the parent if the style has SS_NOTIFY.
// StaticProc passes messages with the window's state to StaticHandle, which stores the handle
// without taking ownership and returns the old one to the caller.
struct StaticState {
  HANDLE image = nullptr;
};

LRESULT StaticHandle(StaticState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case STM_SETIMAGE:
    case STM_SETICON: {
      HANDLE old = s.image;
      // The icon message carries its handle in wParam, the image message in lParam.
      s.image = reinterpret_cast<HANDLE>(message == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
    case STM_GETICON: return reinterpret_cast<LRESULT>(s.image);
    case WM_GETDLGCODE: return DLGC_STATIC;
    // Without SS_NOTIFY the control is transparent to the mouse, so clicks go to the window
    // beneath it.
    case WM_NCHITTEST: return (StyleOf(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_LBUTTONUP:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
      return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace static_impl

LRESULT StaticProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<static_impl::StaticState>(hwnd, message, wParam, lParam, &static_impl::StaticHandle);
}

}  // namespace platform::ui
