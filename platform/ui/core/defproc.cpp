// The default window procedure.
#include <mutex>

#include "platform/resources/copy_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/render.h"

namespace ui = platform::ui;

namespace {

// The window's text, or false when it does not exist.
bool TextOf(HWND hwnd, std::u16string& text) {
  // Hands out a copy made under the lock, so callers can measure, narrow or cut the text after the
  // lock is released.
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w) return false;
  text = w->text;
  return true;
}

// Sets the text; false when it was already so (nothing to repaint).
bool SetText(HWND hwnd, std::u16string_view text) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  // A missing window also gives false. Skipping equal text saves a repaint when a program keeps
  // setting the same title.
  if (!w || w->text == text) return false;
  w->text = text;
  ui::Invalidate(*w, nullptr, true);
  return true;
}

// Reads a handle field of the window and, if set is true, replaces it under the same lock,
// returning the old value. The field callable must return a reference, since the slot is written
// through it; hence the explicit return types of the lambdas below.
template <class Field>
LRESULT Exchange(HWND hwnd, Field field, LRESULT value, bool set) {
  ui::Manager& m = ui::Manager::Get();
  std::lock_guard guard(m.lock);
  auto w = m.Find(hwnd);
  if (!w) return 0;
  auto& slot = field(*w);
  const LRESULT old = reinterpret_cast<LRESULT>(slot);
  if (set) slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(value);
  return old;
}

}  // namespace

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lParam);
      if (cs && cs->lpszName) SetText(hwnd, cs->lpszName);
      // Creation goes on only if this message returns TRUE, so a window procedure that handles it
      // has to return that too.
      return TRUE;
    }
    case WM_SETTEXT:
      SetText(hwnd, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      return TRUE;
    case WM_GETTEXT: {
      std::u16string text;
      // The wParam is the size of the caller's buffer; with no room, no buffer or no window
      // nothing is written.
      if (!wParam || !lParam || !TextOf(hwnd, text)) return 0;
      return static_cast<LRESULT>(
          platform::resources::CopyCut(std::u16string_view(text), reinterpret_cast<LPWSTR>(lParam), wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::u16string text;
      return TextOf(hwnd, text) ? static_cast<LRESULT>(text.size()) : 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Beginning and ending the paint marks the window as painted. Without this pair the area
      // would stay invalid and WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: return platform::ui::EraseWithClassBrush(hwnd, reinterpret_cast<HDC>(wParam));
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_SYSCOMMAND:
      // The low four bits are reserved for the system and masked off, so 0xF063 still counts as
      // SC_CLOSE, 0xF060. Closing goes through WM_CLOSE, which gives the window's own procedure
      // the chance to refuse.
      if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(hwnd, WM_CLOSE, 0, 0);
      if ((wParam & 0xFFF0) == SC_MAXIMIZE) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
      if ((wParam & 0xFFF0) == SC_MINIMIZE) ShowWindow(hwnd, SW_SHOWMINIMIZED);
      if ((wParam & 0xFFF0) == SC_RESTORE) ShowWindow(hwnd, SW_RESTORE);
      return 0;
    case WM_SETFONT:
      Exchange(hwnd, [](ui::Window& w) -> HFONT& { return w.font; }, static_cast<LRESULT>(wParam), true);
      // The low word of lParam says whether to redraw at once; without it the new font shows at
      // the next paint.
      if (LOWORD(static_cast<DWORD_PTR>(lParam))) InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return Exchange(hwnd, [](ui::Window& w) -> HFONT& { return w.font; }, 0, false);
    case WM_SETICON:
    case WM_GETICON: {
      // There are two slots, and every kind other than ICON_BIG shares slot 0. Setting returns the
      // previous icon, which lets the caller dispose of it.
      const std::size_t which = wParam == ICON_BIG ? 1 : 0;
      return Exchange(hwnd, [which](ui::Window& w) -> HICON& { return w.icons[which]; }, lParam,
                      message == WM_SETICON);
    }
    case WM_SETREDRAW: {
      ui::Manager& m = ui::Manager::Get();
      std::lock_guard guard(m.lock);
      if (auto w = m.Find(hwnd)) w->redraw = wParam != 0;
      return 0;
    }
    case WM_NCHITTEST: return HTCLIENT;
    case WM_GETDLGCODE: return 0;
    default: return 0;
  }
}

// Handles just the messages that carry text, converting to or from the UTF-16 text the window
// stores, and passes the rest to DefWindowProcW. A new message with a string in it needs a case
// here as well, or narrow text would be read as wide.
LRESULT DefWindowProcA(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName) SetText(hwnd, ui::Widen(cs->lpszName));
      return TRUE;
    }
    case WM_SETTEXT:
      SetText(hwnd, ui::Widen(lParam ? reinterpret_cast<LPCSTR>(lParam) : ""));
      return TRUE;
    case WM_GETTEXT: {
      std::u16string text;
      if (!wParam || !lParam || !TextOf(hwnd, text)) return 0;
      const std::string narrow = ui::Narrow(text);
      return static_cast<LRESULT>(
          platform::resources::CopyCut(std::string_view(narrow), reinterpret_cast<LPSTR>(lParam), wParam));
    }
    case WM_GETTEXTLENGTH: {
      std::u16string text;
      // Counts the narrowed text, because that is what WM_GETTEXT copies here and its length can
      // differ from the number of UTF-16 units.
      return TextOf(hwnd, text) ? static_cast<LRESULT>(ui::Narrow(text).size()) : 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}
