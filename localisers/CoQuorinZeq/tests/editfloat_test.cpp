// The numeric edit's keys typed one character at a time, as a person types them: decimals,
// the point, the sign keys and the reformatting when the input leaves the edit.
#include <gtest/gtest.h>

#include "localisers/CoQuorinZeq/ceditfloat.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace ui = platform::ui::testing;

namespace {

// Sends simulated keystrokes to a real edit window and reads back the text it shows. The fixture
// makes a parent with one child edit and subclasses that edit with the control under test, so keys
// sent to the window handle reach the control first. Tests set the decimals and range on the
// control, then type, move the focus or force a paint, and compare the text.
class EditFloat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr,
                             nullptr);
    HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 10, 10, 200, 24,
                                parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(1025)), nullptr, nullptr);
    ASSERT_TRUE(control.SubclassWindow(edit));
  }
  void TearDown() override {
    // Detach while the edit's handle is still valid: destroying the parent also destroys its child
    // windows.
    control.UnsubclassWindow();
    DestroyWindow(parent);
  }
  // Empties the edit first, so the cases of one test do not append to each other; settings on the
  // control stay as they are.
  std::string Typed(const std::string& keys) {
    SetWindowTextW(control.m_hWnd, u"");
    ui::Type(control.m_hWnd, keys);
    return ui::TextOf(control.m_hWnd);
  }

  HWND parent = nullptr;
  CEditFloat control;
};

TEST_F(EditFloat, KeysAreFilteredByTheDecimals) {
  // With two decimals "1.2.3" loses its second point and the 3 becomes the second decimal. With
  // none, the point of "4.5" is dropped and both digits stay, giving 45.
  const struct {
    int decimals;
    const char* keys;
    const char* shown;
  } cases[] = {{2, "12.345", "12.34"}, {2, "1.2.3", "1.23"}, {0, "4.5", "45"}, {2, "abc", "0.00"},
               {2, "9x8", "98.00"},    {3, "0.1234", "0.123"}};
  // What the keys leave is shown reformatted at the next paint.
  for (const auto& c : cases) {
    control.decimals = c.decimals;
    EXPECT_EQ(Typed(c.keys), c.shown) << c.keys;
  }
  control.decimals = 2;
  Typed("12.34");
  control.SetSel(0, 0);
  ui::Type(control.m_hWnd, "5");  // before the point: always
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "512.34");
  // Selects the final 4 of "512.34". Both decimals are already in use, so the 9 fits only because
  // it replaces a digit.
  control.SetSel(5, 6);
  ui::Type(control.m_hWnd, "9");  // replaces the selected decimal
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "512.39");
}

TEST_F(EditFloat, TheSignKeysToggleTheMinus) {
  Typed("12.5");
  // The caret stands behind "12". Inserting the minus must move it from 2 to 3, and removing the
  // minus must bring it back to 2.
  control.SetSel(2, 2);
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "-12.50");
  int start = 0, end = 0;
  control.GetSel(start, end);
  EXPECT_EQ(start, 3) << "after the same digit";
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "-12.50") << "one minus only";
  ui::Type(control.m_hWnd, "+");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "12.50");
  control.GetSel(start, end);
  EXPECT_EQ(start, 2);
  // The minimum decides whether the minus is accepted at all. At 1.0 the text stays 12.50; at 0.0
  // it becomes -12.5, which the clamp turns into 0.00 and not back into 12.50.
  control.rangeCheck = true;
  control.minimum = 1.0;
  control.maximum = 150.0;
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "12.50") << "not below a positive minimum";
  control.minimum = 0.0;
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "0.00") << "taken, then clamped to the range at the paint";
}

TEST_F(EditFloat, LeavingReformatsAndClamps) {
  control.rangeCheck = true;
  control.minimum = 0.0;
  control.maximum = 150.0;
  Typed("200");
  ui::MoveFocus(nullptr);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "150.00");
  control.rangeCheck = false;
  SetWindowTextW(control.m_hWnd, u"pasted");
  platform::ui::RenderWindow(parent);  // a paint reformats
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "0.00");
  control.decimals = 0;
  // Setting the text directly gets a point past the key filter, so the reformatting has to handle
  // it: 45.7 is rounded to 46, whereas typing "4.5" without decimals gives 45.
  SetWindowTextW(control.m_hWnd, u"45.7");
  platform::ui::RenderWindow(parent);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "46");
}

}  // namespace
