// Purpose: the outlook bar keeps folders and items with their data, lays them out as its rules
// give (24-pixel headers, 48-pixel icons from the large image list in cells of 78 pixels below
// an 8-pixel gap), and tells its parent which folder or item a click chose.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/messages.h"
#include "platform/ui/outbar.h"
#include "platform/ui/render.h"

namespace {

// Drives a real bar window inside a small host window and checks its answers, its notifications
// and its pixels. The fixture builds the same bar for each test: 120 x 400 pixels, three folders,
// and two items in folder 1 with a red and a blue icon. The host's window procedure records
// notifications in a global vector that the tests read after simulated clicks. The expected
// coordinates follow from these sizes, so a change to the fixture or to the bar's layout constants
// moves them.
struct Notice {
  WPARAM code;
  int index;
  std::u16string text;
};
std::vector<Notice> notices;

LRESULT CALLBACK HostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == OBWM_NOTIFY) {
    const auto* info = reinterpret_cast<const OUTBARINFO*>(lParam);
    // The text is copied into the notice, because the structure and its pointer are valid just
    // during the message.
    notices.push_back({wParam, info->index, info->text});
    return TRUE;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

HICON SolidIcon(COLORREF color) {
  HBITMAP bitmap = CreateBitmap(16, 16, 1, 32, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 16, 16};
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  // The bitmap has to leave the device context before the context is deleted and the icon is made
  // from the bitmap.
  SelectObject(dc, old);
  DeleteDC(dc);
  // The null mask means that no pixel is hidden, so the whole square has the one colour.
  ICONINFO info{TRUE, 0, 0, nullptr, bitmap};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(bitmap);
  return icon;
}

class OutlookBar : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSEXW host{sizeof(WNDCLASSEXW), 0, HostProc, 0, 0, nullptr, nullptr, nullptr, nullptr,
                     nullptr, u"BarHost", nullptr};
    // Runs before each test, so the class may already exist from an earlier one; the result is not
    // examined.
    RegisterClassExW(&host);
    parent_ = CreateWindowExW(0, u"BarHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 400, nullptr,
                              nullptr, nullptr, nullptr);
    bar_ = CreateWindowExW(0, WC_OUTLOOKBARW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 120, 400, parent_,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(202)), nullptr, nullptr);
    ASSERT_TRUE(bar_);
    large_ = ImageList_Create(48, 48, ILC_COLOR24 | ILC_MASK, 2, 1);
    for (COLORREF c : {RGB(255, 0, 0), RGB(0, 0, 255)}) {
      icons_.push_back(SolidIcon(c));
      ImageList_AddIcon(large_, icons_.back());  // the list keeps the handle
    }
    SendMessageW(bar_, OBM_SETIMAGELIST, OBIL_LARGE, reinterpret_cast<LPARAM>(large_));
    for (auto [caption, data] : {std::pair{u"Localizer", 1}, {u"Scanner", 2}, {u"Qualification", 4}}) {
      SendMessageW(bar_, OBM_ADDFOLDER, data, reinterpret_cast<LPARAM>(caption));
    }
    // The image indexes follow the order of the AddIcon calls: 0 is red, 1 is blue. Both items go
    // into folder 1, which is not the one selected at the start.
    OUTBARITEM measurement{u"Measurement", 0, 11}, region{u"Region", 1, 12};
    EXPECT_EQ(SendMessageW(bar_, OBM_ADDITEM, 1, reinterpret_cast<LPARAM>(&measurement)), 0);
    EXPECT_EQ(SendMessageW(bar_, OBM_ADDITEM, 1, reinterpret_cast<LPARAM>(&region)), 1);
  }
  void TearDown() override {
    // Destroying the parent also destroys the bar, which must go first because it still holds the
    // image list's handle.
    DestroyWindow(parent_);
    ImageList_Destroy(large_);
    for (HICON icon : icons_) DestroyIcon(icon);
  }
  void Click(int x, int y) { SendMessageW(bar_, WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }

  HWND parent_ = nullptr, bar_ = nullptr;
  HIMAGELIST large_ = nullptr;
  // Kept so that TearDown can destroy them; the list draws from its own scaled pixels.
  std::vector<HICON> icons_;
};

}  // namespace

TEST_F(OutlookBar, KeepsFoldersAndItems) {
  EXPECT_EQ(ImageList_GetImageCount(large_), 2);
  EXPECT_EQ(SendMessageW(bar_, OBM_GETFOLDERCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageW(bar_, OBM_GETFOLDERDATA, 2, 0), 4);
  // Index 3 is one past the last of the three folders.
  EXPECT_EQ(SendMessageW(bar_, OBM_GETFOLDERDATA, 3, 0), -1);
  EXPECT_EQ(SendMessageW(bar_, OBM_GETITEMCOUNT, 1, 0), 2);
  EXPECT_EQ(SendMessageW(bar_, OBM_GETITEMDATA, 1, 1), 12);
  WCHAR text[8];
  OUTBARTEXT request{0, text, 8};
  EXPECT_EQ(SendMessageW(bar_, OBM_GETITEMTEXT, 1, reinterpret_cast<LPARAM>(&request)), 7);
  EXPECT_EQ(std::u16string(text), u"Measure");
  OUTBARITEM none{u"x", 0, 0};
  EXPECT_EQ(SendMessageW(bar_, OBM_ADDITEM, 7, reinterpret_cast<LPARAM>(&none)), -1);
  // Folder 0 was selected by being added first, without a message from the test.
  EXPECT_EQ(SendMessageW(bar_, OBM_GETSELFOLDER, 0, 0), 0);
}

TEST_F(OutlookBar, ClicksChooseFoldersAndItems) {
  // Folder 0 is shown: the Scanner header is second from the bottom, 400 - 2 * 24 = 352.
  Click(60, 360);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].code, OBN_FOLDERCHANGE);
  EXPECT_EQ(notices[0].index, 1);
  EXPECT_EQ(notices[0].text, u"Scanner");
  EXPECT_EQ(SendMessageW(bar_, OBM_GETSELFOLDER, 0, 0), 1);
  // Items below two headers: icon j at y = 48 + 8 + 78 j, x = (120 - 48) / 2 = 36.
  Click(60, 150);
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].code, OBN_ITEMCLICK);
  EXPECT_EQ(notices[1].index, 1);
  EXPECT_EQ(notices[1].text, u"Region");
  EXPECT_EQ(SendMessageW(bar_, OBM_GETSELITEM, 0, 0), 1);
  // Item 0's caption ends at 56 + 48 + 2 + 18 = 124 and item 1's icon starts at 134, so y = 128
  // hits neither.
  Click(60, 128);  // the gap between the cells
  EXPECT_EQ(notices.size(), 2u);
  Click(60, 30);   // the selected folder's own header
  EXPECT_EQ(notices.size(), 2u);
}

TEST_F(OutlookBar, DrawsItsLayout) {
  // The folder has to come first: an item index refers to the selected folder, and selecting a
  // folder clears the item.
  SendMessageW(bar_, OBM_SETSELFOLDER, 1, 0);
  SendMessageW(bar_, OBM_SETSELITEM, 1, 0);
  EXPECT_TRUE(notices.empty()) << "no notification when set by message";
  const platform::gdi::Surface s = platform::ui::RenderWindow(bar_);
  auto at = [&](int x, int y) { return platform::gdi::ColorOf(s.At(x, y)); };
  EXPECT_EQ(at(46, 66), RGB(255, 0, 0)) << "item 0's icon";
  EXPECT_EQ(at(60, 150), RGB(0, 0, 255)) << "item 1's icon";
  // Item 1's icon starts at (36, 48 + 8 + 78 = 134); its mark lies 2 pixels outside, so its corner
  // is (34, 132).
  EXPECT_EQ(at(34, 132), RGB(255, 255, 255)) << "the selected item's mark";
  EXPECT_EQ(at(10, 300), RGB(128, 128, 128)) << "the bar's face";
  // The last header covers y = 376 to 400, and x = 5 lies left of the centred caption.
  EXPECT_EQ(at(5, 380), GetSysColor(COLOR_BTNFACE)) << "the Qualification header";
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(parent_, "outlook_bar", &reason)) << reason;
}
