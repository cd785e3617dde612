// Purpose: dialogs made from the test program's templates get their controls at the sizes the
// dialog units give, take Tab, Enter and Escape as dialogs do, run modal loops that end with
// any result and nest, and refuse bad templates with a reason naming them.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/testing/driver.h"

namespace t = platform::ui::testing;

namespace {

// Button clicks that reach HostProc, in order, as "id/code". BN_CLICKED is 0, so OK is recorded as
// "1/0" and Cancel as "2/0".
std::vector<std::string> g_commands;

// Handles no commands and records none, so clicks on the page's own controls leave g_commands
// unchanged.
INT_PTR PageProc(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG ? TRUE : FALSE; }

INT_PTR HostProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      // The creation parameter decides whether page 101 is built inside the host. This happens
      // during WM_INITDIALOG, so the page's controls exist before the creating call returns.
      if (lParam) CreateDialogParamA(nullptr, MAKEINTRESOURCEA(101), dialog, &PageProc, 0);
      return TRUE;
    case WM_COMMAND:
      if (HIWORD(wParam) != BN_CLICKED) return FALSE;  // focus notes of the edit
      g_commands.push_back(std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
      // The button's id becomes the result of a modal call. Modeless hosts run this line too, and
      // the Tab test needs such a host to take Escape after Enter has already come through here.
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The DPI is shared by the whole process and one test changes it. Resetting it here keeps the
    // pixel rectangles expected elsewhere independent of test order.
    platform::ui::SetDpi(96);
    g_commands.clear();
  }
  t::UiDriver driver_;
};

HWND Host(bool withPage) {
  HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &HostProc, withPage ? 1 : 0);
  // EXPECT is used because ASSERT can't be used in a function that returns a value; after a
  // failure the caller gets a null handle.
  EXPECT_NE(dialog, nullptr) << platform::ui::GetLastDialogError();
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

}  // namespace

TEST_F(DialogTest, DialogUnitsGiveFixedPixelsPerDpi) {
  struct Case {
    UINT dpi;
    LONG width, height;
  };
  // 665 x 395 units: 665 * 6 / 4 = 997.5 and 395 * 13 / 8 = 641.9; 665 * 7 / 4 = 1163.75 and
  // 395 * 16 / 8 = 790.
  const Case cases[] = {{96, 998, 642}, {120, 1164, 790}};
  for (const Case& c : cases) {
    // The DPI is set before each dialog is created, since the template's units are turned into
    // pixels at creation. The client area is compared because the units measure it without the
    // frame, and halves round up: 997.5 gives 998.
    ASSERT_TRUE(platform::ui::SetDpi(c.dpi));
    HWND dialog = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(102), nullptr, &PageProc, 0);
    ASSERT_NE(dialog, nullptr) << platform::ui::GetLastDialogError();
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(client.right, c.width) << c.dpi;
    EXPECT_EQ(client.bottom, c.height) << c.dpi;
    DestroyWindow(dialog);
  }
  EXPECT_FALSE(platform::ui::SetDpi(144));
}

TEST_F(DialogTest, TheTreeShowsEveryControlAsTheTemplateMadeIt) {
  HWND dialog = Host(false);
  // Children are indented under their parent, and rectangles read left, top, right, bottom. The
  // edit from 75 to 225 is 150 pixels wide, which is 100 horizontal units at 96 DPI (100 * 6 / 4).
  EXPECT_EQ(t::DumpTree(dialog),
            "#32770 0 \"Host\" enabled visible (0,0,306,223)\n"
            "  Static -1 \"Name:\" enabled visible (11,11,71,24)\n"
            "  Edit 1001 \"\" enabled visible (75,8,225,28)\n"
            "  Button 1002 \"Remember\" enabled visible (75,33,225,49)\n"
            "  Button 1 \"OK\" enabled visible (135,163,210,186)\n"
            "  Button 2 \"Cancel\" enabled visible (215,163,290,186)\n");
}

TEST_F(DialogTest, TabWalksIntoControlParentsAndEnterAndEscapeCommand) {
  HWND dialog = Host(true);
  HWND name = t::Find(dialog, 1001);
  EXPECT_EQ(GetFocus(), name);  // the first tab stop
  // After Cancel (2) the walk enters the page and then wraps round to 1001. Radio button 2003 is
  // left out because it shares a group with 2002, and Tab stops once in a group.
  const int order[] = {1002, 1, 2, 2001, 2002, 2004, 1001};
  for (int id : order) {
    t::Key(VK_TAB);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), id);
  }
  t::Key(VK_TAB, true);
  EXPECT_EQ(GetDlgCtrlID(GetFocus()), 2004);
  // Focus is on the page's combo box, not on a button, so Enter has to reach the host's default
  // button from inside the child dialog.
  t::Key(VK_RETURN);
  t::Key(VK_ESCAPE);
  EXPECT_EQ(g_commands, (std::vector<std::string>{"1/0", "2/0"}));
}

TEST_F(DialogTest, ClicksCheckBoxesAndRadioGroups) {
  HWND dialog = Host(true);
  HWND remember = t::Find(dialog, 1002);
  t::Click(remember);
  EXPECT_EQ(SendMessageW(remember, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  t::Click(remember);
  EXPECT_EQ(SendMessageW(remember, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  HWND metres = t::Find(dialog, 2002), inches = t::Find(dialog, 2003);
  t::Click(metres);
  t::Click(inches);
  EXPECT_EQ(SendMessageW(metres, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  EXPECT_EQ(SendMessageW(inches, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_CHECKED));
  EnableWindow(remember, FALSE);
  // The two earlier clicks toggled the box on and off, giving the two entries checked below; this
  // one must add no third.
  t::Click(remember);  // a disabled control takes no click
  EXPECT_EQ(SendMessageW(remember, BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
  // The page's radio buttons tell the page, not the host.
  EXPECT_EQ(g_commands, (std::vector<std::string>{"1002/0", "1002/0"}));
}

TEST_F(DialogTest, AModalLoopEndsWithAnyResultAndNests) {
  // Scripted handlers are taken in the order given, one for each modal loop that starts: this one
  // serves the outer dialog, the next the inner. They must be queued before DialogBoxParamA, which
  // does not return until its dialog ends.
  driver_.OnModal([](HWND outer) {
    EXPECT_EQ(t::TextOf(outer), "Host");
    EXPECT_EQ(platform::ui::ModalDepth(), 1);
    // A second modal dialog from inside the first, then a message box from inside that.
    const INT_PTR inner = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), outer, &HostProc, 0);
    EXPECT_EQ(inner, 12325);
    // The owner is disabled while the inner dialog runs and must be enabled again by the time the
    // inner call returns.
    EXPECT_TRUE(IsWindowEnabled(outer));
    EndDialog(outer, 77);
  });
  driver_.OnModal([](HWND inner) {
    EXPECT_EQ(platform::ui::ModalDepth(), 2);
    EXPECT_EQ(MessageBoxA(inner, "Replace the file?", "Confirm File Replace", MB_YESNO | MB_ICONQUESTION), IDYES);
    EndDialog(inner, 12325);
  });
  // Part of the wording is enough to match the box, and IDYES is the answer that MessageBoxA
  // returns to the inner handler.
  driver_.ExpectMessageBox("Replace", IDYES);
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &HostProc, 0), 77);
  EXPECT_EQ(platform::ui::ModalDepth(), 0);
  ASSERT_EQ(driver_.MessageBoxes().size(), 1u);
  EXPECT_EQ(driver_.MessageBoxes()[0].caption, "Confirm File Replace");
  EXPECT_EQ(driver_.MessageBoxes()[0].type, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(DialogTest, EnterInAModalDialogEndsItWithIdok) {
  driver_.OnModal([](HWND dialog) {
    t::Type(t::Find(dialog, 1001), "abc");
    // Enter in the edit becomes a click of the default button, HostProc passes IDOK to EndDialog,
    // and that value comes back from DialogBoxParamA.
    t::Key(VK_RETURN);
  });
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &HostProc, 0), IDOK);
}

TEST_F(DialogTest, AQuitEndsTheModalLoopAndStaysForTheOuterLoop) {
  driver_.OnModal([](HWND) { PostQuitMessage(5); });
  EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &HostProc, 0), IDCANCEL);
  MSG msg;
  // The modal loop must put WM_QUIT back with its exit code 5 for the loop outside. Removing it
  // here also keeps it from ending a loop in a later test.
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 5u);
}

TEST_F(DialogTest, BadTemplatesFailWithAReasonNamingThem) {
  struct Case {
    UINT id;
    const char* error;
  };
  const Case cases[] = {
      {103, "dialog 103: control 1001: class \"NoSuchClass\" is not registered"},
      {104, "dialog 104: control 208: ActiveX control {8856F961-340A-11D0-A96B-00C04FD705A2}: no ActiveX container"},
      {999, "dialog 999: no such template"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CreateDialogParamA(nullptr, MAKEINTRESOURCEA(c.id), nullptr, &PageProc, 0), nullptr);
    // The reason is read before the DialogBoxParamA call, which fails on the same template and may
    // set it anew. The two calls report failure differently: a null handle here, -1 there.
    EXPECT_EQ(platform::ui::GetLastDialogError(), c.error);
    EXPECT_EQ(DialogBoxParamA(nullptr, MAKEINTRESOURCEA(c.id), nullptr, &PageProc, 0), -1);
  }
}

TEST_F(DialogTest, AnUnexpectedMessageBoxFailsTheTestWithItsText) {
  // The macro catches the failure that the driver raises and passes only if its message contains
  // the given text.
  EXPECT_NONFATAL_FAILURE(MessageBoxA(nullptr, "The probe is not calibrated.", "Probe settings", MB_OK),
                          "The probe is not calibrated.");
}

TEST_F(DialogTest, AnUnscriptedModalDialogFailsTheTestWithItsCaption) {
  // Starts at a value other than IDCANCEL (2), so the last check shows that the call really
  // returned and was cancelled.
  INT_PTR result = 0;
  EXPECT_NONFATAL_FAILURE(result = DialogBoxParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &HostProc, 0),
                          "\"Host\"");
  EXPECT_EQ(result, IDCANCEL);
}

namespace {

std::u16string g_face;
DWORD g_points = 0;

HFONT MakeFont(const std::u16string& face, DWORD points) {
  g_face = face;
  g_points = points;
  // A made-up handle that no drawing code may use; the test only compares it for identity.
  return reinterpret_cast<HFONT>(static_cast<ULONG_PTR>(0x5000));
}

}  // namespace

TEST_F(DialogTest, TheTemplatesFontGoesToTheDialogAndItsControls) {
  platform::ui::SetDialogFontFactory(&MakeFont);
  HWND dialog = Host(false);
  // The factory is global, so it is removed as soon as the dialog exists and other tests don't
  // create fonts through it.
  platform::ui::SetDialogFontFactory(nullptr);
  EXPECT_EQ(g_face, u"MS Shell Dlg");
  EXPECT_EQ(g_points, 8u);
  // MakeFont returns the same handle for any input, so calling it again gives the value to compare
  // with.
  const auto font = reinterpret_cast<LRESULT>(MakeFont(g_face, g_points));
  EXPECT_EQ(SendMessageW(dialog, WM_GETFONT, 0, 0), font);
  EXPECT_EQ(SendMessageW(t::Find(dialog, 1001), WM_GETFONT, 0, 0), font);
}
