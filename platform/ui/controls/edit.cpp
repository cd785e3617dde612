// Edit controls, single and multi-line. The text is the window's text; every change of it,
// WM_SETTEXT included, tells the parent EN_CHANGE, and setting the same text tells nothing.
#include <algorithm>
#include <string>

#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"
#include "platform/ui/render.h"

namespace platform::ui {
namespace edit_impl {
namespace {

// `start` is the fixed end of the selection and may lie after `end`: Shift+Left from 5 leaves
// start 5 and end 4. Code that needs the range takes the smaller and the larger of the two. Equal
// values mean a caret without a selection.
struct EditState {
  std::size_t start = 0;  // selection, in UTF-16 units; the caret is at `end`
  std::size_t end = 0;
  bool modified = false;
  std::size_t limit = 0x7FFFFFFE;
};

std::u16string EditText(HWND hwnd) {
  const auto length = static_cast<std::size_t>(DefWindowProcW(hwnd, WM_GETTEXTLENGTH, 0, 0));
  // WM_GETTEXT counts and writes the terminating NUL, hence the extra unit, which is cut off again
  // below.
  std::u16string text(length + 1, u'\0');
  DefWindowProcW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(length);
  return text;
}

bool ReadOnly(HWND hwnd) { return (StyleOf(hwnd) & ES_READONLY) != 0; }

// Stores `text` and tells the parent, unless it is the text already.
bool Store(HWND hwnd, EditState& s, const std::u16string& text) {
  if (text == EditText(hwnd)) return false;
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The selection is brought inside the new text before the parent hears of the change, since its
  // handler may query the edit at once.
  s.start = std::min(s.start, text.size());
  s.end = std::min(s.end, text.size());
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
  return true;
}

// Puts `with` in place of the selection, or inserts it at the caret when nothing is selected.
// Typing, deleting and EM_REPLACESEL all come through here, so the limit is checked in one place.
void Replace(HWND hwnd, EditState& s, std::u16string_view with) {
  std::u16string text = EditText(hwnd);
  const std::size_t a = std::min(s.start, s.end), b = std::max(s.start, s.end);
  // The check uses the length after the change: with limit 5, "abcd" and 2 units selected, 3 new
  // units fit (4 - 2 + 3 = 5), but 4 are refused whole and the text stays.
  if (text.size() - (b - a) + with.size() > s.limit) {
    Notify(hwnd, EN_MAXTEXT);
    return;
  }
  text.replace(a, b - a, with);
  // Caret and flag are set before Store, which notifies the parent, so that EM_GETSEL and
  // EM_GETMODIFY already answer for the new text.
  s.start = s.end = a + with.size();
  s.modified = true;
  Store(hwnd, s, text);
}

// The read-only and ES_NUMBER tests apply to typed characters; WM_SETTEXT and EM_REPLACESEL do not
// pass through here.
void Character(HWND hwnd, EditState& s, char16_t c) {
  if (ReadOnly(hwnd)) return;
  const bool multi = (StyleOf(hwnd) & ES_MULTILINE) != 0;
  if (c == u'\b') {
    // Without a selection, Backspace selects the unit before the caret, and Replace then deletes
    // it.
    if (s.start == s.end && s.start > 0) --s.start;
    Replace(hwnd, s, u"");
  } else if (c == u'\r') {
    // Return is stored as two units, CR and LF; EM_GETLINECOUNT counts the LF.
    if (multi) Replace(hwnd, s, u"\r\n");
  } else if (c >= 0x20 || c == u'\t') {
    if ((StyleOf(hwnd) & ES_NUMBER) && (c < u'0' || c > u'9')) return;
    if (c == u'\t' && !multi) return;
    const char16_t one[2] = {c, 0};
    Replace(hwnd, s, one);
  }
}

void Key(HWND hwnd, EditState& s, WPARAM key) {
  const std::size_t size = EditText(hwnd).size();
  const bool extend = (GetKeyState(static_cast<int>(VK_SHIFT)) & 0x8000) != 0;
  // Movement starts from the caret, even when a selection exists.
  std::size_t caret = s.end;
  switch (key) {
    case VK_LEFT: caret = caret > 0 ? caret - 1 : 0; break;
    case VK_RIGHT: caret = std::min(caret + 1, size); break;
    case VK_HOME: caret = 0; break;
    case VK_END: caret = size; break;
    case VK_DELETE:
      if (ReadOnly(hwnd)) return;
      // Delete takes the unit after the caret in the same way; at the end of the text the
      // selection stays empty.
      if (s.start == s.end) s.end = std::min(s.end + 1, size);
      Replace(hwnd, s, u"");
      return;
    default: return;
  }
  s.end = caret;
  // Without Shift the fixed end follows the caret, which drops the selection.
  if (!extend) s.start = caret;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// The caret position nearest the client point's x, measured in the edit's font from where its
// text starts (single-line, left aligned: 3 pixels in).
std::size_t PositionAt(HWND hwnd, int x) {
  const std::u16string text = EditText(hwnd);
  HDC dc = GetDC(hwnd);
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ old = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  std::size_t best = 0;
  int previous = 0;
  for (std::size_t k = 1; k <= text.size(); ++k) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(k), &extent);
    // The border between two positions is the middle of the character. With prefixes 10 and 20
    // pixels wide and x = 17, 14 is past 5 but not past 15, so the result is 1.
    if (x - 3 < (previous + extent.cx) / 2) break;
    best = k;
    previous = extent.cx;
  }
  // The former font must be back in the DC before it is released.
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  return best;
}

// A press puts the caret at the point (with Shift: extends the selection), a drag extends it.
void Press(HWND hwnd, EditState& s, WPARAM keys, LPARAM at, bool drag) {
  // Mouse moves arrive without a button too; only those with the left one held are drags.
  if (drag && !(keys & MK_LBUTTON)) return;
  if (!drag) SetFocus(hwnd);
  s.end = PositionAt(hwnd, GET_X_LPARAM(at));
  if (!drag && !(keys & MK_SHIFT)) s.start = s.end;
  InvalidateRect(hwnd, nullptr, FALSE);
}

// A double click selects the word at the point.
void SelectWord(HWND hwnd, EditState& s, LPARAM at) {
  const std::u16string text = EditText(hwnd);
  // Only spaces and tabs separate words, so punctuation counts as part of one. In "one two" a
  // point at position 5 gives 4 to 7.
  const auto inWord = [&](std::size_t k) { return k < text.size() && text[k] != u' ' && text[k] != u'\t'; };
  std::size_t a = PositionAt(hwnd, GET_X_LPARAM(at)), b = a;
  while (a > 0 && inWord(a - 1)) --a;
  while (inWord(b)) ++b;
  s.start = a;
  s.end = b;
  InvalidateRect(hwnd, nullptr, FALSE);
}

void SetSelection(HWND hwnd, EditState& s, WPARAM start, LPARAM end) {
  const std::size_t size = EditText(hwnd).size();
  if (static_cast<LONG>(start) == -1) {
    s.start = s.end;  // no selection, the caret stays
  } else {
    s.start = std::min(static_cast<std::size_t>(start), size);
    // A negative end means the end of the text, so 0 and -1 select everything.
    s.end = end < 0 ? size : std::min(static_cast<std::size_t>(end), size);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT EditDialogCode(HWND hwnd, const MSG* msg) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  const DWORD style = StyleOf(hwnd);
  const bool wantsReturn = (style & ES_MULTILINE) && (style & ES_WANTRETURN);
  // Return is claimed only where it makes a new line; otherwise it is left to the dialog's default
  // button. `msg` is null when the dialog asks about no particular key.
  if (wantsReturn && msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) code |= DLGC_WANTALLKEYS;
  return code;
}

LRESULT EditHandle(EditState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_SETTEXT: {
      const std::u16string text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      // Setting the same text also keeps the selection and the modified flag. The limit is not
      // applied to text set this way.
      if (Store(hwnd, s, text)) {
        s.start = s.end = 0;
        s.modified = false;
        InvalidateRect(hwnd, nullptr, TRUE);
      }
      return TRUE;
    }
    case WM_CHAR: Character(hwnd, s, static_cast<char16_t>(wParam)); return 0;
    case WM_KEYDOWN: Key(hwnd, s, wParam); return 0;
    case WM_LBUTTONDOWN: Press(hwnd, s, wParam, lParam, false); return 0;
    case WM_MOUSEMOVE: Press(hwnd, s, wParam, lParam, true); return 0;
    case WM_LBUTTONDBLCLK: SelectWord(hwnd, s, lParam); return 0;
    case EM_GETSEL: {
      // The bounds are given in ascending order whichever way the selection was made. The packed
      // result has 16 bits for each, so positions above 65535 are whole only through the pointers.
      const auto a = static_cast<DWORD>(std::min(s.start, s.end)), b = static_cast<DWORD>(std::max(s.start, s.end));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = a;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = b;
      return MAKELRESULT(static_cast<WORD>(a), static_cast<WORD>(b));
    }
    case EM_SETSEL: SetSelection(hwnd, s, wParam, lParam); return 0;
    case EM_REPLACESEL: Replace(hwnd, s, lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""); return 0;
    case EM_SETREADONLY: {
      const DWORD style = StyleOf(hwnd);
      // The style bit is the only record of this state; ReadOnly reads it each time.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? style | ES_READONLY : style & ~ES_READONLY));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case EM_GETMODIFY: return s.modified ? TRUE : FALSE;
    case EM_SETMODIFY: s.modified = wParam != 0; return 0;
    // Zero restores the default limit. Text that is already longer is not cut.
    case EM_SETLIMITTEXT: s.limit = wParam ? static_cast<std::size_t>(wParam) : 0x7FFFFFFE; return 0;
    case EM_GETLIMITTEXT: return static_cast<LRESULT>(s.limit);
    case EM_GETLINECOUNT: {
      const std::u16string text = EditText(hwnd);
      // Line breaks plus one: empty text has 1 line, "a\r\nb" has 2. Wrapping is not counted.
      return 1 + static_cast<LRESULT>(std::count(text.begin(), text.end(), u'\n'));
    }
    case EM_SCROLLCARET: return TRUE;
    case WM_GETDLGCODE: return EditDialogCode(hwnd, reinterpret_cast<const MSG*>(lParam));
    case WM_SETFOCUS: InvalidateRect(hwnd, nullptr, FALSE); Notify(hwnd, EN_SETFOCUS); return 0;
    case WM_KILLFOCUS: InvalidateRect(hwnd, nullptr, FALSE); Notify(hwnd, EN_KILLFOCUS); return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace edit_impl

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<edit_impl::EditState>(hwnd, message, wParam, lParam, &edit_impl::EditHandle);
}

}  // namespace platform::ui
