// Keyboard navigation in dialogs, and the button helpers.
#include <vector>

#include "platform/ui/dialogs/dialog_state.h"

namespace {

// Looks at the window's own style bits, not its ancestors'. TabStops needs no more, as it never
// descends into a hidden or disabled container.
bool Usable(HWND hwnd) {
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The controls Tab visits, in order: children of `parent` with WS_TABSTOP, and inside
// WS_EX_CONTROLPARENT children their own.
void TabStops(HWND parent, std::vector<HWND>& out) {
  // Tab order is sibling order. A WS_EX_CONTROLPARENT child contributes its contents and is not a
  // stop itself, even with WS_TABSTOP.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (!Usable(c)) continue;
    if (GetWindowLongW(c, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) {
      TabStops(c, out);
    } else if (GetWindowLongW(c, GWL_STYLE) & WS_TABSTOP) {
      out.push_back(c);
    }
  }
}

// Depth first: a child's whole subtree is searched before its next sibling, and the first match
// wins.
HWND FindDescendant(HWND parent, int id) {
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(c) == id) return c;
    if (HWND deeper = FindDescendant(c, id)) return deeper;
  }
  return nullptr;
}

void Command(HWND dialog, int id) {
  HWND control = FindDescendant(dialog, id);
  // A disabled control blocks its command, but a missing one does not: Escape still sends IDCANCEL
  // to a dialog without a Cancel button.
  if (control && !IsWindowEnabled(control)) return;
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

}  // namespace

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> stops;
  TabStops(dialog, stops);
  if (stops.empty()) return nullptr;
  for (std::size_t k = 0; k < stops.size(); ++k) {
    if (stops[k] != control) continue;
    const std::size_t n = stops.size();
    // Wraps at both ends. With three stops, going back from index 0 gives (0 + 3 - 1) % 3 = 2;
    // adding n first keeps the unsigned value from going below zero.
    return stops[previous ? (k + n - 1) % n : (k + 1) % n];
  }
  // A null control, or one that is not a stop, starts from the first stop, or from the last when
  // going backwards.
  return previous ? stops.back() : stops.front();
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  // The group: from the control back to a WS_GROUP sibling, on to before the next one.
  std::vector<HWND> group;
  HWND start = control;
  while (start && !(GetWindowLongW(start, GWL_STYLE) & WS_GROUP)) {
    HWND prev = GetWindow(start, GW_HWNDPREV);
    if (!prev) break;
    start = prev;
  }
  for (HWND c = start; c; c = GetWindow(c, GW_HWNDNEXT)) {
    // Tested before Usable, so a hidden or disabled WS_GROUP control still ends the group.
    if (c != start && (GetWindowLongW(c, GWL_STYLE) & WS_GROUP)) break;
    if (Usable(c)) group.push_back(c);
  }
  (void)dialog;
  for (std::size_t k = 0; k < group.size(); ++k) {
    if (group[k] != control) continue;
    const std::size_t n = group.size();
    return group[previous ? (k + n - 1) % n : (k + 1) % n];
  }
  // Reached when the control is null or not usable itself.
  return control;
}

BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  // TRUE means the message is used up, including when it was dispatched below, so the caller must
  // not dispatch it again.
  if (!msg || !dialog || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  const bool key = msg->message == WM_KEYDOWN;
  const bool character = msg->message == WM_CHAR;
  if (key || character) {
    const LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    const WPARAM k = msg->wParam;
    // For WM_CHAR this is a character code, but Tab, Enter and Escape have the same values as
    // their virtual keys. The key press acts; the character is just swallowed.
    if (k == VK_TAB && !(code & (DLGC_WANTTAB | DLGC_WANTALLKEYS))) {
      if (key) {
        const bool back = (GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
        HWND next = GetNextDlgTabItem(dialog, GetFocus(), back ? TRUE : FALSE);
        if (next) SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
      }
      return TRUE;
    }
    if (k == VK_RETURN && !(code & DLGC_WANTALLKEYS)) {
      if (key) {
        int id = LOWORD(static_cast<DWORD_PTR>(SendMessageW(dialog, DM_GETDEFID, 0, 0)));
        // A focused push button takes Enter itself, ahead of the dialog's default button.
        if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) id = GetDlgCtrlID(msg->hwnd);
        Command(dialog, id ? id : IDOK);
      }
      return TRUE;
    }
    if (k == VK_ESCAPE && !(code & DLGC_WANTALLKEYS)) {
      if (key) Command(dialog, IDCANCEL);
      return TRUE;
    }
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND button = GetDlgItem(dialog, id);
  if (!button) return FALSE;
  SendMessageW(button, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  return button ? static_cast<UINT>(SendMessageW(button, BM_GETCHECK, 0, 0)) : 0;
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    // Ids without a control are skipped. With a range of 10 to 12 and check 11, 10 and 12 are
    // cleared; a check outside the range clears all.
    if (HWND button = GetDlgItem(dialog, id)) SendMessageW(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}
