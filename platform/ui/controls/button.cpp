// Push buttons, check boxes, radio buttons and group boxes.
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"

namespace platform::ui {
namespace button_impl {
namespace {

// `pushed` marks a press still waiting for its release. The kind of button is not kept here: it is
// read from the window style on each use, so BM_SETSTYLE takes effect at once.
struct ButtonState {
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  HANDLE image = nullptr;
};

DWORD ButtonKind(HWND hwnd) { return StyleOf(hwnd) & BS_TYPEMASK; }

bool IsRadio(DWORD kind) { return kind == BS_RADIOBUTTON || kind == BS_AUTORADIOBUTTON; }

void SetCheck(HWND hwnd, ButtonState& s, WPARAM check) {
  // An unchanged state costs no repaint.
  if (s.check == check) return;
  s.check = check;
  InvalidateRect(hwnd, nullptr, TRUE);
}

// An automatic radio button checked by the user unchecks the others of its group.
void CheckInGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  // GetNextDlgGroupItem goes round the group, so the walk ends when it is back at `hwnd`, or at
  // null. The others are changed by message because each one's state belongs to its own window.
  for (HWND other = GetNextDlgGroupItem(parent, hwnd, FALSE); other && other != hwnd;
       other = GetNextDlgGroupItem(parent, other, FALSE)) {
    if ((StyleOf(other) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) SendMessageW(other, BM_SETCHECK, BST_UNCHECKED, 0);
  }
  SendMessageW(hwnd, BM_SETCHECK, BST_CHECKED, 0);
}

// The check changes before BN_CLICKED goes out, so a parent that asks BM_GETCHECK in its handler
// gets the new value. Kinds without automatic behaviour only notify and leave the check to the
// parent.
void ButtonClick(HWND hwnd, ButtonState& s) {
  switch (ButtonKind(hwnd)) {
    case BS_AUTOCHECKBOX: SetCheck(hwnd, s, s.check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED); break;
    // Unchecked 0, checked 1, indeterminate 2, then 0 again.
    case BS_AUTO3STATE: SetCheck(hwnd, s, (s.check + 1) % 3); break;
    case BS_AUTORADIOBUTTON: CheckInGroup(hwnd); break;
    default: break;
  }
  Notify(hwnd, BN_CLICKED);
}

LRESULT ButtonDialogCode(HWND hwnd) {
  const DWORD kind = ButtonKind(hwnd);
  if (kind == BS_GROUPBOX) return DLGC_STATIC;
  if (IsRadio(kind)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (kind == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (kind == BS_PUSHBUTTON || kind == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  return DLGC_BUTTON;
}

LRESULT ButtonHandle(ButtonState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case BM_GETCHECK: return static_cast<LRESULT>(s.check);
    case BM_SETCHECK:
      // Push buttons have no check, so the request is ignored for them.
      if (ButtonKind(hwnd) != BS_PUSHBUTTON && ButtonKind(hwnd) != BS_DEFPUSHBUTTON) SetCheck(hwnd, s, wParam);
      return 0;
    // The check values fit in the two low bits, below BST_PUSHED (4) and BST_FOCUS (8): a checked
    // button with the focus gives 1 | 8 = 9.
    case BM_GETSTATE: return static_cast<LRESULT>(s.check | (s.pushed ? BST_PUSHED : 0) | (GetFocus() == hwnd ? BST_FOCUS : 0));
    case BM_SETSTATE: s.pushed = wParam != 0; InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case BM_SETSTYLE:
      // Only the low word, the button's own styles, is replaced. The WS_ styles in the high word
      // must survive.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case BM_CLICK:
      // A click by program replays a press and a release, so it takes the user's path, focus
      // included. A disabled button ignores it.
      if (IsWindowEnabled(hwnd)) {
        SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, 0);
        SendMessageW(hwnd, WM_LBUTTONUP, 0, 0);
      }
      return 0;
    case BM_SETIMAGE: {
      // The previous handle goes back to the caller; neither image is freed here.
      HANDLE old = s.image;
      s.image = reinterpret_cast<HANDLE>(lParam);
      InvalidateRect(hwnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE: return reinterpret_cast<LRESULT>(s.image);
    case WM_LBUTTONDBLCLK:  // a quick second click presses again
    case WM_LBUTTONDOWN:
      if (ButtonKind(hwnd) == BS_GROUPBOX) return 0;
      // A button that is no tab stop can be clicked without taking the focus.
      if (GetWindowLongW(hwnd, GWL_STYLE) & WS_TABSTOP) SetFocus(hwnd);
      s.pushed = true;
      return 0;
    case WM_LBUTTONUP:
      // A release without a press before it does nothing. `pushed` is cleared before the click,
      // since the parent's handler runs inside ButtonClick and may ask for the state.
      if (s.pushed) {
        s.pushed = false;
        ButtonClick(hwnd, s);
      }
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE && ButtonKind(hwnd) != BS_GROUPBOX) ButtonClick(hwnd, s);
      return 0;
    case WM_GETDLGCODE: return ButtonDialogCode(hwnd);
    // The frame lets the mouse through, so that the controls it surrounds get their clicks.
    case WM_NCHITTEST: return ButtonKind(hwnd) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    case WM_SETFOCUS:
      if (StyleOf(hwnd) & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      if (StyleOf(hwnd) & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace button_impl

LRESULT ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<button_impl::ButtonState>(hwnd, message, wParam, lParam, &button_impl::ButtonHandle);
}

}  // namespace platform::ui
