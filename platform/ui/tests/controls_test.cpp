// Purpose: the standard controls keep their state and tell their parent what the user changed:
// edits (EN_CHANGE also on SetWindowText, never for the same text), read-only edits, sorted
// drop-list combo boxes (CBN_SELCHANGE only for the user's choice).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/dialog.h"
#include "platform/ui/testing/driver.h"

namespace t = platform::ui::testing;

namespace {

// Both dialogs record into this one list through RecordingProc, a plain function that gets no
// fixture pointer, so the list sits at file scope. Entries keep arrival order and read "id/code"
// in decimal: "2001/768" is EN_CHANGE (0x0300) from control 2001. Tests clear it just before the
// step they measure, so that notifications from setup don't count.
std::vector<std::string> g_notes;

INT_PTR RecordingProc(HWND, UINT message, WPARAM wParam, LPARAM) {
  if (message == WM_INITDIALOG) return TRUE;
  if (message != WM_COMMAND) return FALSE;
  g_notes.push_back(std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
  return TRUE;
}


class ControlsTest : public ::testing::Test {
 protected:
  // The page is created as a child of the host, so the host must exist first. A failed ASSERT here
  // also keeps the test body from running, so tests can use page_ without checking it.
  void SetUp() override {
    g_notes.clear();
    host_ = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(100), nullptr, &RecordingProc, 0);
    ASSERT_NE(host_, nullptr) << platform::ui::GetLastDialogError();
    page_ = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(101), host_, &RecordingProc, 0);
    ASSERT_NE(page_, nullptr) << platform::ui::GetLastDialogError();
  }
  t::UiDriver driver_;
  HWND host_ = nullptr;
  HWND page_ = nullptr;
};

std::string Text(HWND w) { return t::TextOf(w); }

}  // namespace

TEST_F(ControlsTest, AnEditTellsEveryChangeOnceAndNoneForTheSameText) {
  HWND edit = t::Find(page_, 2001);
  t::Type(edit, "12.5");
  EXPECT_EQ(Text(edit), "12.5");
  // Counting one entry leaves room for the other notifications that typing causes, while the later
  // comparison with a whole vector also fixes their order and number.
  EXPECT_EQ(std::count(g_notes.begin(), g_notes.end(), "2001/768"), 4);  // EN_CHANGE per character
  g_notes.clear();
  EXPECT_TRUE(SetWindowTextA(edit, "7"));
  EXPECT_EQ(g_notes, (std::vector<std::string>{"2001/1024", "2001/768"}));  // EN_UPDATE, EN_CHANGE
  g_notes.clear();
  // Empties the update region left by the change to "7". Without this, the final GetUpdateRect
  // could report that older repaint instead of showing that the same text caused none.
  ValidateRect(edit, nullptr);
  EXPECT_TRUE(SetWindowTextA(edit, "7"));
  EXPECT_TRUE(g_notes.empty());
  EXPECT_FALSE(GetUpdateRect(edit, nullptr, FALSE));  // nor repaints
}

TEST_F(ControlsTest, SelectionBackspaceAndKeys) {
  HWND edit = t::Find(page_, 2001);
  t::Type(edit, "abcdef");
  SendMessageW(edit, EM_SETSEL, 1, 3);
  DWORD start = 0, end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 3u);
  // The selection 1 to 3 covers "bc", so X replaces both letters and leaves the caret behind
  // itself. Backspace then removes the X, and Home with Delete removes the "a".
  t::Type(edit, "X");
  EXPECT_EQ(Text(edit), "aXdef");
  t::Key(VK_BACK, false, edit);
  // Backspace arrives as WM_KEYDOWN, which TranslateMessage turns into the character.
  EXPECT_EQ(Text(edit), "adef");
  t::Key(VK_HOME, false, edit);
  t::Key(VK_DELETE, false, edit);
  EXPECT_EQ(Text(edit), "def");
  // The range 0 to -1 selects the whole text. The replacement is three characters in five UTF-8
  // bytes and must come back byte for byte.
  SendMessageW(edit, EM_SETSEL, 0, -1);
  SendMessageA(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("\xC3\xA9t\xC3\xA9"));
  EXPECT_EQ(Text(edit), "\xC3\xA9t\xC3\xA9");
}

TEST_F(ControlsTest, AReadOnlyEditTakesNoTyping) {
  HWND edit = t::Find(page_, 2001);
  SetWindowTextA(edit, "fixed");
  SendMessageW(edit, EM_SETREADONLY, TRUE, 0);
  t::Type(edit, "x");
  t::Key(VK_DELETE, false, edit);
  EXPECT_EQ(Text(edit), "fixed");
  SendMessageW(edit, EM_SETREADONLY, FALSE, 0);
  t::Type(edit, "!");
  // The caret stood at the start after SetWindowTextA and the refused keys did not move it, so "!"
  // lands in front.
  EXPECT_EQ(Text(edit), "!fixed");
}

TEST_F(ControlsTest, ASortedDropListFindsWithoutCaseAndTellsOnlyTheUsersChoice) {
  HWND combo = t::Find(page_, 2004);
  for (const char* name : {"Sphere", "plane", "Cone", "cylinder"}) {
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  }
  std::vector<std::string> items;
  char buffer[32];
  for (LRESULT k = 0; k < SendMessageW(combo, CB_GETCOUNT, 0, 0); ++k) {
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(buffer));
    items.emplace_back(buffer);
  }
  // The order ignores case; comparing bytes would put "Sphere" before "cylinder".
  EXPECT_EQ(items, (std::vector<std::string>{"Cone", "cylinder", "plane", "Sphere"}));
  // A start of -1 searches from the first item. The exact search needs the whole string, so "plan"
  // fails, while CB_FINDSTRING accepts a prefix.
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("PLANE")), 2);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("plan")), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("C")), 0);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, 0, reinterpret_cast<LPARAM>("C")), 1);  // after item 0
  EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zeta")), 0);  // no sorting
  // "zeta" at index 0 moved the others down by one, so index 3 is now "plane", whose length is 5.
  SendMessageW(combo, CB_SETITEMDATA, 3, 42);
  EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, 3, 0), 42);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 3, 0), 5);
  g_notes.clear();
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 3, 0), 3);
  EXPECT_EQ(Text(combo), "plane");
  EXPECT_TRUE(g_notes.empty());  // the program's choice is not told
  t::Key(VK_DOWN, false, combo);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), 4);
  EXPECT_EQ(Text(combo), "Sphere");
  EXPECT_EQ(g_notes, (std::vector<std::string>{"2004/1"}));
  // An index out of range reports CB_ERR and also clears the selection that stood at 4.
  EXPECT_EQ(SendMessageW(combo, CB_SETCURSEL, 99, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_GETCURSEL, 0, 0), CB_ERR);
  EXPECT_EQ(SendMessageW(combo, CB_DELETESTRING, 0, 0), 4);
}
