// Calls of window procedures, converting text parameters between the sender's form and the
// procedure's (text_messages.h).
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/resources/copy_text.h"
#include "platform/ui/controls.h"
#include "platform/ui/core/manager.h"
#include "platform/ui/text_messages.h"

namespace platform::ui {
namespace {

enum class Kind { None, TextIn, TextOut, ItemTextOut, Length, ItemLength, Create };

// A message whose text needs converting must be listed here; otherwise its pointer goes through
// untouched and the procedure reads the text in the wrong form.
Kind KindOf(UINT message) {
  switch (message) {
    case WM_SETTEXT:
    case EM_REPLACESEL:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
      return Kind::TextIn;
    case WM_GETTEXT: return Kind::TextOut;
    case CB_GETLBTEXT: return Kind::ItemTextOut;
    case WM_GETTEXTLENGTH: return Kind::Length;
    case CB_GETLBTEXTLEN: return Kind::ItemLength;
    case WM_NCCREATE:
    case WM_CREATE:
      return Kind::Create;
    default: return Kind::None;
  }
}

// The whole text the procedure gives for WM_GETTEXT or CB_GETLBTEXT, in its own form.
template <class Char>
std::basic_string<Char> FetchText(WNDPROC proc, HWND hwnd, UINT message, WPARAM item) {
  const bool itemText = message != WM_GETTEXT;
  const LRESULT length = proc(hwnd, itemText ? CB_GETLBTEXTLEN : WM_GETTEXTLENGTH, item, 0);
  if (length < 0) return {};
  // One more than the length, for the terminator, and zeroed. The count the procedure returns is
  // later held to this size: for a length of 5 the buffer has 6 places and at most 5 characters
  // are taken.
  std::vector<Char> buffer(static_cast<std::size_t>(length) + 1, Char(0));
  const LRESULT got = proc(hwnd, message, itemText ? item : buffer.size(), reinterpret_cast<LPARAM>(buffer.data()));
  if (got < 0) return {};
  return std::basic_string<Char>(buffer.data(), std::min(static_cast<std::size_t>(got), buffer.size() - 1));
}

// Sender characters `S`, procedure characters `P`.
template <class S, class P>
LRESULT Converted(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, Kind kind) {
  switch (kind) {
    case Kind::TextIn: {
      if (!lParam) return proc(hwnd, message, wParam, lParam);
      // The converted text lives until the procedure returns, so a procedure that wants to keep it
      // has to copy it.
      const std::basic_string<P> text = platform::ToTString<P>(std::basic_string<S>(reinterpret_cast<const S*>(lParam)));
      return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(text.c_str()));
    }
    case Kind::TextOut:
    case Kind::ItemTextOut: {
      if (!lParam || (kind == Kind::TextOut && wParam == 0)) return 0;
      // Asked first so that an error reaches the sender as it is; FetchText would turn it into an
      // empty text.
      const LRESULT length = proc(hwnd, kind == Kind::TextOut ? WM_GETTEXTLENGTH : CB_GETLBTEXTLEN, wParam, 0);
      if (length < 0) return length;
      // Fetched whole and cut only after conversion, because the two forms of a text can differ in
      // length and the sender's buffer is counted in its own characters.
      const std::basic_string<S> text = platform::ToTString<S>(FetchText<P>(proc, hwnd, message, wParam));
      S* out = reinterpret_cast<S*>(lParam);
      if (kind == Kind::TextOut) {
        return static_cast<LRESULT>(platform::resources::CopyCut(std::basic_string_view<S>(text), out, wParam));
      }
      // This message carries no buffer size: the sender must have made room for the converted text
      // and its terminator.
      std::copy(text.begin(), text.end(), out);
      out[text.size()] = S(0);
      return static_cast<LRESULT>(text.size());
    }
    case Kind::Length:
    case Kind::ItemLength: {
      // Serves only to find an error. The length in the sender's characters is known only by
      // fetching and converting the text.
      const LRESULT length = proc(hwnd, message, wParam, lParam);
      if (length < 0) return length;
      return static_cast<LRESULT>(
          platform::ToTString<S>(FetchText<P>(proc, hwnd, kind == Kind::Length ? WM_GETTEXT : CB_GETLBTEXT, wParam)).size());
    }
    case Kind::Create: {
      if constexpr (std::is_same_v<P, char>) {
        const auto* w = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // These strings back the pointers in the structure below, which therefore hold only during
        // the call.
        const std::string name = Narrow(w->lpszName ? w->lpszName : u""), cls = Narrow(w->lpszClass ? w->lpszClass : u"");
        CREATESTRUCTA a{w->lpCreateParams, w->hInstance, w->hMenu, w->hwndParent, w->cy, w->cx, w->y, w->x,
                        w->style, name.c_str(), cls.c_str(), w->dwExStyle};
        return proc(hwnd, message, wParam, reinterpret_cast<LPARAM>(&a));
      } else {
        return proc(hwnd, message, wParam, lParam);  // the core always sends the wide form
      }
    }
    case Kind::None: break;
  }
  return proc(hwnd, message, wParam, lParam);
}

}  // namespace

LRESULT CallProc(WNDPROC proc, bool procWide, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                 bool senderWide) {
  if (!proc) return 0;
  const Kind kind = KindOf(message);
  // Judged by the procedure's form alone: the creation structure is wide whichever function
  // created the window, so `senderWide` has no say.
  if (kind == Kind::Create) {
    return procWide ? proc(hwnd, message, wParam, lParam)
                    : Converted<char16_t, char>(proc, hwnd, message, wParam, lParam, kind);
  }
  if (procWide == senderWide || kind == Kind::None) return proc(hwnd, message, wParam, lParam);
  return senderWide ? Converted<char16_t, char>(proc, hwnd, message, wParam, lParam, kind)
                    : Converted<char, char16_t>(proc, hwnd, message, wParam, lParam, kind);
}

namespace {

// Apart from the manager's lock. SetLong records a form while holding that one, so code under this
// lock must not take the manager's lock, or the two could block each other.
std::mutex g_formsLock;
std::map<WNDPROC, bool>& Forms() {
  static auto* const forms = new std::map<WNDPROC, bool>;  // outlives every static destructor
  return *forms;
}

}  // namespace

void RecordProcForm(WNDPROC proc, bool wide) {
  if (!proc) return;
  std::lock_guard lock(g_formsLock);
  Forms().emplace(proc, wide);  // the first form a procedure was given in is its form
}

// The form `proc` was registered or set in; `otherwise` for a procedure never seen.
bool ProcIsWide(WNDPROC proc, bool otherwise) {
  std::lock_guard lock(g_formsLock);
  auto it = Forms().find(proc);
  return it == Forms().end() ? otherwise : it->second;
}

}  // namespace platform::ui

// A procedure not recorded is taken to have the form of the call, so its text passes unconverted.
// A recorded one gets its own form, which lets a wide subclass call on to a narrow procedure.
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::ui::CallProc(proc, platform::ui::ProcIsWide(proc, true), hwnd, message, wParam, lParam, true);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return platform::ui::CallProc(proc, platform::ui::ProcIsWide(proc, false), hwnd, message, wParam, lParam, false);
}
