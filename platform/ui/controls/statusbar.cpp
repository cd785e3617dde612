// Status bars: parts with texts, along the bottom of the parent.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"

namespace platform::ui {
namespace status_impl {
namespace {

// Divides a bar into parts, each with a right edge and a text, and answers the SB_ messages about
// them. StatusBarProc passes messages with the window's state to StatusHandle. The two vectors run
// in parallel and must keep the same length, which SB_SETPARTS sees to; the other cases check a
// part number against one of them.
struct StatusState {
  std::vector<int> rights{-1};
  std::vector<std::u16string> texts{u""};
  bool simple = false;
};

// Puts the bar across the bottom of the parent's client area, whatever position it was created
// with. Without a parent it stays where it is.
void LayOut(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  RECT client{};
  if (!parent || !GetClientRect(parent, &client)) return;
  SetWindowPos(hwnd, nullptr, 0, client.bottom - kStatusBarHeight, client.right, kStatusBarHeight,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// A part begins where the one before it ends, and an edge of -1 reaches to the client's right
// side. With edges 100, 250, -1 and a width of 400, part 1 is 100 to 250 and part 2 is 250 to 400.
// The part must exist.
RECT PartRect(HWND hwnd, const StatusState& s, std::size_t part) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const int left = part == 0 ? 0 : s.rights[part - 1];
  const int right = s.rights[part] < 0 ? client.right : s.rights[part];
  // If the window is too narrow the part becomes empty instead of inverted: left 250 with a client
  // width of 200 gives 250 to 250.
  return {left, 0, std::max(left, right), client.bottom};
}

// Returns the length without the terminator; a null out only measures. The copy includes the
// terminator, so the caller's buffer needs room for the length plus one.
template <class Char>
LRESULT GetText(const StatusState& s, WPARAM part, Char* out) {
  if (part >= s.texts.size()) return 0;
  const std::u16string& text = s.texts[part];
  if constexpr (std::is_same_v<Char, char>) {
    const std::string narrow = Narrow(text);
    if (out) std::copy(narrow.c_str(), narrow.c_str() + narrow.size() + 1, out);
    // Counts the characters after conversion, which may differ from the number of UTF-16 units.
    return static_cast<LRESULT>(narrow.size());
  } else {
    if (out) std::copy(text.c_str(), text.c_str() + text.size() + 1, out);
    return static_cast<LRESULT>(text.size());
  }
}

LRESULT StatusHandle(StatusState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE: LayOut(hwnd); return 0;
    case WM_SIZE: return 0;
    case SB_SETPARTS: {
      const auto count = static_cast<std::size_t>(std::clamp<WPARAM>(wParam, 1, 256));
      const int* rights = reinterpret_cast<const int*>(lParam);
      if (!rights) return FALSE;
      s.rights.assign(rights, rights + count);
      // Parts that remain keep their texts; new ones start empty.
      s.texts.resize(count);
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETPARTS: {
      int* out = reinterpret_cast<int*>(lParam);
      for (std::size_t k = 0; out && k < s.rights.size() && k < wParam; ++k) out[k] = s.rights[k];
      // Gives the full number of parts even if fewer edges were copied, so a caller can ask for
      // the count first.
      return static_cast<LRESULT>(s.rights.size());
    }
    case SB_SETTEXTW:
    case SB_SETTEXTA: {
      // The part number is the low byte alone; the bits above it carry drawing style and are not
      // used here.
      const std::size_t part = LOBYTE(wParam);
      if (part >= s.texts.size()) return FALSE;
      s.texts[part] = message == SB_SETTEXTW ? std::u16string(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"")
                                             : Widen(reinterpret_cast<LPCSTR>(lParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case SB_GETTEXTW: return GetText(s, wParam, reinterpret_cast<char16_t*>(lParam));
    case SB_GETTEXTA: return GetText(s, wParam, reinterpret_cast<char*>(lParam));
    case SB_GETTEXTLENGTHW: return GetText<char16_t>(s, wParam, nullptr);
    case SB_GETTEXTLENGTHA: return GetText<char>(s, wParam, nullptr);
    case SB_SIMPLE: s.simple = wParam != 0; InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case SB_SETMINHEIGHT: return 0;
    case SB_GETRECT:
      if (wParam >= s.rights.size() || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = PartRect(hwnd, s, wParam);
      return TRUE;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace status_impl

LRESULT StatusBarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<status_impl::StatusState>(hwnd, message, wParam, lParam, &status_impl::StatusHandle);
}

}  // namespace platform::ui
