// The plain look of the standard controls: flat faces, one-pixel frames, black text (grey when
// disabled) in the control's font, check marks, radio dots, group frames, edit and combo-box
// fields, pictures of picture statics.
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"

namespace {

// Paints the standard controls for the window layer, which gets PaintStandardControl as its
// painter when this code loads. That function opens the paint cycle, sets up font, text colour and
// transparent background, and picks a routine by window class. The routines keep no state of their
// own: they ask the control for its text, position, items or selection by messages and draw the
// answers. They rely on the prepared device context, and those that select other pens or brushes
// put the old ones back.
constexpr COLORREF kFrame = RGB(122, 122, 122);
constexpr COLORREF kButtonFace = RGB(225, 225, 225);

// Text beyond 1023 characters is cut. The zeroed buffer makes a failed call give an empty string.
std::u16string TextOf(HWND hwnd) {
  WCHAR text[1024] = {};
  GetWindowTextW(hwnd, text, 1024);
  return text;
}

// Window class names ignore case, so ASCII capitals are lowered before comparing: "BUTTON" matches
// "Button".
bool IsClass(HWND hwnd, const char16_t* name) {
  WCHAR cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  std::u16string a = cls, b = name;
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The brush is passed to FillRect and not selected, so it can be deleted at once. The right and
// bottom edges are not filled, as usual for a RECT.
void Fill(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void Frame(HDC dc, RECT r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// The rectangle is a copy, so DrawTextW cannot change the caller's. Text colour and font are
// whatever the device context holds.
void Text(HDC dc, const std::u16string& text, RECT r, UINT format) {
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// The offsets fit the 13-pixel box of PaintButton, with (x, y) as its top-left corner: a short
// stroke down to (5, 9), then a long one up to (10, 3).
void CheckMark(HDC dc, int x, int y) {
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, x + 2, y + 6, nullptr);
  LineTo(dc, x + 5, y + 9);
  LineTo(dc, x + 10, y + 3);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void PaintButton(HDC dc, HWND hwnd, const RECT& client, DWORD style) {
  const std::u16string text = TextOf(hwnd);
  // The type is a number in the low bits, not a set of flags, so it is masked out and compared for
  // equality.
  const DWORD type = style & BS_TYPEMASK;
  const bool checked = SendMessageW(hwnd, BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
  const bool check = type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
  const bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
  if (type == BS_GROUPBOX) {
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    // The frame's top edge runs through the middle of the caption: a 16-pixel text height puts it
    // at y = 8.
    Frame(dc, {client.left, client.top + extent.cy / 2, client.right, client.bottom}, kFrame);
    if (!text.empty()) {
      // Clears a gap in the frame line from 2 pixels before the caption, which starts at x = 10,
      // to 2 pixels after it. Without it the line would run through the letters.
      Fill(dc, {8, 0, 12 + extent.cx, extent.cy}, GetSysColor(COLOR_BTNFACE));
      Text(dc, text, {10, 0, client.right, extent.cy}, DT_LEFT | DT_SINGLELINE);
    }
    return;
  }
  const bool focused = GetFocus() == hwnd;
  // Check and radio buttons with BS_PUSHLIKE skip this branch and are drawn as push buttons, where
  // the checked state shows as a tinted face.
  if ((check || radio) && !(style & BS_PUSHLIKE)) {
    const int box = 13, top = (client.bottom - box) / 2;
    // The focus rectangle around the text, or the face where it was.
    SIZE extent{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
    const int textTop = (client.bottom - extent.cy) / 2;
    // The text starts at box + 4 = 17, so the ring runs from 15 to 19 plus the text width, 2
    // pixels clear on both sides, and is cut to the client area.
    const RECT ring{box + 2, std::max<int>(textTop - 1, 0), std::min<int>(box + 6 + extent.cx, client.right),
                    std::min<int>(textTop + extent.cy + 1, client.bottom)};
    // DrawFocusRect inverts pixels, so the ring is first reset to the face colour. This also
    // removes the old ring once the focus has gone.
    Frame(dc, ring, GetSysColor(COLOR_BTNFACE));
    if (focused && !text.empty()) DrawFocusRect(dc, &ring);
    if (radio) {
      HBRUSH white = CreateSolidBrush(RGB(255, 255, 255));
      HPEN pen = CreatePen(PS_SOLID, 1, kFrame);
      HGDIOBJ oldBrush = SelectObject(dc, white), oldPen = SelectObject(dc, pen);
      Ellipse(dc, 0, top, box, top + box);
      if (checked) {
        // The dot is inset by 3 pixels and has no outline. The handles these calls return are not
        // needed, since oldBrush and oldPen already hold the originals.
        SelectObject(dc, GetStockObject(BLACK_BRUSH));
        SelectObject(dc, GetStockObject(NULL_PEN));
        Ellipse(dc, 3, top + 3, box - 3, top + box - 3);
      }
      // Restoring the originals takes the white brush and the pen out of the device context, which
      // has to happen before they are deleted.
      SelectObject(dc, oldBrush);
      SelectObject(dc, oldPen);
      DeleteObject(white);
      DeleteObject(pen);
    } else {
      Fill(dc, {0, top, box, top + box}, RGB(255, 255, 255));
      Frame(dc, {0, top, box, top + box}, kFrame);
      if (checked) CheckMark(dc, 0, top);
    }
    Text(dc, text, {box + 4, client.top, client.right, client.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    return;
  }
  Fill(dc, client, checked ? RGB(204, 228, 247) : kButtonFace);
  Frame(dc, client, type == BS_DEFPUSHBUTTON ? RGB(0, 120, 215) : kFrame);
  Text(dc, text, client, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (focused) {
    const RECT ring{client.left + 3, client.top + 3, client.right - 3, client.bottom - 3};
    DrawFocusRect(dc, &ring);
  }
}

// Picture, rectangle and frame types finish inside the switch; the types that show text leave it
// through default.
void PaintStatic(HDC dc, HWND hwnd, const RECT& client, DWORD style) {
  const DWORD type = style & SS_TYPEMASK;
  switch (type) {
    case SS_BITMAP: {
      HBITMAP bitmap = reinterpret_cast<HBITMAP>(SendMessageW(hwnd, STM_GETIMAGE, IMAGE_BITMAP, 0));
      BITMAP info{};
      if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return;
      HDC memory = CreateCompatibleDC(dc);
      HGDIOBJ old = SelectObject(memory, bitmap);
      // A 40-pixel bitmap in a 100-pixel control starts at x = 30. A bitmap wider than the control
      // gets a negative x and loses about the same on both sides.
      const int x = style & SS_CENTERIMAGE ? (client.right - info.bmWidth) / 2 : 0;
      const int y = style & SS_CENTERIMAGE ? (client.bottom - info.bmHeight) / 2 : 0;
      BitBlt(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteDC(memory);
      return;
    }
    case SS_ICON: {
      HICON icon = reinterpret_cast<HICON>(SendMessageW(hwnd, STM_GETICON, 0, 0));
      if (icon) DrawIcon(dc, 0, 0, icon);
      return;
    }
    case SS_BLACKRECT: Fill(dc, client, RGB(0, 0, 0)); return;
    case SS_GRAYRECT: Fill(dc, client, RGB(128, 128, 128)); return;
    case SS_WHITERECT: Fill(dc, client, RGB(255, 255, 255)); return;
    case SS_BLACKFRAME: Frame(dc, client, RGB(0, 0, 0)); return;
    case SS_GRAYFRAME:
    case SS_ETCHEDFRAME: Frame(dc, client, kFrame); return;
    case SS_WHITEFRAME: Frame(dc, client, RGB(255, 255, 255)); return;
    case SS_OWNERDRAW: return;
    default: break;
  }
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  // Text wraps at words unless the type is one of the two that forbid it.
  if (type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) format |= DT_WORDBREAK;
  if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
  if (style & SS_ENDELLIPSIS) format |= DT_END_ELLIPSIS;
  if (style & SS_SUNKEN) Frame(dc, client, kFrame);
  Text(dc, TextOf(hwnd), client, format | DT_EXPANDTABS);
}

// Read-only fields take the button face colour, which sets them apart from the white editable
// ones.
void PaintField(HDC dc, const RECT& client, bool readOnly) {
  Fill(dc, client, readOnly ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255));
  Frame(dc, client, kFrame);
}

void PaintEdit(HDC dc, HWND hwnd, const RECT& client, DWORD style) {
  PaintField(dc, client, (style & ES_READONLY) != 0);
  std::u16string text = TextOf(hwnd);
  // Replaced before anything is drawn or measured, so the caret position below also comes from the
  // widths of the stars.
  if (style & ES_PASSWORD) text.assign(text.size(), u'*');
  UINT format = (style & ES_CENTER) ? DT_CENTER : (style & ES_RIGHT) ? DT_RIGHT : DT_LEFT;
  format |= DT_NOPREFIX;
  format |= (style & ES_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER);
  const RECT area{client.left + 3, client.top + 2, client.right - 3, client.bottom - 2};
  Text(dc, text, area, format);
  // The caret of a focused single-line field, before the character at the selection's end.
  if (GetFocus() != hwnd || (style & ES_MULTILINE)) return;
  DWORD end = 0;
  // The message writes the selection's end through lParam; the null wParam declines its start.
  SendMessageW(hwnd, EM_GETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SIZE before{}, all{};
  // The end can lie beyond the text held here, since TextOf cuts long text, so it is limited to
  // the string's length.
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(std::min<std::size_t>(end, text.size())), &before);
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &all);
  // Repeats the alignment DrawTextW used. In a 100-pixel field the area is 3 to 97; centred text
  // 20 wide starts at (3 + 97 - 20) / 2 = 40, and with 8 pixels before the caret it stands at 48.
  const int start = (style & ES_CENTER) ? (area.left + area.right - all.cx) / 2 : (style & ES_RIGHT) ? area.right - all.cx : area.left;
  // Text wider than the field would put the caret outside, so it stops at the area's last column.
  const int x = std::min<int>(start + before.cx, area.right - 1);
  // When the measured text has no height, the caret takes the height of the area.
  const int height = all.cy ? all.cy : area.bottom - area.top;
  const int top = (area.top + area.bottom - height) / 2;
  Fill(dc, {x, std::max<int>(top, area.top), x + 1, std::min<int>(top + height, area.bottom)}, RGB(0, 0, 0));
}

void PaintCombo(HDC dc, HWND hwnd, const RECT& client) {
  PaintField(dc, client, false);
  const LRESULT selected = SendMessageW(hwnd, CB_GETCURSEL, 0, 0);
  if (selected >= 0) {
    WCHAR text[512] = {};
    // CB_GETLBTEXT takes no buffer size, so the length is checked first: at most 510 characters
    // and the null go into the 512. A longer entry leaves the field without text.
    if (SendMessageW(hwnd, CB_GETLBTEXTLEN, selected, 0) < 511) {
      SendMessageW(hwnd, CB_GETLBTEXT, selected, reinterpret_cast<LPARAM>(text));
      // The 18 pixels on the right stay free for the arrow, which reaches from 13 to 5 pixels
      // before the edge.
      Text(dc, text, {client.left + 3, client.top, client.right - 18, client.bottom},
           DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
  }
  // The drop-down arrow.
  const int cx = client.right - 9, cy = (client.top + client.bottom) / 2;
  const POINT arrow[] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, arrow, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// The position's fraction of the range, 0 to 1.
double Fraction(LRESULT pos, LRESULT low, LRESULT high) {
  // An empty or reversed range gives 0 and avoids dividing by zero.
  if (high <= low) return 0;
  // Position 30 in the range 20 to 60 gives 10 / 40 = 0.25; positions outside the range are
  // clamped on the next line.
  const double f = static_cast<double>(pos - low) / static_cast<double>(high - low);
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

void PaintTrackbar(HDC dc, HWND hwnd, const RECT& client, DWORD style) {
  const double f = Fraction(SendMessageW(hwnd, TBM_GETPOS, 0, 0), SendMessageW(hwnd, TBM_GETRANGEMIN, 0, 0),
                            SendMessageW(hwnd, TBM_GETRANGEMAX, 0, 0));
  const bool vertical = (style & TBS_VERT) != 0;
  // The channel keeps 8 pixels free at both ends, so the thumb, 5 pixels to either side of its
  // centre, stays inside. A 116-pixel control has length 100, and a fraction of 0.25 puts the
  // centre at 8 + 25 = 33.
  const int length = (vertical ? client.bottom : client.right) - 16;
  const int at = 8 + static_cast<int>(f * length);
  if (vertical) {
    const int cx = client.right / 2;
    Fill(dc, {cx - 2, 8, cx + 2, client.bottom - 8}, RGB(231, 234, 234));
    Frame(dc, {cx - 2, 8, cx + 2, client.bottom - 8}, kFrame);
    Fill(dc, {cx - 10, at - 5, cx + 10, at + 5}, RGB(0, 120, 215));
  } else {
    const int cy = client.bottom / 2;
    Fill(dc, {8, cy - 2, client.right - 8, cy + 2}, RGB(231, 234, 234));
    Frame(dc, {8, cy - 2, client.right - 8, cy + 2}, kFrame);
    Fill(dc, {at - 5, cy - 10, at + 5, cy + 10}, RGB(0, 120, 215));
  }
}

void PaintProgress(HDC dc, HWND hwnd, const RECT& client) {
  PBRANGE range{};
  // The structure receives both limits; wParam just chooses which of them the message returns.
  SendMessageW(hwnd, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  const double f = Fraction(SendMessageW(hwnd, PBM_GETPOS, 0, 0), range.iLow, range.iHigh);
  Fill(dc, client, RGB(230, 230, 230));
  // The bar stays inside the one-pixel frame: a client 102 wide at one half fills from x = 1 to 1
  // + 50 = 51.
  Fill(dc, {1, 1, 1 + static_cast<int>(f * (client.right - 2)), client.bottom - 1}, RGB(6, 176, 37));
  Frame(dc, client, kFrame);
}

// The point and the base swap sides with the direction: the base is 8 pixels wide and the point
// lies 4 pixels above or below it.
void Arrow(HDC dc, int cx, int cy, bool up) {
  const POINT points[] = {{cx - 4, up ? cy + 2 : cy - 2}, {cx + 4, up ? cy + 2 : cy - 2}, {cx, up ? cy - 2 : cy + 2}};
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  Polygon(dc, points, 3);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

void PaintUpDown(HDC dc, const RECT& client) {
  // With an odd height the lower box gets the extra pixel: 21 gives boxes of 10 and 11, with
  // arrows centred at y = 5 and 10 + 5 = 15.
  const int middle = client.bottom / 2;
  for (const RECT& box : {RECT{0, 0, client.right, middle}, RECT{0, middle, client.right, client.bottom}}) {
    Fill(dc, box, kButtonFace);
    Frame(dc, box, kFrame);
  }
  Arrow(dc, client.right / 2, middle / 2, true);
  Arrow(dc, client.right / 2, middle + (client.bottom - middle) / 2, false);
}

void PaintStatusBar(HDC dc, HWND hwnd, const RECT& client) {
  Fill(dc, client, GetSysColor(COLOR_BTNFACE));
  // Left, right and bottom edges lie one pixel outside the client area, so just the top line
  // shows.
  Frame(dc, {client.left - 1, client.top, client.right + 1, client.bottom + 1}, kFrame);
  WCHAR text[512] = {};
  // SB_GETTEXTW takes no buffer size either, so a text that would not fit is left out. Part 0 is
  // the one drawn.
  if (SendMessageW(hwnd, SB_GETTEXTLENGTHW, 0, 0) < 511) {
    SendMessageW(hwnd, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text));
  }
  Text(dc, text, {client.left + 4, client.top, client.right, client.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

void PaintListView(HDC dc, HWND hwnd, const RECT& client) {
  constexpr int kRow = 18, kHeaderRow = 20;
  PaintField(dc, client, false);
  std::vector<int> widths;
  // Columns are asked for in order until a width is not positive, which is how the end is found;
  // 32 bounds the loop.
  for (int c = 0; c < 32; ++c) {
    const int w = static_cast<int>(SendMessageW(hwnd, LVM_GETCOLUMNWIDTH, c, 0));
    if (w <= 0) break;
    widths.push_back(w);
  }
  int x = 1;
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  std::vector<UINT> aligns;  // each column's, for its title and its cells
  for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
    const int w = widths[c];
    Fill(dc, {x, 1, x + w, kHeaderRow}, kButtonFace);
    Frame(dc, {x, 1, x + w, kHeaderRow}, kFrame);
    WCHAR title[256] = {};
    LVCOLUMNW column{LVCF_TEXT | LVCF_FMT, 0, 0, title, 256, 0};
    SendMessageW(hwnd, LVM_GETCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
    const UINT align = (column.fmt & LVCFMT_RIGHT) ? DT_RIGHT : DT_LEFT;
    aligns.push_back(align);
    Text(dc, title, {x + 4, 1, x + w - 4, kHeaderRow},
         align | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    x += w;
  }
  // Each cell's colours as the list's parent draws them (custom drawing), by item and sub-item.
  std::map<std::pair<int, int>, std::pair<COLORREF, COLORREF>> drawn;
  // Colours are collected before any row is drawn, because the row loop fills a cell's background
  // first and then writes its text over it.
  platform::ui::DrawListViewCells(hwnd, dc, [&](const platform::ui::ListViewCell& cell) {
    drawn[{cell.item, cell.subItem}] = {cell.text_color, cell.back_color};
  });
  const int count = static_cast<int>(SendMessageW(hwnd, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // Row i starts at 20 + 18 i. In a client 100 high, rows 0 to 4 start at 20 to 92, and row 5 at
    // 110 ends the loop.
    const int top = kHeaderRow + i * kRow;
    if (top >= client.bottom) break;
    const bool selected = SendMessageW(hwnd, LVM_GETITEMSTATE, i, LVIS_SELECTED) & LVIS_SELECTED;
    if (selected) Fill(dc, {1, top, client.right - 1, top + kRow}, GetSysColor(COLOR_HIGHLIGHT));
    x = 1;
    for (int c = 0; c < static_cast<int>(widths.size()); ++c) {
      // Set again for each cell, since a custom colour from the cell before would otherwise stay
      // in the device context.
      SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      const auto cell = drawn.find({i, c});
      // The selection wins: in a selected row the custom colours are passed over and the highlight
      // stays visible.
      if (cell != drawn.end() && !selected) {
        Fill(dc, {x, top, x + widths[c], top + kRow}, cell->second.second);
        SetTextColor(dc, cell->second.first);
      }
      WCHAR text[256] = {};
      LVITEMW item{};
      item.iSubItem = c;
      item.pszText = text;
      item.cchTextMax = 256;
      // The row index travels in wParam and the column in iSubItem.
      SendMessageW(hwnd, LVM_GETITEMTEXTW, i, reinterpret_cast<LPARAM>(&item));
      Text(dc, text, {x + 4, top, x + widths[c] - 4, top + kRow},
           aligns[c] | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
      x += widths[c];
    }
  }
}

void PaintTreeView(HDC dc, HWND hwnd, const RECT& client) {
  constexpr int kRow = 18, kIndent = 19;
  PaintField(dc, client, false);
  const auto selected = reinterpret_cast<HTREEITEM>(SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CARET, 0));
  int row = 0;
  // Siblings are handled by the loop and children by recursion. The row counter is shared by all
  // depths, so it gives the next free line wherever the walk stands. The std::function gives the
  // lambda a name by which it can call itself.
  std::function<void(HTREEITEM, int)> walk = [&](HTREEITEM item, int depth) {
    // Stops at the first row below the client area; as the counter is shared, the outer levels
    // stop as well.
    for (; item && row * kRow < client.bottom;
         item = reinterpret_cast<HTREEITEM>(SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      WCHAR text[256] = {};
      TVITEMW info{};
      info.mask = TVIF_TEXT | TVIF_HANDLE;
      info.hItem = item;
      info.pszText = text;
      info.cchTextMax = 256;
      SendMessageW(hwnd, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
      // A node at depth 1 in row 2 stands at left = 4 + 19 = 23 and top = 2 + 36 = 38.
      const int top = 2 + row * kRow, left = 4 + depth * kIndent;
      const auto child = reinterpret_cast<HTREEITEM>(SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
      const bool expanded =
          SendMessageW(hwnd, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED) & TVIS_EXPANDED;
      if (child) {
        // A box with "+" or "-".
        const RECT box{left, top + 4, left + 9, top + 13};
        Frame(dc, box, kFrame);
        // The minus lies on the middle line of the 9-pixel box, top + 8. A collapsed node also
        // gets the upright at left + 4, which makes it a plus.
        Fill(dc, {left + 2, top + 8, left + 7, top + 9}, RGB(0, 0, 0));
        if (!expanded) Fill(dc, {left + 4, top + 6, left + 5, top + 11}, RGB(0, 0, 0));
      }
      RECT label{left + 14, top, client.right - 2, top + kRow};
      if (item == selected) Fill(dc, label, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(item == selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
      Text(dc, text, {label.left + 2, label.top, label.right, label.bottom}, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
      ++row;
      // Comes after the row is counted, so children appear directly below their parent and before
      // its next sibling.
      if (child && expanded) walk(child, depth + 1);
    }
  };
  walk(reinterpret_cast<HTREEITEM>(SendMessageW(hwnd, TVM_GETNEXTITEM, TVGN_ROOT, 0)), 0);
}

// The parent chooses the text colour of an enabled static (WM_CTLCOLORSTATIC); the brush it
// answers is not used, since statics paint over their parent's background.
void TakeParentTextColour(HDC dc, HWND hwnd) {
  // A disabled static keeps the grey already set by PaintStandardControl.
  if (!IsWindowEnabled(hwnd)) return;
  if (HWND parent = GetParent(hwnd)) {
    // The parent acts by setting the colour on this device context, so the call must come after
    // the default colour is set and before the text is drawn.
    SendMessageW(parent, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd));
  }
}

void PaintStandardControl(HWND hwnd) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (!dc) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
  HGDIOBJ oldFont = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
  const COLORREF ink = GetSysColor(IsWindowEnabled(hwnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  SetTextColor(dc, ink);
  SetBkMode(dc, TRANSPARENT);
  // The first matching class draws. A window of another class gets no drawing here, but its paint
  // cycle is still completed below.
  if (IsClass(hwnd, WC_BUTTONW)) {
    PaintButton(dc, hwnd, client, style);
  } else if (IsClass(hwnd, WC_STATICW)) {
    TakeParentTextColour(dc, hwnd);
    PaintStatic(dc, hwnd, client, style);
  } else if (IsClass(hwnd, WC_EDITW)) {
    PaintEdit(dc, hwnd, client, style);
  } else if (IsClass(hwnd, WC_COMBOBOXW)) {
    PaintCombo(dc, hwnd, client);
  } else if (IsClass(hwnd, TRACKBAR_CLASSW)) {
    PaintTrackbar(dc, hwnd, client, style);
  } else if (IsClass(hwnd, PROGRESS_CLASSW)) {
    PaintProgress(dc, hwnd, client);
  } else if (IsClass(hwnd, UPDOWN_CLASSW)) {
    PaintUpDown(dc, client);
  } else if (IsClass(hwnd, STATUSCLASSNAMEW)) {
    PaintStatusBar(dc, hwnd, client);
  } else if (IsClass(hwnd, WC_LISTVIEWW)) {
    PaintListView(dc, hwnd, client);
  } else if (IsClass(hwnd, WC_TREEVIEWW)) {
    PaintTreeView(dc, hwnd, client);
  }
  // The control's font goes out of the device context before painting ends; it is not deleted,
  // since it was not created here.
  SelectObject(dc, oldFont);
  EndPaint(hwnd, &ps);
}

// Installed when the window layer loads.
[[maybe_unused]] const bool controlPainterInstalled = (platform::ui::SetControlPainter(&PaintStandardControl), true);

}  // namespace
