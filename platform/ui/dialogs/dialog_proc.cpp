// The dialog class: its procedure calls the dialog procedure and does the default handling.
#include <map>
#include <mutex>

#include "platform/ui/dialogs/dialog_state.h"

namespace platform::ui {
namespace {

// Callers hold the manager's lock. An entry of a std::map keeps its address while others come and
// go, so a pointer from StateOf lasts until that dialog's own entry is erased.
std::map<HWND, DialogState>& States() {
  static auto* const states = new std::map<HWND, DialogState>;  // outlives every static destructor
  return *states;
}

// Messages whose dialog-procedure result is the message's result itself.
bool ResultIsDirect(UINT message) {
  switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      return true;
    default: return false;
  }
}

void Remember(HWND dialog, HWND focus) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  if (DialogState* state = StateOf(dialog)) state->lastFocus = focus;
}

HWND Remembered(HWND dialog) {
  Manager& m = Manager::Get();
  std::lock_guard guard(m.lock);
  DialogState* state = StateOf(dialog);
  return state ? state->lastFocus : nullptr;
}

}  // namespace

DialogState* StateOf(HWND dialog) {
  auto it = States().find(dialog);
  return it == States().end() ? nullptr : &it->second;
}

void AddState(HWND dialog) { States()[dialog] = DialogState{}; }
void RemoveState(HWND dialog) { States().erase(dialog); }

LRESULT DialogClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The state exists before the dialog procedure can run. The guard ends with this block, so the
  // procedure is called without the lock and may send messages that take it.
  if (message == WM_NCCREATE) {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    AddState(hwnd);
  }
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(hwnd, DWLP_DLGPROC));
  if (proc) {
    // Cleared first, so a procedure that returns TRUE without storing a result yields 0 and not
    // the value an earlier message left.
    SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 0);
    const INT_PTR handled = proc(hwnd, message, wParam, lParam);
    // Erased after the procedure has had its last message, which can therefore still use the
    // state.
    if (message == WM_NCDESTROY) {
      Manager& m = Manager::Get();
      std::lock_guard guard(m.lock);
      RemoveState(hwnd);
    }
    // A nonzero return from WM_COMMAND only means "handled", and the result comes from
    // DWLP_MSGRESULT; from WM_CTLCOLOREDIT it is the brush itself.
    if (handled) return ResultIsDirect(message) ? handled : GetWindowLongPtrW(hwnd, DWLP_MSGRESULT);
    if (ResultIsDirect(message) && message != WM_INITDIALOG) return DefWindowProcW(hwnd, message, wParam, lParam);
    // Returned here because DefDlgProcW answers TRUE and would hide the procedure's FALSE.
    if (message == WM_INITDIALOG) return 0;
  } else if (message == WM_NCDESTROY) {
    Manager& m = Manager::Get();
    std::lock_guard guard(m.lock);
    RemoveState(hwnd);
  }
  return DefDlgProcW(hwnd, message, wParam, lParam);
}

}  // namespace platform::ui

namespace ui = platform::ui;

LRESULT DefDlgProcW(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_CLOSE:
      // Closing is only a request: the dialog procedure gets a Cancel command and decides. Without
      // a Cancel button lParam is null.
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      ui::Manager& m = ui::Manager::Get();
      std::lock_guard guard(m.lock);
      ui::DialogState* state = ui::StateOf(dialog);
      return state ? MAKELRESULT(static_cast<WORD>(state->defaultId), DC_HASDEFID) : 0;
    }
    case DM_SETDEFID: {
      ui::Manager& m = ui::Manager::Get();
      std::lock_guard guard(m.lock);
      if (ui::DialogState* state = ui::StateOf(dialog)) state->defaultId = static_cast<int>(wParam);
      return TRUE;
    }
    case WM_NEXTDLGCTL: {
      // With lParam set, wParam is the window to focus; otherwise it is a direction, nonzero
      // meaning backwards.
      HWND target = lParam ? reinterpret_cast<HWND>(wParam)
                           : GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
      if (target) {
        SetFocus(target);
        if (SendMessageW(target, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) SendMessageW(target, EM_SETSEL, 0, -1);
        ui::Remember(dialog, target);
      }
      return 0;
    }
    case WM_SETFOCUS: {
      HWND target = ui::Remembered(dialog);
      // The remembered control may have been destroyed since; a null start then gives the first
      // tab stop.
      if (!target || !IsWindow(target)) target = GetNextDlgTabItem(dialog, nullptr, FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus outside the dialog is not stored, so WM_SETFOCUS returns to one of its own
        // controls.
        if (focus && IsChild(dialog, focus)) ui::Remember(dialog, focus);
      }
      return 0;
    default: return DefWindowProcW(dialog, message, wParam, lParam);
  }
}
