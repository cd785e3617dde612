// Tooltips, headless: tools are kept, a relayed mouse move inside a tool shows the tip at once
// (the tooltip window visible, its text the tool's), one outside every tool hides it.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"

namespace platform::ui {
namespace tooltip_impl {
namespace {

// Keeps a list of tools and shows the tip of the one under the mouse. Mouse messages reach it
// through TTM_RELAYEVENT: Relay looks for a matching tool with Inside and passes its index to
// Show, which sets the window text and visibility. The other messages add, change or look up tools
// by owner window and id. Because the shown tool is remembered by index, removing a tool must also
// correct that index.
struct Tool {
  UINT flags;
  HWND hwnd;
  UINT_PTR id;
  RECT rect;
  std::u16string text;
};

struct TooltipState {
  std::vector<Tool> tools;
  bool active = true;
  int delays[4] = {500, 100, 5000, 500};  // automatic, reshow, autopop, initial (ms)
  COLORREF textColor = RGB(0, 0, 0), backColor = RGB(255, 255, 225);
  int maxWidth = -1;
  int shown = -1;  // index of the tool shown
};

// The window and the id together identify a tool, since different windows may use the same id.
// Gives end() when there is none.
std::vector<Tool>::iterator FindTool(TooltipState& s, HWND hwnd, UINT_PTR id) {
  return std::find_if(s.tools.begin(), s.tools.end(), [&](const Tool& t) { return t.hwnd == hwnd && t.id == id; });
}

// Copies the caller's structure, text included, into one form for both character sets, so the
// caller may release its string afterwards. A null text becomes an empty one.
template <class Info>
Tool ToolOf(const Info* info) {
  std::u16string text;
  if constexpr (std::is_same_v<Info, TTTOOLINFOW>) {
    if (info->lpszText) text = info->lpszText;
  } else {
    if (info->lpszText) text = Widen(info->lpszText);
  }
  return {info->uFlags, info->hwnd, info->uId, info->rect, text};
}

// Switches the tip to the given tool, or hides it for -1. An unchanged index returns at once, so
// moving within one tool does not set the text and show the window again.
void Show(HWND hwnd, TooltipState& s, int index) {
  if (index == s.shown) return;
  s.shown = index;
  if (index < 0) {
    ShowWindow(hwnd, SW_HIDE);
    return;
  }
  // Stores the tool's text as the window text, so that reading the window's text gives the tip on
  // display.
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.tools[static_cast<std::size_t>(index)].text.c_str()));
  // Shows the window without activating it, so the keyboard focus stays where the user is working.
  ShowWindow(hwnd, SW_SHOWNA);
}

bool Inside(const Tool& tool, const MSG& msg) {
  // With this flag the id is itself a window handle and the whole window is the tool, so the
  // rectangle is not looked at.
  if (tool.flags & TTF_IDISHWND) return reinterpret_cast<HWND>(tool.id) == msg.hwnd;
  if (msg.hwnd != tool.hwnd) return false;
  const POINT p{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
  // The right and bottom edges do not belong to the rectangle: a tool from 0 to 10 includes x = 9
  // but not 10.
  return PtInRect(&tool.rect, p) != FALSE;
}

void Relay(HWND hwnd, TooltipState& s, const MSG* msg) {
  if (!msg || msg->message != WM_MOUSEMOVE) return;
  int found = -1;
  // Where tools overlap, the one earliest in the list wins.
  for (std::size_t k = 0; k < s.tools.size(); ++k) {
    if (Inside(s.tools[k], *msg)) {
      found = static_cast<int>(k);
      break;
    }
  }
  // While the control is inactive, a mouse move counts as being outside all tools.
  Show(hwnd, s, s.active ? found : -1);
}

template <class Info>
LRESULT AddTool(TooltipState& s, LPARAM lParam) {
  if (!lParam) return FALSE;
  Tool tool = ToolOf(reinterpret_cast<const Info*>(lParam));
  // Adding a tool again with the same window and id replaces the earlier entry, so FindTool has
  // one match at most.
  if (auto it = FindTool(s, tool.hwnd, tool.id); it != s.tools.end()) s.tools.erase(it);
  s.tools.push_back(std::move(tool));
  return TRUE;
}

// Handles deletion, a new rectangle and a new text, which all start by finding the tool. An
// unknown tool is ignored.
template <class Info>
LRESULT ChangeTool(HWND hwnd, TooltipState& s, UINT message, LPARAM lParam) {
  if (!lParam) return 0;
  const Tool given = ToolOf(reinterpret_cast<const Info*>(lParam));
  auto it = FindTool(s, given.hwnd, given.id);
  if (it == s.tools.end()) return 0;
  const int index = static_cast<int>(it - s.tools.begin());
  if (message == TTM_DELTOOLW || message == TTM_DELTOOLA) {
    // Hide first, while the index still fits the list. If a later tool is shown, its index drops
    // by one with the erase: showing 3 and deleting 1 leaves 2.
    if (s.shown == index) Show(hwnd, s, -1);
    if (s.shown > index) --s.shown;
    s.tools.erase(it);
  } else if (message == TTM_NEWTOOLRECTW || message == TTM_NEWTOOLRECTA) {
    it->rect = given.rect;
  } else {
    it->text = given.text;
    // Set directly, because Show would return early for an index that is already shown.
    if (s.shown == index) DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(it->text.c_str()));
  }
  return 0;
}

// Copies the text with its terminator into the caller's buffer, which must be large enough. An
// unknown tool gives an empty string.
template <class Info, class Char>
LRESULT GetToolText(TooltipState& s, LPARAM lParam) {
  auto* info = reinterpret_cast<Info*>(lParam);
  if (!info || !info->lpszText) return 0;
  auto it = FindTool(s, info->hwnd, info->uId);
  const std::u16string text = it == s.tools.end() ? u"" : it->text;
  if constexpr (std::is_same_v<Char, char>) {
    const std::string narrow = Narrow(text);
    std::copy(narrow.c_str(), narrow.c_str() + narrow.size() + 1, info->lpszText);
  } else {
    std::copy(text.c_str(), text.c_str() + text.size() + 1, info->lpszText);
  }
  return 0;
}

LRESULT TooltipHandle(TooltipState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case TTM_ADDTOOLW: return AddTool<TTTOOLINFOW>(s, lParam);
    case TTM_ADDTOOLA: return AddTool<TTTOOLINFOA>(s, lParam);
    case TTM_DELTOOLW:
    case TTM_NEWTOOLRECTW:
    case TTM_UPDATETIPTEXTW: return ChangeTool<TTTOOLINFOW>(hwnd, s, message, lParam);
    case TTM_DELTOOLA:
    case TTM_NEWTOOLRECTA:
    case TTM_UPDATETIPTEXTA: return ChangeTool<TTTOOLINFOA>(hwnd, s, message, lParam);
    case TTM_GETTEXTW: return GetToolText<TTTOOLINFOW, char16_t>(s, lParam);
    case TTM_GETTEXTA: return GetToolText<TTTOOLINFOA, char>(s, lParam);
    case TTM_GETTOOLCOUNT: return static_cast<LRESULT>(s.tools.size());
    case TTM_ACTIVATE:
      s.active = wParam != 0;
      // Hides a visible tip at once instead of waiting for the next mouse move.
      if (!s.active) Show(hwnd, s, -1);
      return 0;
    case TTM_SETDELAYTIME:
      if (wParam <= TTDT_INITIAL) {
        const WORD ms = LOWORD(static_cast<DWORD_PTR>(lParam));  // 0xFFFF: the default again
        // Must match the initial values in TooltipState. For TTDT_AUTOPOP, index 2, a reset gives
        // 5000 again.
        static constexpr int kDefaults[4] = {500, 100, 5000, 500};
        s.delays[wParam] = ms == 0xFFFF ? kDefaults[wParam] : ms;
      }
      return 0;
    case TTM_GETDELAYTIME: return wParam <= TTDT_INITIAL ? s.delays[wParam] : 0;
    case TTM_SETTIPTEXTCOLOR: s.textColor = static_cast<COLORREF>(wParam); return 0;
    case TTM_GETTIPTEXTCOLOR: return s.textColor;
    case TTM_SETTIPBKCOLOR: s.backColor = static_cast<COLORREF>(wParam); return 0;
    case TTM_GETTIPBKCOLOR: return s.backColor;
    case TTM_SETMAXTIPWIDTH: { const int old = s.maxWidth; s.maxWidth = static_cast<int>(lParam); return old; }
    case TTM_RELAYEVENT: Relay(hwnd, s, reinterpret_cast<const MSG*>(lParam)); return 0;
    case TTM_POP: Show(hwnd, s, -1); return 0;
    case TTM_UPDATE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace tooltip_impl

LRESULT TooltipProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<tooltip_impl::TooltipState>(hwnd, message, wParam, lParam, &tooltip_impl::TooltipHandle);
}

}  // namespace platform::ui
