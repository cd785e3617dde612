/*
 * Sends the controls' notifications to their parent and hands their painting to one shared
 * painter, kept in an atomic so that threads can set and read it without a lock. A control without
 * a parent notifies nobody. NotifyParent returns the parent's answer, while Notify drops it.
 */
#include "platform/ui/controls/control.h"

#include <atomic>

#include "platform/ui/commctrl.h"

namespace platform::ui {
namespace {

std::atomic<ControlPainter> g_painter{nullptr};

}  // namespace

void SetControlPainter(ControlPainter painter) { g_painter.store(painter); }

void Notify(HWND control, WORD code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(control)), code),
               reinterpret_cast<LPARAM>(control));
}

LRESULT NotifyParent(HWND control, UINT code, NMHDR* hdr) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  hdr->hwndFrom = control;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  hdr->code = code;
  return SendMessageW(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

void PaintControl(HWND control) {
  if (ControlPainter painter = g_painter.load()) {
    painter(control);
  } else {
    // Otherwise the update region would remain and WM_PAINT would keep coming.
    ValidateRect(control, nullptr);
  }
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

}  // namespace platform::ui
