// Combo boxes as drop-down lists: items with data, sorted without case when CBS_SORT, the
// selected item's text as the window's text. CBN_SELCHANGE comes only from the user's keys.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"

namespace platform::ui {
namespace combo_impl {
namespace {

struct ComboItem {
  std::u16string text;
  LPARAM data = 0;
};

// `selected` is CB_ERR (-1) or a valid index into `items`. Each insertion or deletion must adjust
// it, so that it stays with the same item.
struct ComboState {
  std::vector<ComboItem> items;
  LRESULT selected = CB_ERR;
  bool dropped = false;
};

// Only A to Z are folded ('A' 65 becomes 'a' 97); other characters compare by their code unit,
// without regard to locale.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// The first differing unit decides; if one text begins the other, the shorter comes first, so "ab"
// sorts before "ABC".
int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  for (std::size_t k = 0; k < a.size() && k < b.size(); ++k) {
    if (Fold(a[k]) != Fold(b[k])) return Fold(a[k]) < Fold(b[k]) ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

// An empty prefix matches every text.
bool StartsNoCase(std::u16string_view text, std::u16string_view prefix) {
  return text.size() >= prefix.size() && CompareNoCase(text.substr(0, prefix.size()), prefix) == 0;
}

// An index out of range clears the selection and the text. The text goes straight to
// DefWindowProcW because ComboHandle refuses WM_SETTEXT. Nothing is repainted or notified here;
// that is left to the callers.
void Select(HWND hwnd, ComboState& s, LRESULT index) {
  s.selected = index >= 0 && index < static_cast<LRESULT>(s.items.size()) ? index : CB_ERR;
  const std::u16string text = s.selected == CB_ERR ? u"" : s.items[static_cast<std::size_t>(s.selected)].text;
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

// Items after `start` (-1: from the first) round to it, the first that `match` takes.
template <class Match>
LRESULT Find(const ComboState& s, WPARAM start, Match match) {
  const auto n = static_cast<LRESULT>(s.items.size());
  // The cast to LONG makes a -1 passed in a WPARAM negative again. With 3 items and start 1 the
  // order is 2, 0, 1, so the start item itself is tried last; start 2 gives 3, which the remainder
  // below brings back to 0. An empty list never reaches that remainder.
  const LRESULT from = static_cast<LONG>(start) < 0 || static_cast<LRESULT>(start) >= n ? 0 : static_cast<LRESULT>(start) + 1;
  for (LRESULT k = 0; k < n; ++k) {
    const LRESULT i = (from + k) % n;
    if (match(s.items[static_cast<std::size_t>(i)].text)) return i;
  }
  return CB_ERR;
}

void UserSelect(HWND hwnd, ComboState& s, LRESULT index) {
  // This must come before the clamp, whose upper bound would be -1, below its lower bound.
  if (s.items.empty()) return;
  index = std::clamp<LRESULT>(index, 0, static_cast<LRESULT>(s.items.size()) - 1);
  // A key that moves nothing, such as Down on the last item, sends no CBN_SELCHANGE.
  if (index == s.selected) return;
  Select(hwnd, s, index);
  InvalidateRect(hwnd, nullptr, TRUE);
  Notify(hwnd, CBN_SELCHANGE);
}

LRESULT ComboHandle(ComboState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Taken before the message changes anything, so it is the old count after an insertion or
  // deletion.
  const auto count = static_cast<LRESULT>(s.items.size());
  const auto text = [lParam] { return std::u16string_view(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u""); };
  switch (message) {
    case CB_ADDSTRING: {
      auto at = s.items.end();
      if (StyleOf(hwnd) & CBS_SORT) {
        // The binary search relies on the items being in this order already. The upper bound puts
        // a new item after those equal to it, so equal texts keep their order of arrival.
        at = std::upper_bound(s.items.begin(), s.items.end(), text(),
                              [](std::u16string_view t, const ComboItem& item) { return CompareNoCase(t, item.text) < 0; });
      }
      // The index is taken before the insertion, which may move the storage and make `at` invalid.
      const auto index = static_cast<LRESULT>(at - s.items.begin());
      s.items.insert(at, ComboItem{std::u16string(text()), 0});
      // An item at or before the selection pushes it down: selected 2 with an insertion at 1
      // becomes 3. Without a selection, -1 is below any index and stays.
      if (s.selected >= index) ++s.selected;
      return index;
    }
    case CB_INSERTSTRING: {
      // A negative position appends. The position equal to the count is valid too and also
      // appends.
      const auto index = static_cast<LONG>(wParam) < 0 ? count : static_cast<LRESULT>(wParam);
      if (index > count) return CB_ERR;
      s.items.insert(s.items.begin() + index, ComboItem{std::u16string(text()), 0});
      if (s.selected >= index) ++s.selected;
      return index;
    }
    case CB_DELETESTRING: {
      const auto index = static_cast<LRESULT>(wParam);
      if (index < 0 || index >= count) return CB_ERR;
      s.items.erase(s.items.begin() + index);
      // Removing the selected item clears the window text as well; removing an earlier one only
      // shifts the index, so selected 3 becomes 2 when item 1 goes.
      if (s.selected == index) {
        Select(hwnd, s, CB_ERR);
      } else if (s.selected > index) {
        --s.selected;
      }
      return count - 1;
    }
    case CB_RESETCONTENT:
      s.items.clear();
      Select(hwnd, s, CB_ERR);
      return CB_OKAY;
    case CB_GETCOUNT: return count;
    case CB_GETCURSEL: return s.selected;
    case CB_SETCURSEL:
      // The cast turns a -1 in the WPARAM into a negative index, which clears the selection and
      // makes the result CB_ERR.
      Select(hwnd, s, static_cast<LONG>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return s.selected;
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: {
      const auto index = static_cast<LRESULT>(wParam);
      if (index < 0 || index >= count) return CB_ERR;
      const std::u16string& t = s.items[static_cast<std::size_t>(index)].text;
      // The buffer has no size to check against: the caller must provide the length from
      // CB_GETLBTEXTLEN plus one unit for the NUL.
      if (message == CB_GETLBTEXT && lParam) {
        std::copy(t.begin(), t.end(), reinterpret_cast<LPWSTR>(lParam));
        reinterpret_cast<LPWSTR>(lParam)[t.size()] = 0;
      }
      return static_cast<LRESULT>(t.size());
    }
    case CB_FINDSTRING: {
      const std::u16string prefix(text());
      return Find(s, wParam, [&](const std::u16string& t) { return StartsNoCase(t, prefix); });
    }
    case CB_FINDSTRINGEXACT: {
      const std::u16string whole(text());
      return Find(s, wParam, [&](const std::u16string& t) { return CompareNoCase(t, whole) == 0; });
    }
    case CB_SELECTSTRING: {
      const std::u16string prefix(text());
      const LRESULT index = Find(s, wParam, [&](const std::u16string& t) { return StartsNoCase(t, prefix); });
      // Without a match the present selection stays.
      if (index != CB_ERR) Select(hwnd, s, index);
      return index;
    }
    case CB_GETITEMDATA:
    case CB_SETITEMDATA: {
      const auto index = static_cast<LRESULT>(wParam);
      if (index < 0 || index >= count) return CB_ERR;
      LPARAM& data = s.items[static_cast<std::size_t>(index)].data;
      if (message == CB_SETITEMDATA) data = lParam;
      return message == CB_SETITEMDATA ? CB_OKAY : data;
    }
    case CB_SHOWDROPDOWN:
      // The flag changes first, so a parent that asks CB_GETDROPPEDSTATE while notified gets the
      // new state.
      s.dropped = wParam != 0;
      Notify(hwnd, s.dropped ? CBN_DROPDOWN : CBN_CLOSEUP);
      return TRUE;
    case CB_GETDROPPEDSTATE: return s.dropped ? TRUE : FALSE;
    case WM_SETTEXT: return CB_ERR;  // a drop list's text is its selection
    case WM_KEYDOWN:
      switch (wParam) {
        // With nothing selected, -1 + 1 is 0, so Down takes the first item, as Up does below.
        // UserSelect clamps at both ends.
        case VK_DOWN: UserSelect(hwnd, s, s.selected + 1); break;
        case VK_UP: UserSelect(hwnd, s, s.selected < 0 ? 0 : s.selected - 1); break;
        case VK_HOME: UserSelect(hwnd, s, 0); break;
        case VK_END: UserSelect(hwnd, s, count - 1); break;
        default: break;
      }
      return 0;
    case WM_CHAR: {
      const char16_t c[2] = {static_cast<char16_t>(wParam), 0};
      // The search starts after the selection, so repeating a letter steps through its items: with
      // "Apple", "Avocado", "Beta" and item 0 selected, 'a' goes to 1, then back to 0.
      const LRESULT index = Find(s, static_cast<WPARAM>(s.selected), [&](const std::u16string& t) { return StartsNoCase(t, c); });
      if (index != CB_ERR) UserSelect(hwnd, s, index);
      return 0;
    }
    // Without these codes the dialog would use the arrow keys to move between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN: SetFocus(hwnd); return 0;
    case WM_SETFOCUS: Notify(hwnd, CBN_SETFOCUS); return 0;
    case WM_KILLFOCUS: Notify(hwnd, CBN_KILLFOCUS); return 0;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace combo_impl

LRESULT ComboBoxProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlProc<combo_impl::ComboState>(hwnd, message, wParam, lParam, &combo_impl::ComboHandle);
}

}  // namespace platform::ui
