// Purpose: the common controls keep their state and tell their parent what the user did, in
// the codes and records the parent expects: trackbars, up-down controls with a buddy, progress
// bars, status bars, tooltips, report-mode list views with custom draw, tree views that fill
// themselves on expansion, and image lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/chars/utf.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/winuser.h"

namespace t = platform::ui::testing;

namespace {

// What the parent window was told, in order, as short texts that a test compares in one go. It is
// global because a window procedure carries no pointer to the fixture.
std::vector<std::string> g_heard;
// While true, the parent answers up-down steps and tree expansions with a nonzero result, which
// vetoes them.
bool g_refuse = false;

std::string TreeText(HWND tree, HTREEITEM item) {
  char16_t text[64] = {};
  TVITEMW tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = 64;
  // SendMessageW returns after the control has filled the buffer, so a local array is enough;
  // titles longer than 63 units would be cut.
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
  return platform::Utf16ToUtf8(text);
}

HTREEITEM AddTreeItem(HWND tree, HTREEITEM parent, const char16_t* text, int children) {
  TVINSERTSTRUCTW in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  // TVIF_CHILDREN makes the control take cChildren as given: with 1 an item shows an expand button
  // before it has any child, which is what lets the parent fill it later.
  in.item.mask = TVIF_TEXT | TVIF_CHILDREN;
  in.item.pszText = const_cast<LPWSTR>(text);
  in.item.cChildren = children;
  return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&in)));
}

LRESULT CustomDraw(NMLVCUSTOMDRAW* cd) {
  switch (cd->nmcd.dwDrawStage) {
    // Each answer asks for the next finer stage: the whole list, then each row, then each cell.
    // Without these two answers the cell stage below would not be reached.
    case CDDS_PREPAINT: return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: return CDRF_NOTIFYSUBITEMDRAW;
    case CDDS_SUBITEM | CDDS_ITEMPREPAINT:
      if (cd->nmcd.dwItemSpec == 1) {  // the active row
        cd->clrText = RGB(64, 64, 255);
        cd->clrTextBk = RGB(224, 224, 255);
      }
      // Tells the control that the colours in the record may have changed and have to be read
      // back.
      return CDRF_NEWFONT;
    default: return CDRF_DODEFAULT;
  }
}

LRESULT ParentProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_HSCROLL:
    case WM_VSCROLL:
      // Writes axis, code and position: "v5@73" is a WM_VSCROLL with code 5 (TB_THUMBTRACK) at
      // position 73. The controls here pass the position in the high word.
      g_heard.push_back(std::string(message == WM_VSCROLL ? "v" : "h") + std::to_string(LOWORD(wParam)) + "@" +
                        std::to_string(HIWORD(wParam)));
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      // Answered without logging, since painting happens at moments that the tests do not control.
      if (hdr->code == NM_CUSTOMDRAW) return CustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(lParam));
      if (hdr->code == UDN_DELTAPOS) {
        g_heard.push_back("delta " + std::to_string(reinterpret_cast<NMUPDOWN*>(lParam)->iDelta));
        // A nonzero result makes the up-down control drop the step. The step is logged first, so a
        // refused one still shows in g_heard.
        return g_refuse;
      }
      if (hdr->code == LVN_ITEMCHANGED) {
        auto* nm = reinterpret_cast<NMLISTVIEW*>(lParam);
        g_heard.push_back("changed " + std::to_string(nm->iItem) + " " + std::to_string(nm->uNewState));
      }
      if (hdr->code == NM_DBLCLK) g_heard.push_back("dblclk " + std::to_string(reinterpret_cast<NMITEMACTIVATE*>(lParam)->iItem));
      if (hdr->code == TVN_ITEMEXPANDINGW) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
        g_heard.push_back("expanding " + TreeText(hdr->hwndFrom, nm->itemNew.hItem) + " " + std::to_string(nm->action));
        if (g_refuse) return TRUE;
        // Fills the item on its first expansion only; without the test for a child, expanding it
        // again would add the same two items once more.
        if (nm->action == TVE_EXPAND && !SendMessageW(hdr->hwndFrom, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(nm->itemNew.hItem))) {
          AddTreeItem(hdr->hwndFrom, nm->itemNew.hItem, u"Arvo", 0);
          AddTreeItem(hdr->hwndFrom, nm->itemNew.hItem, u"Probes", 1);
        }
      }
      if (hdr->code == TVN_ITEMEXPANDEDW) g_heard.push_back("expanded");
      if (hdr->code == TVN_SELCHANGEDW) {
        auto* nm = reinterpret_cast<NMTREEVIEWW*>(lParam);
        g_heard.push_back("selected " + TreeText(hdr->hwndFrom, nm->itemNew.hItem) + " " + std::to_string(nm->action));
      }
      return 0;
    }
    default: return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

class CommonControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Globals outlive a test, so each one starts from an empty log and a parent that agrees.
    g_heard.clear();
    g_refuse = false;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &ParentProc;
    wc.lpszClassName = u"ControlParent";
    // The result is not checked, because a later test in the same process finds the class already
    // registered. The assertion on the window below catches a class that is truly missing.
    RegisterClassExW(&wc);
    // A popup without border or caption has a client area as large as the window, so the 400 by
    // 300 here can be used directly in the expected positions.
    parent_ = CreateWindowExW(0, u"ControlParent", u"", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(parent_, nullptr);
  }
  HWND Make(const char16_t* cls, DWORD style, int id, int x, int y, int w, int h) {
    // For a child window the menu argument carries the control id, hence the cast.
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
  }
  // Lives as long as the fixture, so a dialog or message box that a test did not announce fails
  // it.
  t::UiDriver driver_;
  HWND parent_ = nullptr;
};

}  // namespace

TEST_F(CommonControlsTest, AVerticalTrackbarRunsFromItsMinimumAtTheTop) {
  HWND bar = Make(TRACKBAR_CLASSW, TBS_VERT | TBS_AUTOTICKS, 1010, 10, 10, 30, 216);
  SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(1, 100));
  SendMessageW(bar, TBM_SETTICFREQ, 10, 0);
  // The count follows from the range 1..100 and the frequency of 10 set just above.
  EXPECT_EQ(SendMessageW(bar, TBM_GETNUMTICS, 0, 0), 10);
  SendMessageW(bar, TBM_SETPOS, TRUE, 50);
  EXPECT_TRUE(g_heard.empty());  // the program's move is not told
  t::MoveTrackbar(bar, 73);
  // The three codes are TB_THUMBTRACK, TB_THUMBPOSITION and TB_ENDTRACK; the last one carries no
  // position.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"v5@73", "v4@73", "v8@0"}));
  // A click at the very top puts the thumb at the minimum.
  t::ClickAt(bar, POINT{15, 0});
  // The press at y = 0 lies above the thumb's travel, which starts 8 px from the end, and is
  // clamped to the minimum of 1, not to 0.
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 1);
  g_heard.clear();
  t::Key(VK_DOWN, false, bar);
  t::Key(VK_NEXT, false, bar);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 1 + 1 + 19);  // a line, then a page of a fifth of 99
  // Code 1 is TB_LINEDOWN and 3 is TB_PAGEDOWN. Each key press ends with its own TB_ENDTRACK (8),
  // and keys report no position.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"v1@0", "v8@0", "v3@0", "v8@0"}));
  t::Key(VK_END, false, bar);
  EXPECT_EQ(SendMessageW(bar, TBM_GETPOS, 0, 0), 100);
}

TEST_F(CommonControlsTest, AnUpDownStepsItsBuddyWithinItsRange) {
  HWND edit = Make(u"Edit", WS_BORDER, 211, 10, 10, 60, 20);
  HWND spin = Make(UPDOWN_CLASSW, UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_ALIGNRIGHT | UDS_NOTHOUSANDS, 212, 70, 10, 16, 20);
  // The buddy is named explicitly because the style list does not ask for an automatic one.
  SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit), 0);
  SendMessageW(spin, UDM_SETRANGE32, 0, 255);
  SendMessageW(spin, UDM_SETPOS32, 0, 254);
  EXPECT_EQ(t::TextOf(edit), "254");
  // The key goes to the edit, not to the up-down control: UDS_ARROWKEYS makes the control act on
  // the arrow keys of its buddy.
  t::Key(VK_UP, false, edit);
  EXPECT_EQ(t::TextOf(edit), "255");
  t::Key(VK_UP, false, edit);
  EXPECT_EQ(t::TextOf(edit), "255");  // no wrap
  t::ClickAt(spin, POINT{8, 15});     // the lower half
  EXPECT_EQ(t::TextOf(edit), "254");
  // The second group shows that a step against the upper bound is still announced, as "delta 1"
  // followed by the unchanged position 255. Codes 4 and 8 are SB_THUMBPOSITION and SB_ENDSCROLL.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"delta 1", "v4@255", "v8@255", "delta 1", "v4@255", "v8@255",
                                               "delta -1", "v4@254", "v8@254"}));
  // A typed number is the position; the parent may refuse a step.
  SetWindowTextA(edit, "17");
  // Starts as TRUE so that the check below proves the control cleared it.
  BOOL error = TRUE;
  EXPECT_EQ(SendMessageW(spin, UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(&error)), 17);
  EXPECT_FALSE(error);
  g_refuse = true;
  t::Key(VK_DOWN, false, edit);
  // The parent was asked and refused, so neither the position nor the buddy's text moved.
  EXPECT_EQ(t::TextOf(edit), "17");
}

TEST_F(CommonControlsTest, AProgressBarTakesSixteenBitBounds) {
  HWND bar = Make(PROGRESS_CLASSW, 0, 1049, 10, 10, 200, 20);
  // A total of 70000 reaches a 16-bit range as 70000 modulo 65536.
  SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(0, static_cast<WORD>(70000 & 0xFFFF)));
  PBRANGE range{};
  SendMessageW(bar, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&range));
  // 70000 - 65536 = 4464.
  EXPECT_EQ(range.iHigh, 4464);
  // PBM_SETPOS returns the previous position, here 0; the new one is clamped from 5000 to the
  // upper bound of 4464.
  EXPECT_EQ(SendMessageW(bar, PBM_SETPOS, 5000, 0), 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 4464);
  // The 32-bit message takes the bounds as two whole parameters, so 60000 arrives unchanged and
  // 50000 fits.
  SendMessageW(bar, PBM_SETRANGE32, 0, 60000);
  SendMessageW(bar, PBM_SETPOS, 50000, 0);
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 50000);
}

TEST_F(CommonControlsTest, AStatusBarLiesAlongTheBottomWithItsParts) {
  // Position and size are passed as zero because the bar lays itself out along the parent's bottom
  // edge, as the rectangle checks confirm.
  HWND bar = CreateWindowExW(0, STATUSCLASSNAMEW, u"", 0x50008200, 0, 0, 0, 0, parent_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(0xE801)), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  RECT r{};
  GetWindowRect(bar, &r);
  EXPECT_EQ(r.top, 300 - kStatusBarHeight);
  EXPECT_EQ(r.right - r.left, 400);
  // Right edges of the parts in client coordinates; -1 stretches the last part to the end of the
  // bar, so part 1 runs from 290 to 400.
  const int rights[] = {290, -1};
  EXPECT_TRUE(SendMessageW(bar, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(rights)));
  SendMessageA(bar, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("Ready"));
  char16_t text[16] = {};
  // Set through the ANSI message and read through the wide one, so the text is converted between
  // them. The low word of the result is the length, and equality with 5 also requires the drawing
  // type in the high word to be 0.
  EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(text)), 5);
  EXPECT_EQ(std::u16string(text), u"Ready");
  RECT part{};
  SendMessageW(bar, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&part));
  EXPECT_EQ(part.left, 290);
  EXPECT_EQ(part.right, 400);
}

TEST_F(CommonControlsTest, ATooltipShowsWhileTheMouseIsOverItsTool) {
  HWND tip = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, u"", WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, 0, 0, 0, 0,
                             parent_, nullptr, nullptr, nullptr);
  TTTOOLINFOA tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = parent_;
  tool.uId = 209;
  // In client coordinates of tool.hwnd: x from 10 to 110, y from 10 to 30. The relayed points
  // below are chosen inside and outside it.
  tool.rect = {10, 10, 110, 30};
  tool.lpszText = const_cast<LPSTR>("Probe not calibrated");
  EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool)));
  SendMessageW(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 65534);
  EXPECT_EQ(SendMessageW(tip, TTM_GETDELAYTIME, TTDT_AUTOPOP, 0), 65534);
  // The tool does not ask the tooltip to watch the window itself, so the test relays the mouse
  // moves by hand.
  MSG move{parent_, WM_MOUSEMOVE, 0, MAKELPARAM(50, 20), 0, {50, 20}};
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  EXPECT_TRUE(IsWindowVisible(tip));
  EXPECT_EQ(t::TextOf(tip), "Probe not calibrated");
  tool.lpszText = const_cast<LPSTR>("Calibrated");
  SendMessageA(tip, TTM_UPDATETIPTEXTA, 0, reinterpret_cast<LPARAM>(&tool));
  // The tip is still showing at this point, so the new text has to reach the visible window as
  // well.
  EXPECT_EQ(t::TextOf(tip), "Calibrated");
  // x = 200 is past the tool's right edge of 110, so the tip hides.
  move.lParam = MAKELPARAM(200, 20);
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  EXPECT_FALSE(IsWindowVisible(tip));
  // The next move returns to the point that showed the tip before; it stays hidden because the
  // control is now inactive.
  SendMessageW(tip, TTM_ACTIVATE, FALSE, 0);
  move.lParam = MAKELPARAM(50, 20);
  SendMessageW(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  EXPECT_FALSE(IsWindowVisible(tip));
}

TEST_F(CommonControlsTest, AReportListSelectsOneRowAndDrawsTheParentsColours) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 1001, 0, 0, 300, 200);
  // The first parameter is the mask of style bits to change, the second their new values.
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  const char16_t* headers[] = {u"Probe", u"Diameter"};
  for (int c = 0; c < 2; ++c) {
    // Integer widths: 300 * 600 / 1024 = 175 for the first column and 300 * 400 / 1024 = 117 for
    // the second.
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, c ? LVCFMT_RIGHT : LVCFMT_LEFT, 300 * (c ? 400 : 600) / 1024,
                  const_cast<LPWSTR>(headers[c]), 0, c};
    EXPECT_EQ(SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col)), c);
  }
  const char* names[] = {"6 mm ball", "3 mm ball", "15 mm ball"};
  for (int k = 0; k < 3; ++k) {
    // An insert fills column 0 of a new row; the other columns are set afterwards by
    // LVM_SETITEMTEXTA with their subitem index.
    LVITEMA item{LVIF_TEXT | LVIF_PARAM, k, 0, 0, 0, const_cast<LPSTR>(names[k]), 0, 0, 100 + k, 0};
    EXPECT_EQ(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), k);
    LVITEMA sub{LVIF_TEXT, k, 1, 0, 0, const_cast<LPSTR>("6.000"), 0, 0, 0, 0};
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&sub));
  }
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 3);
  RECT row{};
  SendMessageW(list, LVM_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&row));
  // Rows start below the header, so row 2 has the header and two rows above it.
  EXPECT_EQ(row.top, kListViewHeaderHeight + 2 * kListViewRowHeight);
  // Row 2 is clicked first and row 1 after it; with LVS_SINGLESEL the second click has to take the
  // selection away from the first.
  t::ClickAt(list, POINT{20, row.top + 3});
  t::ClickAt(list, POINT{20, kListViewHeaderHeight + kListViewRowHeight + 3});
  EXPECT_EQ(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 1);
  EXPECT_EQ(SendMessageW(list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  t::DoubleClickAt(list, POINT{20, row.top + 3});
  EXPECT_EQ(g_heard.back(), "dblclk 2");
  t::DoubleClickAt(list, POINT{20, 190});  // below the rows
  // A double click on the empty area is still reported, with -1 in place of a row.
  EXPECT_EQ(g_heard.back(), "dblclk -1");
  std::vector<platform::ui::ListViewCell> cells;
  platform::ui::DrawListViewCells(list, nullptr, [&](const platform::ui::ListViewCell& c) { cells.push_back(c); });
  // Cells come row by row, 3 rows of 2 columns: index 2 is row 1, column 0, and index 3 is row 1,
  // column 1.
  ASSERT_EQ(cells.size(), 6u);
  EXPECT_EQ(platform::Utf16ToUtf8(cells[2].text), "3 mm ball");
  // Row 1 gets its colours from CustomDraw; cells[0] in row 0 keeps the default black, which shows
  // that the colours do not leak to other rows.
  EXPECT_EQ(cells[2].text_color, RGB(64, 64, 255));
  EXPECT_EQ(cells[3].back_color, RGB(224, 224, 255));
  EXPECT_EQ(cells[3].rect.left, 300 * 600 / 1024);
  EXPECT_EQ(cells[0].text_color, RGB(0, 0, 0));
  char buffer[32] = {};
  LVITEMA get{LVIF_TEXT, 0, 1, 0, 0, buffer, 32, 0, 0, 0};
  // Returns the number of characters copied, 5 for "6.000".
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&get)), 5);
  EXPECT_STREQ(buffer, "6.000");
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 0);
}

// Dark pixels of the render in the rectangle (client coordinates of a child without a frame).
int InkIn(const platform::gdi::Surface& drawn, const RECT& r) {
  int ink = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const std::uint32_t p = drawn.At(x, y);
      // Counts a pixel when red, green and blue are all below 64. Right and bottom edges are
      // excluded, so neighbouring rectangles share no pixel.
      if (((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64) ++ink;
    }
  }
  return ink;
}

TEST_F(CommonControlsTest, AReportListDrawsItsColumnTitlesAndAlignsCellsAsTheColumnSays) {
  HWND list = Make(WC_LISTVIEWW, LVS_REPORT, 1001, 0, 0, 300, 100);
  const char16_t* headers[] = {u"Probe", u"Diameter"};
  for (int c = 0; c < 2; ++c) {
    LVCOLUMNW col{LVCF_TEXT | LVCF_WIDTH | LVCF_FMT, c ? LVCFMT_RIGHT : LVCFMT_LEFT, 150,
                  const_cast<LPWSTR>(headers[c]), 0, c};
    SendMessageW(list, LVM_INSERTCOLUMNW, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
  }
  // The first cell is left empty, so the ink found in the row comes from the second column.
  LVITEMA item{LVIF_TEXT, 0, 0, 0, 0, const_cast<LPSTR>(""), 0, 0, 0, 0};
  SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  LVITEMA sub{LVIF_TEXT, 0, 1, 0, 0, const_cast<LPSTR>("6.000"), 0, 0, 0, 0};
  SendMessageA(list, LVM_SETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&sub));
  WCHAR title[16] = {};
  LVCOLUMNW get{LVCF_TEXT | LVCF_FMT | LVCF_WIDTH, 0, 0, title, 16, 0};
  ASSERT_TRUE(SendMessageW(list, LVM_GETCOLUMNW, 1, reinterpret_cast<LPARAM>(&get)));
  EXPECT_EQ(std::u16string(title), u"Diameter");
  EXPECT_EQ(get.fmt, LVCFMT_RIGHT);
  EXPECT_EQ(get.cx, 150);
  // There are two columns, 0 and 1, so index 2 has to be refused.
  EXPECT_FALSE(SendMessageW(list, LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&get)));

  const platform::gdi::Surface drawn = platform::ui::RenderWindow(list);
  // The titles: "Probe" from the first column's left, "Diameter" up to the second's right.
  EXPECT_GT(InkIn(drawn, {3, 3, 40, 19}), 0) << "the first title";
  EXPECT_GT(InkIn(drawn, {260, 3, 298, 19}), 0) << "the second title, right-aligned";
  // The second column starts at x = 150. A left-aligned title would leave ink here, so none at all
  // proves the right alignment, where ink near the right edge alone would not.
  EXPECT_EQ(InkIn(drawn, {155, 3, 200, 19}), 0);
  // The right-aligned cell of the first row.
  EXPECT_GT(InkIn(drawn, {260, 21, 298, 37}), 0);
  // The same test for the cell: its text must keep away from the column's left side.
  EXPECT_EQ(InkIn(drawn, {155, 21, 200, 37}), 0);
}

TEST_F(CommonControlsTest, ATreeFillsAnItemWhenItIsExpanded) {
  HWND tree = Make(WC_TREEVIEWW, TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 1002, 0, 0, 200, 200);
  // Both drives claim a child but have none yet; the parent adds them during TVN_ITEMEXPANDINGW.
  HTREEITEM drive = AddTreeItem(tree, TVI_ROOT, u"C:", 1);
  HTREEITEM other = AddTreeItem(tree, TVI_ROOT, u"D:", 1);
  ASSERT_TRUE(drive && other);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)), drive);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(drive))), other);
  t::ClickAt(tree, POINT{40, 5});  // on the first row's text
  t::Key(VK_RIGHT, false, tree);
  // The expansion reads the children after the parent was told, so items added in that
  // notification count for this same key press.
  EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(drive), TVIS_EXPANDED));
  auto child = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(drive)));
  EXPECT_EQ(TreeText(tree, child), "Arvo");
  t::Key(VK_DOWN, false, tree);
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), child);
  // The number after a selection is its cause, 1 for the mouse and 2 for the keyboard; after
  // "expanding" it is the action, where 2 is TVE_EXPAND.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"selected C: 1", "expanding C: 2", "expanded", "selected Arvo 2"}));
  g_heard.clear();
  g_refuse = true;  // the parent may refuse
  EXPECT_FALSE(SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(other)));
  EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(other), TVIS_EXPANDED));
  // A refused expansion ends after the question: there is no "expanded", and no children were
  // added because the parent returned first.
  EXPECT_EQ(g_heard, (std::vector<std::string>{"expanding D: 2"}));
  g_refuse = false;
  // The second row's button (the first level's first indent) toggles it.
  t::ClickAt(tree, POINT{5, kTreeViewRowHeight * 3 + 3});  // rows: C:, Arvo, Probes, D:
  EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(other), TVIS_EXPANDED));
  // Two drives with two children each, now that D: has been filled too.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 6);
  EXPECT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(drive)));
  // Deleting C: takes its two children with it: 6 - 3 = 3.
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
  // The selection was on Arvo, a child of the deleted drive, so no item is selected now.
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0)), nullptr);
}

TEST_F(CommonControlsTest, AnImageListKeepsItsImagesInOrder) {
  // Room for two images, growing by one at a time; the third icon below forces it to grow.
  HIMAGELIST list = ImageList_Create(48, 48, ILC_COLOR24 | ILC_MASK, 2, 1);
  ASSERT_NE(list, nullptr);
  // Made-up handle values, distinct so that the test can tell the entries apart; the list is asked
  // to keep them, not to draw them.
  auto icon = [](int k) { return reinterpret_cast<HICON>(static_cast<ULONG_PTR>(0x100 + k)); };
  EXPECT_EQ(ImageList_AddIcon(list, icon(0)), 0);
  EXPECT_EQ(ImageList_AddIcon(list, icon(1)), 1);
  EXPECT_EQ(ImageList_AddIcon(list, icon(2)), 2);  // grows past its initial size
  EXPECT_EQ(ImageList_ReplaceIcon(list, 1, icon(9)), 1);
  // Removing image 0 moves the others down by one, so the icon that replaced number 1 is found at
  // index 0 below.
  EXPECT_TRUE(ImageList_Remove(list, 0));
  platform::ui::ImageListEntry entry;
  ASSERT_TRUE(platform::ui::GetImageListEntry(list, 0, entry));
  EXPECT_EQ(entry.icon, icon(9));
  EXPECT_EQ(ImageList_GetImageCount(list), 2);
  // Two images are left, so index 2 is the first one past the end.
  EXPECT_FALSE(platform::ui::GetImageListEntry(list, 2, entry));
  int cx = 0, cy = 0;
  ImageList_GetIconSize(list, &cx, &cy);
  EXPECT_EQ(cx, 48);
  EXPECT_TRUE(ImageList_RemoveAll(list));
  EXPECT_EQ(ImageList_GetImageCount(list), 0);
  ImageList_Destroy(list);
}
