// Up-down controls: a position within a range, shown in a buddy window with UDS_SETBUDDYINT;
// the upper (right) half steps up, the lower (left) half down, and with UDS_ARROWKEYS the
// buddy's arrow keys do the same. Each step asks the parent (UDN_DELTAPOS, which may refuse)
// and then tells it (WM_VSCROLL or WM_HSCROLL with SB_THUMBPOSITION).
#include <algorithm>
#include <map>
#include <mutex>
#include <string>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"

namespace platform::ui {
namespace updown_impl {
namespace {

// The low field may be greater than high. A step up moves towards high, so with the default range
// it lowers the number.
struct UpDownState {
  int low = 100, high = 0;  // Windows' default range runs downwards
  int pos = 0;
  HWND buddy = nullptr;
};

// The buddies whose arrow keys an up-down control takes: buddy -> (up-down, buddy's procedure).
struct Buddies {
  // Guards the map, which is shared by all up-down controls because BuddyProc is given only the
  // buddy's handle and must find the rest from it. A buddy has one entry at most.
  std::mutex mutex;
  std::map<HWND, std::pair<HWND, WNDPROC>> map;
};

Buddies& TheBuddies() {
  static auto* const buddies = new Buddies;  // outlives every static destructor
  return *buddies;
}

void ShowInBuddy(HWND hwnd, const UpDownState& s) {
  if (!s.buddy || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return;
  const std::string text = std::to_string(s.pos);
  SetWindowTextA(s.buddy, text.c_str());
}

// Reads the buddy's number into the position; false when the text is none.
bool ReadBuddy(HWND hwnd, UpDownState& s) {
  // Without a buddy to read, the stored position is the truth, so this counts as success.
  if (!s.buddy || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return true;
  BOOL ok = FALSE;
  HWND parent = GetParent(s.buddy);
  const int value = static_cast<int>(GetDlgItemInt(parent, GetDlgCtrlID(s.buddy), &ok, TRUE));
  // Text that is not a number leaves the last position in place; callers then report or step from
  // that.
  if (ok) s.pos = value;
  return ok != FALSE;
}

void Step(HWND hwnd, UpDownState& s, int delta) {
  // Picks up what the user has typed since the last step, so that stepping continues from the
  // number on display.
  ReadBuddy(hwnd, s);
  const bool down = s.low > s.high;  // the range may run either way
  const int lo = std::min(s.low, s.high), hi = std::max(s.low, s.high);
  // The sign is turned for a downward range. With low 100, high 0 and position 50, a step up gives
  // a delta of -1 and position 49.
  const int signedDelta = down ? -delta : delta;
  NMUPDOWN nm{};
  nm.iPos = s.pos;
  nm.iDelta = signedDelta;
  if (NotifyParent(hwnd, UDN_DELTAPOS, &nm.hdr)) return;  // refused
  // Uses the delta from the structure, not signedDelta, because the parent may have changed it
  // while handling UDN_DELTAPOS.
  int next = s.pos + nm.iDelta;
  if (next < lo || next > hi) {
    if (!(StyleOf(hwnd) & UDS_WRAP)) next = std::clamp(next, lo, hi);
    else next = next < lo ? hi : lo;
  }
  s.pos = next;
  ShowInBuddy(hwnd, s);
  if (HWND parent = GetParent(hwnd)) {
    const UINT scroll = (StyleOf(hwnd) & UDS_HORZ) ? WM_HSCROLL : WM_VSCROLL;
    // The message carries only the low 16 bits of the position, so 70000 arrives as 4464. A parent
    // with a larger range should read UDM_GETPOS32.
    SendMessageW(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(s.pos)), reinterpret_cast<LPARAM>(hwnd));
    SendMessageW(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(s.pos)), reinterpret_cast<LPARAM>(hwnd));
  }
}

LRESULT BuddyProc(HWND buddy, UINT message, WPARAM wParam, LPARAM lParam) {
  std::pair<HWND, WNDPROC> entry{};
  {
    std::lock_guard lock(TheBuddies().mutex);
    auto it = TheBuddies().map.find(buddy);
    if (it == TheBuddies().map.end()) return DefWindowProcW(buddy, message, wParam, lParam);
    // The entry is copied so that the lock is released before Step or the buddy's own procedure
    // runs. Step can set the buddy's text, which enters this procedure again, and the mutex is not
    // recursive.
    entry = it->second;
  }
  if (message == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN) && IsWindow(entry.first)) {
    if (auto* s = StateOf<UpDownState>(entry.first)) Step(entry.first, *s, wParam == VK_UP ? 1 : -1);
    return 0;
  }
  // Adds the arrows to whatever the buddy asks for; in a dialog they would otherwise move the
  // focus and not arrive here as key presses.
  if (message == WM_GETDLGCODE) return CallWindowProcW(entry.second, buddy, message, wParam, lParam) | DLGC_WANTARROWS;
  if (message == WM_NCDESTROY) {
    std::lock_guard lock(TheBuddies().mutex);
    TheBuddies().map.erase(buddy);
  }
  return CallWindowProcW(entry.second, buddy, message, wParam, lParam);
}

void Release(HWND buddy) {
  std::lock_guard lock(TheBuddies().mutex);
  auto it = TheBuddies().map.find(buddy);
  if (it == TheBuddies().map.end()) return;
  // The old procedure is put back only while BuddyProc is still the outermost one. If other code
  // has subclassed the buddy since, writing it back would cut that code off.
  if (IsWindow(buddy) && GetWindowLongPtrW(buddy, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&BuddyProc)) {
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(it->second.second));
  }
  TheBuddies().map.erase(it);
}

HWND SetBuddy(HWND hwnd, UpDownState& s, HWND buddy) {
  HWND old = s.buddy;
  // Releasing first matters when the same buddy is set again: its own procedure is restored before
  // being read below, so BuddyProc is not saved as its own predecessor.
  if (old) Release(old);
  s.buddy = buddy;
  if (buddy && (StyleOf(hwnd) & UDS_ARROWKEYS)) {
    const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(buddy, GWLP_WNDPROC));
    {
      std::lock_guard lock(TheBuddies().mutex);
      // The entry is stored before the procedure is installed, so that the first message to reach
      // BuddyProc finds it.
      TheBuddies().map[buddy] = {hwnd, proc};
    }
    SetWindowLongPtrW(buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc));
  }
  ShowInBuddy(hwnd, s);
  return old;
}

LRESULT UpDownHandle(UpDownState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      if (StyleOf(hwnd) & UDS_AUTOBUDDY) SetBuddy(hwnd, s, GetWindow(hwnd, GW_HWNDPREV));
      return 0;
    case UDM_SETRANGE:
      // The high word is low and the low word is high, both signed: 0xFFF6000A sets -10 to 10. The
      // position is not adjusted here.
      s.low = static_cast<SHORT>(HIWORD(static_cast<DWORD_PTR>(lParam)));
      s.high = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      return 0;
    case UDM_GETRANGE: return MAKELRESULT(static_cast<WORD>(s.high), static_cast<WORD>(s.low));
    case UDM_SETRANGE32: s.low = static_cast<int>(wParam); s.high = static_cast<int>(lParam); return 0;
    case UDM_GETRANGE32:
      if (wParam) *reinterpret_cast<int*>(wParam) = s.low;
      if (lParam) *reinterpret_cast<int*>(lParam) = s.high;
      return 0;
    case UDM_SETPOS:
    case UDM_SETPOS32: {
      const int old = s.pos;
      const int value = message == UDM_SETPOS ? static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)))
                                              : static_cast<int>(lParam);
      // std::clamp needs its bounds in order, and low may be the greater one, hence min and max.
      s.pos = std::clamp(value, std::min(s.low, s.high), std::max(s.low, s.high));
      ShowInBuddy(hwnd, s);
      return old;
    }
    case UDM_GETPOS: {
      const bool ok = ReadBuddy(hwnd, s);
      // A nonzero high word tells the caller that the buddy held no number; the low word is then
      // the last known position.
      return MAKELRESULT(static_cast<WORD>(s.pos), ok ? 0 : 1);
    }
    case UDM_GETPOS32: {
      const bool ok = ReadBuddy(hwnd, s);
      if (lParam) *reinterpret_cast<BOOL*>(lParam) = ok ? FALSE : TRUE;
      return s.pos;
    }
    case UDM_SETBUDDY: return reinterpret_cast<LRESULT>(SetBuddy(hwnd, s, reinterpret_cast<HWND>(wParam)));
    case UDM_GETBUDDY: return reinterpret_cast<LRESULT>(s.buddy);
    case WM_LBUTTONDOWN: {
      RECT r{};
      GetClientRect(hwnd, &r);
      const bool horizontal = (StyleOf(hwnd) & UDS_HORZ) != 0;
      // In a control 20 pixels wide, x from 10 on steps up; in one 20 pixels high, y below 10
      // does.
      const bool up = horizontal ? GET_X_LPARAM(lParam) >= r.right / 2 : GET_Y_LPARAM(lParam) < r.bottom / 2;
      Step(hwnd, s, up ? 1 : -1);
      return 0;
    }
    case WM_NCDESTROY:
      // Gives the buddy its procedure back, since its arrow keys would otherwise lead to a window
      // that is gone.
      if (s.buddy) Release(s.buddy);
      return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace updown_impl

LRESULT UpDownProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<updown_impl::UpDownState>(hwnd, message, wParam, lParam, &updown_impl::UpDownHandle);
}

}  // namespace platform::ui
