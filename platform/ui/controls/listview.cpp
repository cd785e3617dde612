// List views in report mode: columns, items with sub-item texts, selection and focus, the
// user's clicks and keys, and the custom-draw cycle.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls/control.h"
#include "platform/ui/controls/standard.h"
#include "platform/ui/dialog.h"

namespace platform::ui {
namespace list_impl {
namespace {

// Keeps a report list as columns plus rows of texts, and answers the messages that read and edit
// them. ListViewProc hands a message and the window's ListState to ListHandle, which dispatches to
// the helpers above it. Clicks and movement keys end in SetState, which goes through ChangeState
// row by row so that the parent can refuse or follow a change. Drawing takes a separate path:
// DrawListViewCells walks the same rows, lets the parent adjust colours through NM_CUSTOMDRAW and
// passes finished cells to a callback.
struct Column {
  int fmt = LVCFMT_LEFT;
  int cx = 100;
  std::u16string text;
};

// texts[k] belongs to column k. The vector may be shorter than the column list, for instance when
// a row was added before its columns, so readers check the size and take a missing entry as empty
// text.
struct Row {
  std::vector<std::u16string> texts{u""};
  UINT state = 0;
  LPARAM param = 0;
  int image = 0;
};

struct ListState {
  std::vector<Column> columns;
  std::vector<Row> rows;
  DWORD extended = 0;
  COLORREF back = RGB(255, 255, 255), text = RGB(0, 0, 0), textBack = RGB(255, 255, 255);
  // Indexed directly by the wParam of LVM_SETIMAGELIST. The handles are only stored here;
  // replacing one returns the old handle to the caller and destroys nothing.
  HIMAGELIST images[3] = {nullptr, nullptr, nullptr};
};

int HeaderHeight(HWND hwnd) { return (StyleOf(hwnd) & LVS_NOCOLUMNHEADER) ? 0 : kListViewHeaderHeight; }

// Gives the row's rectangle in client coordinates, below the header if there is one. The width is
// the sum of the columns, but at least the client width, so a row with narrow columns still spans
// the window. RowAt does the reverse calculation, so both must use the same header and row
// heights.
RECT RowRect(HWND hwnd, const ListState& s, int item) {
  RECT client{};
  GetClientRect(hwnd, &client);
  int width = 0;
  for (const Column& c : s.columns) width += c.cx;
  const int top = HeaderHeight(hwnd) + item * kListViewRowHeight;
  return {0, top, std::max<LONG>(width, client.right), top + kListViewRowHeight};
}

// Changes an item's state, asking and telling the parent; false when the parent refused.
bool ChangeState(HWND hwnd, ListState& s, int item, UINT state, UINT mask) {
  Row& row = s.rows[static_cast<std::size_t>(item)];
  // Bits outside the mask survive. With only LVIS_FOCUSED (1) set, state 3 and mask 2 give (1 &
  // ~2) | (3 & 2) = 3, so the row becomes selected and stays focused.
  const UINT next = (row.state & ~mask) | (state & mask);
  // A change without effect counts as success and sends nothing, so the parent is not told again
  // about a row that already has the state.
  if (next == row.state) return true;
  NMLISTVIEW nm{};
  nm.iItem = item;
  nm.uNewState = next;
  nm.uOldState = row.state;
  nm.uChanged = LVIF_STATE;
  nm.lParam = row.param;
  // A nonzero answer to LVN_ITEMCHANGING is a veto, so the question must come before the state is
  // stored. LVN_ITEMCHANGED follows the store, so a parent that queries the list from its handler
  // sees the new state.
  if (NotifyParent(hwnd, LVN_ITEMCHANGING, &nm.hdr)) return false;
  row.state = next;
  NotifyParent(hwnd, LVN_ITEMCHANGED, &nm.hdr);
  InvalidateRect(hwnd, nullptr, FALSE);
  return true;
}

// Applies a state to one row, or to every row when item is -1. Giving one row the focus takes it
// from the others; selecting one row deselects the others only under LVS_SINGLESEL. For example,
// with row 0 selected and focused, a click on row 2 of a multiple-selection list leaves row 0
// selected but without focus.
void SetState(HWND hwnd, ListState& s, int item, UINT state, UINT mask) {
  const bool single = (StyleOf(hwnd) & LVS_SINGLESEL) != 0;
  for (int k = 0; k < static_cast<int>(s.rows.size()); ++k) {
    if (item == -1 || k == item) {
      ChangeState(hwnd, s, k, state, mask);
    } else if (single && (mask & LVIS_SELECTED) && (state & LVIS_SELECTED)) {
      // The mask holds LVIS_SELECTED alone, so that this step cannot disturb the other bits of the
      // row.
      ChangeState(hwnd, s, k, 0, LVIS_SELECTED);
    }
    if (item != -1 && k != item && (mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED)) ChangeState(hwnd, s, k, 0, LVIS_FOCUSED);
  }
}

// Serves both the wide and the ANSI item structure; ItemTextIn turns either text into the stored
// UTF-16. The text goes to column 0, and the result is the index actually used, or -1 without an
// item.
template <class Item>
LRESULT InsertItem(HWND hwnd, ListState& s, const Item* item) {
  if (!item) return -1;
  // An index out of range is moved to the nearest end: with 3 rows, 99 becomes 3 and appends,
  // while -5 becomes 0 and inserts at the top.
  const int index = std::clamp(item->iItem, 0, static_cast<int>(s.rows.size()));
  Row row;
  // Makes one empty text per column, and at least one even without columns, because the next line
  // writes texts[0].
  row.texts.assign(std::max<std::size_t>(s.columns.size(), 1), u"");
  if (item->mask & LVIF_TEXT) row.texts[0] = ItemTextIn(item->pszText);
  if (item->mask & LVIF_PARAM) row.param = item->lParam;
  if (item->mask & LVIF_IMAGE) row.image = item->iImage;
  if (item->mask & LVIF_STATE) row.state = item->state & item->stateMask;
  s.rows.insert(s.rows.begin() + index, row);
  InvalidateRect(hwnd, nullptr, TRUE);
  return index;
}

// Changes just the fields named in the mask. The row must exist already, but the sub-item may lie
// beyond the texts stored so far.
template <class Item>
LRESULT SetItem(HWND hwnd, ListState& s, const Item* item) {
  if (!item || item->iItem < 0 || item->iItem >= static_cast<int>(s.rows.size()) || item->iSubItem < 0) return FALSE;
  Row& row = s.rows[static_cast<std::size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) {
    // Grows the row up to the sub-item: with one text stored and iSubItem 3, the row gets four
    // entries, the ones between being empty.
    if (row.texts.size() <= static_cast<std::size_t>(item->iSubItem)) row.texts.resize(static_cast<std::size_t>(item->iSubItem) + 1);
    row.texts[static_cast<std::size_t>(item->iSubItem)] = ItemTextIn(item->pszText);
  }
  if (item->mask & LVIF_PARAM) row.param = item->lParam;
  if (item->mask & LVIF_IMAGE) row.image = item->iImage;
  // State goes through SetState so that the parent is asked and other rows lose focus or selection
  // as needed. It comes after lParam is stored, so the notifications carry the new value. A
  // refusal by the parent does not alter the TRUE returned below.
  if (item->mask & LVIF_STATE) SetState(hwnd, s, item->iItem, item->state, item->stateMask);
  InvalidateRect(hwnd, nullptr, FALSE);
  return TRUE;
}

// Fills the fields the mask asks for and leaves the rest of the caller's structure alone. The
// caller supplies the text buffer and its capacity in cchTextMax.
template <class Item>
LRESULT GetItem(const ListState& s, Item* item) {
  if (!item || item->iItem < 0 || item->iItem >= static_cast<int>(s.rows.size())) return FALSE;
  const Row& row = s.rows[static_cast<std::size_t>(item->iItem)];
  if (item->mask & LVIF_TEXT) {
    // A negative sub-item is read as 0; one past the stored texts yields an empty string rather
    // than a failure.
    const auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
    CopyItemText(sub < row.texts.size() ? row.texts[sub] : u"", item->pszText, item->cchTextMax);
  }
  if (item->mask & LVIF_PARAM) item->lParam = row.param;
  if (item->mask & LVIF_IMAGE) item->iImage = row.image;
  if (item->mask & LVIF_STATE) item->state = row.state & item->stateMask;
  return TRUE;
}

// Takes the row from the message's index, not from iItem, and ignores the mask. An unknown row
// gives 0, otherwise the result is whatever CopyItemText reports.
template <class Item>
LRESULT GetItemText(const ListState& s, WPARAM index, Item* item) {
  if (!item || index >= s.rows.size()) return 0;
  const Row& row = s.rows[index];
  const auto sub = static_cast<std::size_t>(std::max(item->iSubItem, 0));
  return CopyItemText(sub < row.texts.size() ? row.texts[sub] : u"", item->pszText, item->cchTextMax);
}

LRESULT GetColumn(const ListState& s, WPARAM index, LVCOLUMNW* col) {
  if (!col || index >= s.columns.size()) return FALSE;
  const Column& c = s.columns[index];
  if (col->mask & LVCF_FMT) col->fmt = c.fmt;
  if (col->mask & LVCF_WIDTH) col->cx = c.cx;
  if (col->mask & LVCF_TEXT) CopyItemText(c.text, col->pszText, col->cchTextMax);
  return TRUE;
}

template <class Col>
LRESULT InsertColumn(HWND hwnd, ListState& s, WPARAM at, const Col* col) {
  if (!col) return -1;
  // An index past the end appends the column; the index really used is returned.
  const auto index = std::min<std::size_t>(at, s.columns.size());
  Column c;
  if (col->mask & LVCF_FMT) c.fmt = col->fmt;
  if (col->mask & LVCF_WIDTH) c.cx = col->cx;
  if (col->mask & LVCF_TEXT) c.text = ItemTextIn(col->pszText);
  s.columns.insert(s.columns.begin() + static_cast<std::ptrdiff_t>(index), c);
  for (Row& row : s.rows) {
    // Shifts the later texts so that they stay under their own columns. Rows too short to reach
    // the index are left alone, since missing texts read as empty. At index 0 nothing moves, so a
    // row added before any column shows its text in the first column inserted.
    if (index > 0 && row.texts.size() >= index) row.texts.insert(row.texts.begin() + static_cast<std::ptrdiff_t>(index), u"");
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  return static_cast<LRESULT>(index);
}

int RowAt(HWND hwnd, const ListState& s, LPARAM point) {
  const int y = GET_Y_LPARAM(point) - HeaderHeight(hwnd);
  // Must be tested before dividing: integer division rounds toward zero, so a click just inside
  // the header would otherwise give row 0.
  if (y < 0) return -1;
  const int row = y / kListViewRowHeight;
  return row < static_cast<int>(s.rows.size()) ? row : -1;
}

// Reports a mouse action to the parent, with iItem -1 when it missed every row. A plain click
// selects and focuses first, so the parent already finds the new selection when NM_CLICK arrives;
// double and right clicks leave the state as it is.
void Activate(HWND hwnd, ListState& s, UINT code, LPARAM point) {
  const int row = RowAt(hwnd, s, point);
  if (code == NM_CLICK && row >= 0) SetState(hwnd, s, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  NMITEMACTIVATE nm{};
  nm.iItem = row;
  nm.ptAction = {GET_X_LPARAM(point), GET_Y_LPARAM(point)};
  NotifyParent(hwnd, code, &nm.hdr);
}

// Returns the lowest focused row, or -1 when none has the focus.
int Focused(const ListState& s) {
  for (std::size_t k = 0; k < s.rows.size(); ++k) {
    if (s.rows[k].state & LVIS_FOCUSED) return static_cast<int>(k);
  }
  return -1;
}

void KeyMove(HWND hwnd, ListState& s, WPARAM key) {
  // Enter is reported before the check for rows, so the parent hears of it from an empty list too.
  if (key == VK_RETURN) {
    NMHDR nm{};
    NotifyParent(hwnd, NM_RETURN, &nm);
    return;
  }
  if (s.rows.empty()) return;
  // Without a focused row this is -1, from which Down gives min(0, last) = 0 and Up gives max(-2,
  // 0) = 0; both start at the first row.
  int row = Focused(s);
  const int last = static_cast<int>(s.rows.size()) - 1;
  switch (key) {
    case VK_DOWN: row = std::min(row + 1, last); break;
    case VK_UP: row = std::max(row - 1, 0); break;
    case VK_HOME: row = 0; break;
    case VK_END: row = last; break;
    default: return;
  }
  SetState(hwnd, s, row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
}

// Searches forward from the row after start, so callers walk the selection by passing back the
// last result, beginning with -1. When both flags are given a row must meet both; with neither,
// the next row matches.
LRESULT NextItem(const ListState& s, WPARAM start, LPARAM flags) {
  // Narrowing to a signed 32-bit value first makes -1 come out as -1 whether the caller passed it
  // as 32 or 64 bits, and the search then begins at row 0.
  const int from = static_cast<int>(static_cast<LONG>(start)) + 1;
  for (int k = std::max(from, 0); k < static_cast<int>(s.rows.size()); ++k) {
    const UINT state = s.rows[static_cast<std::size_t>(k)].state;
    if ((flags & LVNI_SELECTED) && !(state & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(state & LVIS_FOCUSED)) continue;
    return k;
  }
  return -1;
}

LRESULT ListHandle(ListState& s, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case LVM_INSERTCOLUMNW: return InsertColumn(hwnd, s, wParam, reinterpret_cast<const LVCOLUMNW*>(lParam));
    case LVM_INSERTCOLUMNA: return InsertColumn(hwnd, s, wParam, reinterpret_cast<const LVCOLUMNA*>(lParam));
    case LVM_DELETECOLUMN:
      if (wParam >= s.columns.size()) return FALSE;
      s.columns.erase(s.columns.begin() + static_cast<std::ptrdiff_t>(wParam));
      // Removes the column's text from the rows as well, or later texts would slide under the
      // wrong headings.
      for (Row& row : s.rows) {
        if (wParam < row.texts.size()) row.texts.erase(row.texts.begin() + static_cast<std::ptrdiff_t>(wParam));
      }
      return TRUE;
    case LVM_GETCOLUMNW: return GetColumn(s, wParam, reinterpret_cast<LVCOLUMNW*>(lParam));
    case LVM_GETCOLUMNWIDTH: return wParam < s.columns.size() ? s.columns[wParam].cx : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= s.columns.size()) return FALSE;
      s.columns[wParam].cx = static_cast<SHORT>(LOWORD(static_cast<DWORD_PTR>(lParam)));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_INSERTITEMW: return InsertItem(hwnd, s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_INSERTITEMA: return InsertItem(hwnd, s, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_SETITEMW: return SetItem(hwnd, s, reinterpret_cast<const LVITEMW*>(lParam));
    case LVM_SETITEMA: return SetItem(hwnd, s, reinterpret_cast<const LVITEMA*>(lParam));
    case LVM_GETITEMW: return GetItem(s, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_GETITEMA: return GetItem(s, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_SETITEMTEXTW:
    case LVM_SETITEMTEXTA: {
      if (!lParam) return FALSE;
      if (message == LVM_SETITEMTEXTW) {
        // Works on a copy because the caller's structure is const and its iItem and mask do not
        // count for this message: the row comes from wParam, and the mask is forced to text so
        // that no other field is changed. iSubItem and pszText are kept.
        LVITEMW item = *reinterpret_cast<const LVITEMW*>(lParam);
        item.iItem = static_cast<int>(wParam);
        item.mask = LVIF_TEXT;
        return SetItem(hwnd, s, &item);
      }
      LVITEMA item = *reinterpret_cast<const LVITEMA*>(lParam);
      item.iItem = static_cast<int>(wParam);
      item.mask = LVIF_TEXT;
      return SetItem(hwnd, s, &item);
    }
    case LVM_GETITEMTEXTW: return GetItemText(s, wParam, reinterpret_cast<LVITEMW*>(lParam));
    case LVM_GETITEMTEXTA: return GetItemText(s, wParam, reinterpret_cast<LVITEMA*>(lParam));
    case LVM_DELETEITEM:
      if (wParam >= s.rows.size()) return FALSE;
      s.rows.erase(s.rows.begin() + static_cast<std::ptrdiff_t>(wParam));
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    case LVM_DELETEALLITEMS: {
      NMLISTVIEW nm{};
      nm.iItem = -1;
      // Sent while the rows still exist, so that the parent can still read their lParam values,
      // for example to free what they refer to.
      NotifyParent(hwnd, LVN_DELETEALLITEMS, &nm.hdr);
      s.rows.clear();
      InvalidateRect(hwnd, nullptr, TRUE);
      return TRUE;
    }
    case LVM_GETITEMCOUNT: return static_cast<LRESULT>(s.rows.size());
    case LVM_GETNEXTITEM: return NextItem(s, wParam, lParam);
    case LVM_SETITEMSTATE: {
      const auto* item = reinterpret_cast<const LVITEMW*>(lParam);
      const int index = static_cast<int>(static_cast<LONG>(wParam));
      // Lets -1 through, since SetState takes it to mean all rows.
      if (!item || index < -1 || index >= static_cast<int>(s.rows.size())) return FALSE;
      SetState(hwnd, s, index, item->state, item->stateMask);
      return TRUE;
    }
    case LVM_GETITEMSTATE:
      return wParam < s.rows.size() ? static_cast<LRESULT>(s.rows[wParam].state & static_cast<UINT>(lParam)) : 0;
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(s.rows.begin(), s.rows.end(), [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      const DWORD old = s.extended;
      // A zero mask means that all bits are replaced. Otherwise only masked bits change: old 0x21
      // with mask 0x20 and value 0 becomes 0x01.
      const DWORD mask = wParam ? static_cast<DWORD>(wParam) : 0xFFFFFFFFu;
      s.extended = (s.extended & ~mask) | (static_cast<DWORD>(lParam) & mask);
      return old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE: return s.extended;
    case LVM_GETITEMRECT:
      if (wParam >= s.rows.size() || !lParam) return FALSE;
      *reinterpret_cast<RECT*>(lParam) = RowRect(hwnd, s, static_cast<int>(wParam));
      return TRUE;
    case LVM_ENSUREVISIBLE: return TRUE;
    case LVM_REDRAWITEMS: InvalidateRect(hwnd, nullptr, FALSE); return TRUE;
    case LVM_SETBKCOLOR: s.back = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_SETTEXTCOLOR: s.text = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_SETTEXTBKCOLOR: s.textBack = static_cast<COLORREF>(lParam); return TRUE;
    case LVM_SETIMAGELIST: {
      if (wParam > 2) return 0;
      HIMAGELIST old = s.images[wParam];
      s.images[wParam] = reinterpret_cast<HIMAGELIST>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    // A click takes the keyboard focus before it is handled, so that the arrow keys work on this
    // list afterwards.
    case WM_LBUTTONDOWN: SetFocus(hwnd); Activate(hwnd, s, NM_CLICK, lParam); return 0;
    case WM_LBUTTONDBLCLK: Activate(hwnd, s, NM_DBLCLK, lParam); return 0;
    case WM_RBUTTONDOWN: Activate(hwnd, s, NM_RCLICK, lParam); return 0;
    case WM_KEYDOWN: KeyMove(hwnd, s, wParam); return 0;
    // Asks the dialog code for the arrow keys, which would otherwise move the focus between
    // controls instead of reaching KeyMove.
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_PAINT: PaintControl(hwnd); return 0;
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace
}  // namespace list_impl

LRESULT ListViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // ControlProc supplies the ListState of this window, so ListHandle works without globals.
  return ControlProc<list_impl::ListState>(hwnd, message, wParam, lParam, &list_impl::ListHandle);
}

// Calls draw once for each cell that the parent does not skip, row by row and left to right. The
// header is not passed to the callback; the rows merely start below it.
void DrawListViewCells(HWND list, HDC hdc, const std::function<void(const ListViewCell&)>& draw) {
  using namespace list_impl;
  char16_t name[16] = {};
  // The state is fetched as a ListState, which holds only for list views, so the class is compared
  // before StateOf is called.
  if (!GetClassNameW(list, name, 16) || std::u16string_view(name) != WC_LISTVIEWW) return;
  auto* s = StateOf<ListState>(list);
  if (!s) return;
  RECT client{};
  GetClientRect(list, &client);
  NMLVCUSTOMDRAW cd{};
  cd.nmcd.dwDrawStage = CDDS_PREPAINT;
  cd.nmcd.hdc = hdc;
  cd.nmcd.rc = client;
  const LRESULT whole = NotifyParent(list, NM_CUSTOMDRAW, &cd.nmcd.hdr);
  for (int item = 0; item < static_cast<int>(s->rows.size()); ++item) {
    const Row& row = s->rows[static_cast<std::size_t>(item)];
    const bool selected = (row.state & LVIS_SELECTED) != 0;
    const RECT rowRect = RowRect(list, *s, item);
    COLORREF text = selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : s->text;
    COLORREF back = selected ? GetSysColor(COLOR_HIGHLIGHT) : s->textBack;
    LRESULT perItem = CDRF_DODEFAULT;
    // Rows are announced to the parent only if it asked for that in its answer to the prepaint
    // stage.
    if (whole & CDRF_NOTIFYITEMDRAW) {
      // Starts from a cleared structure, so that nothing the parent wrote for the previous row
      // carries over.
      cd = NMLVCUSTOMDRAW{};
      cd.nmcd.dwDrawStage = CDDS_ITEMPREPAINT;
      cd.nmcd.hdc = hdc;
      cd.nmcd.rc = rowRect;
      cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(item);
      cd.nmcd.uItemState = selected ? CDIS_SELECTED : 0;
      cd.nmcd.lItemlParam = row.param;
      cd.clrText = text;
      cd.clrTextBk = back;
      perItem = NotifyParent(list, NM_CUSTOMDRAW, &cd.nmcd.hdr);
      // Skips the whole row, its sub-items included; the next row's place is unaffected because
      // RowRect works from the index.
      if (perItem & CDRF_SKIPDEFAULT) continue;
      text = cd.clrText;
      back = cd.clrTextBk;
    }
    int left = 0;
    // A list without columns still gets one cell, as wide as the row, showing the row's first
    // text.
    for (std::size_t sub = 0; sub < std::max<std::size_t>(s->columns.size(), 1); ++sub) {
      const int width = sub < s->columns.size() ? s->columns[sub].cx : rowRect.right;
      ListViewCell cell{item, static_cast<int>(sub), sub < row.texts.size() ? row.texts[sub] : u"",
                        {left, rowRect.top, left + width, rowRect.bottom}, text, back, selected};
      // Advanced before the parent can skip the cell, so the following cells keep their places:
      // widths 100 and 50 give 0 to 100 and 100 to 150, even if the first is skipped.
      left += width;
      if (perItem & CDRF_NOTIFYSUBITEMDRAW) {
        cd.nmcd.dwDrawStage = CDDS_SUBITEM | CDDS_ITEMPREPAINT;
        cd.nmcd.rc = cell.rect;
        cd.iSubItem = static_cast<int>(sub);
        // Set back to the row's colours for each cell, since the parent may have changed them for
        // the cell before.
        cd.clrText = text;
        cd.clrTextBk = back;
        if (NotifyParent(list, NM_CUSTOMDRAW, &cd.nmcd.hdr) & CDRF_SKIPDEFAULT) continue;
        cell.text_color = cd.clrText;
        cell.back_color = cd.clrTextBk;
      }
      draw(cell);
    }
  }
}

}  // namespace platform::ui
