// Purpose: a person's mouse and keyboard on the X display, given through the X server at
// screen coordinates (not by handle), reach the controls of a dialog: a button and a check box
// inside a group box, under a label; the caret placed at the click; a radio button; a trackbar
// dragged; typed text with Shift and Caps Lock; Shift+Tab, Enter, Escape, the arrows and
// Delete. The focus is drawn on screen, message boxes are windows answered with the mouse and
// with the keys, and the owner of a message box shows whole on screen while the box is up and
// after it closed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/commctrl.h"
#include "platform/ui/dialog.h"
#include "platform/ui/display.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/xserver.h"

// Last: the key symbols (plain macros) must not reach the headers above.
#include <X11/keysym.h>

namespace t = platform::ui::testing;

namespace {

constexpr int kEdit = 1001, kBrowse = 1002, kAutomatic = 1003, kMetres = 1004, kInches = 1005, kTrackbar = 1006;
constexpr DWORD kWait = 10000;     // ms for the display's round trip
constexpr DWORD kFlush = 20000;    // ms

std::vector<int> g_commands;

INT_PTR InputProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    g_commands.push_back(LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

class XInput : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    x = t::XServer::Shared(&reason);
    if (!x) GTEST_SKIP() << "no X server for real input: " << reason;
    platform::ui::SetDpi(96);
    g_commands.clear();
    dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(300), nullptr, &InputProc, 0);
    ASSERT_NE(dialog, nullptr) << platform::ui::GetLastDialogError();
    ShowWindow(dialog, SW_SHOW);
    t::Pump();
    ASSERT_TRUE(OnScreen());
  }
  void TearDown() override {
    if (dialog) DestroyWindow(dialog);
    if (x) {
      t::Pump();
      platform::ui::FlushDisplay(kFlush);
    }
  }

  // Every paint so far is on the X server (its map and expose included).
  bool OnScreen() {
    t::Pump();
    return platform::ui::FlushDisplay(kFlush) && platform::ui::FlushDisplay(kFlush);
  }

  HWND Item(int id) { return GetDlgItem(dialog, id); }

  // Serves the dialog's messages until `done` holds, as the input reaches it.
  static bool Until(const std::function<bool()>& done) { return t::PumpUntil(done, kWait); }

  std::string Text(int id) { return t::TextOf(Item(id)); }

  DWORD Caret(int id) {
    DWORD start = 0, end = 0;
    SendMessageW(Item(id), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return end;
  }

  // Clicks into the path field after its text, so that the keys go there.
  void ClickIntoField() {
    RECT r{};
    GetClientRect(Item(kEdit), &r);
    x->Click(t::ScreenPoint(Item(kEdit), {r.right - 4, r.bottom / 2}));
    ASSERT_TRUE(Until([&] { return GetFocus() == Item(kEdit); }));
  }

  // The pixel on screen once the window's paints reached it, waited for until `expected`.
  bool ScreenShows(POINT screen, std::uint32_t expected, std::uint32_t* seen) {
    const bool shown = Until([&] {
      platform::ui::FlushDisplay(kFlush);
      return (*seen = x->Pixel(screen)) == expected;
    });
    return shown;
  }

  t::XServer* x = nullptr;
  HWND dialog = nullptr;
};

TEST_F(XInput, ClicksReachTheControlsUnderTheGroupBoxAndTheLabel) {
  x->Click(t::CentreOf(Item(kBrowse)));
  EXPECT_TRUE(Until([] { return g_commands == std::vector<int>{kBrowse}; })) << "Browse... inside the group box";
  x->Click(t::ScreenPoint(Item(kAutomatic), {6, 6}));
  EXPECT_TRUE(Until([&] { return IsDlgButtonChecked(dialog, kAutomatic) == BST_CHECKED; }));
  x->Click(t::CentreOf(Item(kInches)));
  EXPECT_TRUE(Until([&] { return IsDlgButtonChecked(dialog, kInches) == BST_CHECKED; }));
  EXPECT_EQ(IsDlgButtonChecked(dialog, kMetres), static_cast<UINT>(BST_UNCHECKED));
  // A double click on the check box toggles it twice, as two clicks do.
  x->DoubleClick(t::ScreenPoint(Item(kAutomatic), {6, 6}));
  EXPECT_TRUE(Until([&] { return g_commands.size() == 5; }));
  EXPECT_EQ(IsDlgButtonChecked(dialog, kAutomatic), static_cast<UINT>(BST_CHECKED));
}

TEST_F(XInput, TheCaretGoesWhereTheFieldIsClickedAndADragMovesTheTrackbar) {
  SetWindowTextW(Item(kEdit), u"abcdef");
  // Between "c" and "d" in the field's font, its text 3 pixels in.
  HDC dc = GetDC(Item(kEdit));
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(Item(kEdit), WM_GETFONT, 0, 0)));
  SIZE three{};
  GetTextExtentPoint32W(dc, u"abc", 3, &three);
  SelectObject(dc, old);
  ReleaseDC(Item(kEdit), dc);
  RECT r{};
  GetClientRect(Item(kEdit), &r);
  x->Click(t::ScreenPoint(Item(kEdit), {3 + three.cx, r.bottom / 2}));
  EXPECT_TRUE(Until([&] { return GetFocus() == Item(kEdit) && Caret(kEdit) == 3; })) << Caret(kEdit);

  // One unit a pixel of the thumb's travel (8 pixels in from each end).
  const HWND bar = Item(kTrackbar);
  GetClientRect(bar, &r);
  SendMessageW(bar, TBM_SETRANGE, TRUE, MAKELPARAM(0, static_cast<WORD>(r.right - 16)));
  x->Drag(t::ScreenPoint(bar, {8, r.bottom / 2}), t::ScreenPoint(bar, {8 + 50, r.bottom / 2}));
  EXPECT_TRUE(Until([&] { return SendMessageW(bar, TBM_GETPOS, 0, 0) == 50; })) << SendMessageW(bar, TBM_GETPOS, 0, 0);
}

TEST_F(XInput, KeysTypeWithShiftAndCapsLockAndEditTheField) {
  ClickIntoField();
  x->Type("Tip 3 mm ABC_x(1)");
  EXPECT_TRUE(Until([&] { return Text(kEdit) == "Tip 3 mm ABC_x(1)"; })) << Text(kEdit);
  x->Key(XK_Caps_Lock);
  x->Type("ab1");
  x->Key(XK_Caps_Lock);
  x->Type("c");
  EXPECT_TRUE(Until([&] { return Text(kEdit) == "Tip 3 mm ABC_x(1)AB1c"; })) << Text(kEdit);
  // Home, then the caret two on, and Delete takes the third character.
  x->Key(XK_Home);
  x->Key(XK_Right);
  x->Key(XK_Right);
  x->Key(XK_Delete);
  EXPECT_TRUE(Until([&] { return Text(kEdit) == "Ti 3 mm ABC_x(1)AB1c"; })) << Text(kEdit);
}

TEST_F(XInput, TabAndShiftTabMoveTheFocusEnterAndEscapeEndTheDialog) {
  ClickIntoField();
  x->Key(XK_Tab);
  EXPECT_TRUE(Until([&] { return GetFocus() == Item(kBrowse); }));
  x->Key(XK_Tab);
  EXPECT_TRUE(Until([&] { return GetFocus() == Item(kAutomatic); }));
  x->Key(XK_Tab, true);
  EXPECT_TRUE(Until([&] { return GetFocus() == Item(kBrowse); })) << "Shift+Tab goes back";
  x->Key(XK_Tab, true);
  EXPECT_TRUE(Until([&] { return GetFocus() == Item(kEdit); }));
  x->Key(XK_Return);
  EXPECT_TRUE(Until([] { return g_commands == std::vector<int>{IDOK}; })) << "the default button";
  x->Key(XK_Escape);
  EXPECT_TRUE(Until([] { return g_commands == std::vector<int>{IDOK, IDCANCEL}; }));
}

TEST_F(XInput, TheFocusIsDrawnOnScreen) {
  // The focus rectangle of a push button: every other pixel of a frame 3 pixels in, inverted
  // from the button's face (225, 225, 225).
  const POINT ring = t::ScreenPoint(Item(kBrowse), {3, 3});
  std::uint32_t seen = 0;
  EXPECT_TRUE(ScreenShows(ring, 0xE1E1E1, &seen)) << std::hex << seen;
  ClickIntoField();
  x->Key(XK_Tab);
  EXPECT_TRUE(ScreenShows(ring, 0x1E1E1E, &seen)) << std::hex << seen;
  x->Key(XK_Tab);
  EXPECT_TRUE(ScreenShows(ring, 0xE1E1E1, &seen)) << std::hex << seen << ": the focus moved on";
}

// What a message box shown on this thread gave, answered by the person on another thread,
// and the owner's pixel as that person saw it while the box was up.
struct BoxAnswer {
  int result = 0;
  std::uint32_t ownerPixel = 0;
  bool shown = false;
};

TEST_F(XInput, AMessageBoxIsAWindowAnsweredWithTheMouseOrTheKeysAndItsOwnerShowsWhole) {
  // The check box's white square: the owner's child, well away from the box in the middle of
  // the screen.
  const POINT square = t::ScreenPoint(Item(kAutomatic), {6, 6});
  std::uint32_t seen = 0;
  ASSERT_TRUE(ScreenShows(square, 0xFFFFFF, &seen)) << std::hex << seen;
  struct Case {
    const char16_t* caption;
    UINT type;
    std::function<void(HWND box)> answer;
    int expected;
  };
  const auto name = [](const char16_t* caption) { return std::string(caption, caption + std::char_traits<char16_t>::length(caption)); };
  const Case cases[] = {
      {u"Mouse", MB_YESNO | MB_ICONQUESTION, [&](HWND box) { x->Click(t::CentreOf(GetDlgItem(box, IDNO))); }, IDNO},
      {u"Enter", MB_OKCANCEL | MB_DEFBUTTON2, [&](HWND box) {
         x->MoveTo(t::CentreOf(box));
         x->Key(XK_Return);
       }, IDCANCEL},
      {u"Tab", MB_YESNOCANCEL, [&](HWND box) {
         x->MoveTo(t::CentreOf(box));
         x->Key(XK_Tab);
         x->Key(XK_space);
       }, IDNO},
      {u"Escape", MB_OK, [&](HWND box) {
         x->MoveTo(t::CentreOf(box));
         x->Key(XK_Escape);
       }, IDOK},
  };
  for (const Case& c : cases) {
    BoxAnswer got;
    std::thread person([&] {
      // The box on screen, its owner drawn whole beside it, then the answer.
      HWND box = nullptr;
      for (int k = 0; k < 1000 && !box; ++k) {
        box = FindWindowW(nullptr, c.caption);
        if (!box || !IsWindowVisible(box)) {
          box = nullptr;
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (!box) return;
      got.shown = platform::ui::FlushDisplay(kFlush) && platform::ui::FlushDisplay(kFlush);
      got.ownerPixel = x->Pixel(square);
      for (int k = 0; k < 500 && got.ownerPixel != 0xFFFFFF; ++k) {
        platform::ui::FlushDisplay(kFlush);
        got.ownerPixel = x->Pixel(square);
      }
      c.answer(box);
    });
    got.result = MessageBoxW(dialog, u"Do you want to proceed?", c.caption, c.type);
    person.join();
    EXPECT_TRUE(got.shown) << name(c.caption);
    EXPECT_EQ(got.result, c.expected) << name(c.caption);
    EXPECT_EQ(got.ownerPixel, 0xFFFFFFu) << name(c.caption) << ": the owner while the box is up";
    EXPECT_TRUE(ScreenShows(square, 0xFFFFFF, &seen)) << name(c.caption) << std::hex << ": after it, " << seen;
    EXPECT_TRUE(IsWindowEnabled(dialog));
  }
}

}  // namespace
