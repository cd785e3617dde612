// The driver pages' error display and number edit: the edit's keys and its reformatting when
// the input leaves it, the error window's text and the error box's texts, details and sizes
// measured with the fixed-metric font engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "framework/core/merrorformatter.h"

#include "framework/controls/meditfloat.h"
#include "framework/controls/merrordialog.h"
#include "framework/controls/merrorwnd.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace ui = platform::ui::testing;

namespace {

// A plain Edit window in a popup, taken over by subclassing, so that keys and focus changes reach
// MEditFloat through real window messages.
class EditFloat : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr,
                             nullptr, nullptr, nullptr);
    HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10,
                                200, 24, parent, reinterpret_cast<HMENU>(INT_PTR{1025}), nullptr,
                                nullptr);
    ASSERT_TRUE(control.SubclassWindow(edit));
    ASSERT_EQ(control.GetDecimalSeparator(), _T('.')) << "the tests' user locale";
  }
  void TearDown() override {
    // Detached first, because destroying the parent destroys the edit too while the control object
    // lives on.
    control.UnsubclassWindow();
    DestroyWindow(parent);
  }
  // Clears the old text so that no case builds on the one before. Focus is not moved away
  // afterwards, so the result is the text as filtered, before any reformatting.
  std::string Typed(const std::string& keys) {
    SetWindowTextW(control.m_hWnd, u"");
    ui::Type(control.m_hWnd, keys);
    return ui::TextOf(control.m_hWnd);
  }

  HWND parent = nullptr;
  MEditFloat control;
};

TEST_F(EditFloat, KeysAreFilteredByTheDecimalsAndNotReformattedWhileTyping) {
  // With two decimals the 5 of "12.345" is refused as a third decimal, and in "1.2.3" the second
  // point is refused, so the 3 becomes the second decimal. With no decimals the point itself is
  // refused and "4.5" gives 45.
  const struct {
    int decimals;
    const char* keys;
    const char* shown;
  } cases[] = {{2, "12.345", "12.34"}, {2, "1.2.3", "1.23"}, {0, "4.5", "45"},
               {2, "abc", ""},         {2, "9x8", "98"},     {3, "0.1234", "0.123"}};
  for (const auto& c : cases) {
    control.SetDecimals(c.decimals);
    EXPECT_EQ(Typed(c.keys), c.shown) << c.keys;
  }
  control.SetDecimals(2);
  Typed("12.34");
  control.SetSel(0, 0);
  ui::Type(control.m_hWnd, "5");  // before the separator: always
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "512.34");
  // Positions 5 to 6 of "512.34" hold the 4; replacing it keeps the count at two decimals, so the
  // key is accepted although the decimals are full.
  control.SetSel(5, 6);
  ui::Type(control.m_hWnd, "9");  // replaces the selected decimal
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "512.39");
  platform::ui::RenderWindow(parent);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "512.39") << "painting leaves the text alone";
}

TEST_F(EditFloat, SignKeysFollowTheRange) {
  Typed("12.5");
  // The sign goes to the front wherever the caret stands, and the caret keeps its place among the
  // digits: 2 becomes 3 with the minus and 2 again when the plus removes it.
  control.SetSel(2, 2);
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "-12.5");
  int start = 0, end = 0;
  control.GetSel(start, end);
  EXPECT_EQ(start, 3);
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "-12.5") << "one minus only";
  ui::Type(control.m_hWnd, "+");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "12.5");
  control.GetSel(start, end);
  EXPECT_EQ(start, 2);

  EXPECT_FALSE(control.SetRange(2.0, 1.0)) << "minimum above maximum";
  ASSERT_TRUE(control.SetRange(1.0, 10.0));
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "12.5") << "not below a positive minimum";
  // A minimum of exactly 0 still lets the minus be typed. The range is applied to the value only
  // when focus leaves, which turns -5 into 0.00.
  ASSERT_TRUE(control.SetRange(0.0, 10.0));
  Typed("5");
  control.SetSel(0, 0);
  ui::Type(control.m_hWnd, "-");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "-5");
  ui::MoveFocus(nullptr);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "0.00") << "brought into the range on leaving";
}

TEST_F(EditFloat, LeavingAndSettingFormatWithTheDecimals) {
  control.SetDecimals(3);
  Typed("7.5");
  ui::MoveFocus(nullptr);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "7.500");
  EXPECT_DOUBLE_EQ(control.GetValue(), 7.5);
  control.SetDecimals(0);
  // SetValue formats at once, with no focus change needed: without decimals 2.6 is rounded to 3,
  // not cut to 2, and in the range 0 to 1 it is limited to 1.
  control.SetValue(2.6);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "3");
  ASSERT_TRUE(control.SetRange(0.0, 1.0));
  control.SetValue(2.6);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "1");
}

// In a decimal-comma locale the typed comma, the value read and the text written agree.
TEST(EditFloatLocale, ADecimalCommaLocaleReadsAndWritesTheComma) {
  ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  // The control takes its separator when it is constructed, so the variable is needed only around
  // the constructor; unsetting it at once keeps the comma out of later tests.
  setenv("LC_ALL", "de_DE.UTF-8", 1);
  MEditFloat control;
  unsetenv("LC_ALL");
  ASSERT_EQ(control.GetDecimalSeparator(), _T(','));
  const HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100,
                                      nullptr, nullptr, nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 10, 10,
                              200, 24, parent, reinterpret_cast<HMENU>(INT_PTR{1025}), nullptr,
                              nullptr);
  ASSERT_TRUE(control.SubclassWindow(edit));
  ui::Type(control.m_hWnd, "1.5,25");
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "15,25") << "the point is no separator here";
  platform::ui::RenderWindow(parent);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "15,25") << "painting leaves the text alone";
  // The value must be read with the control's own separator: a parse that knows only the point
  // would stop at the comma and give 15.
  EXPECT_DOUBLE_EQ(control.GetValue(), 15.25);
  SetWindowTextW(control.m_hWnd, u"1,5");
  ui::MoveFocus(nullptr);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "1,50");
  EXPECT_DOUBLE_EQ(control.GetValue(), 1.5);
  control.SetValue(0.25);
  EXPECT_EQ(ui::TextOf(control.m_hWnd), "0,25");
  control.UnsubclassWindow();
  DestroyWindow(parent);
}

// A chain of one error. LostFormatter matches the last argument by name, and the dialog test looks
// for the second in the details.
MException Chain(const TCHAR* error) {
  MException chain(MError(_T("CDiagnosticsDialog"), _T("UpdateDiagnostics"), error));
  return chain;
}

// A module's message for the error "Lost", as a library's string table would give it.
class LostFormatter : public IErrorFormatter {
 public:
  void Format(const MException& chain, MString& message, int& level) override {
    // The count is tested first because GetError(0) needs an entry. Find gives -1 for no match, so
    // a hit at position 0 counts; for other chains message and level stay as they came.
    if (chain.GetCount() > 0 && chain.GetError(0)->GetName().Find(_T("Lost")) >= 0) {
      message = _T("Link lost.\nCheck the cable.");
      level = MErrorFormatterResource::kLevelRoot;
    }
  }
};

// The shared formatter is handed this object's address, so it is static and outlives the call. The
// initialiser of `added` runs once per process, so tests that each call this register it a single
// time.
void AddLostFormatter() {
  static LostFormatter formatter;
  static const bool added = (GetErrorFormatter()->AddFormatter(&formatter), true);
  (void)added;
}

TEST(ErrorWnd, ShowsTheCodesWithWindowsLineBreaks) {
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr,
                                nullptr, nullptr);
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_CHILD | ES_MULTILINE | ES_READONLY, 0, 0, 300,
                              100, parent, nullptr, nullptr, nullptr);
  MErrorWnd window;
  ASSERT_TRUE(window.SubclassWindow(edit));
  AddLostFormatter();
  window.Show(Chain(_T("Lost")));
  // The formatter's message has a bare \n, at which an Edit control does not break the line; the
  // window has to turn it into \r\n.
  EXPECT_EQ(ui::TextOf(edit), "Link lost.\r\nCheck the cable.");
  window.UnsubclassWindow();
  DestroyWindow(parent);
}

// GetDC gives a context with the default font, so the edit's own is selected before measuring and
// the old one put back before release. The height is the high word of the packed extent.
int LineHeight(HWND edit) {
  HDC dc = GetDC(edit);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(edit, WM_GETFONT, 0, 0)));
  const int height = HIWORD(GetTabbedTextExtent(dc, u"L", 1, 0, nullptr));
  SelectObject(dc, old);
  ReleaseDC(edit, dc);
  return height;
}

class ErrorDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  }
  ui::UiDriver driver;
};

TEST_F(ErrorDialog, ShortMessageGetsTheMinimumSizeAndShowsItsCodesOnRequest) {
  AddLostFormatter();
  MErrorDialog dialog(Chain(_T("Lost")));
  EXPECT_EQ(dialog.GetMessage(), CString(_T("Link lost.\nCheck the cable.")));
  const auto& details = dialog.GetDetails().str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(details.rfind(_T("Error codes:\n"), 0), 0u) << "first";
  EXPECT_NE(details.find(_T("UpdateDiagnostics")), details.npos);
  // The checks sit in the handler and would be skipped silently if it were never called.
  bool ran = false;
  driver.OnModal([&](HWND box) {
    ran = true;
    HWND text = ui::Find(box, MErrorDialog::kTextId);
    // From here `details` is the button, hiding the text of the same name outside the handler.
    HWND details = ui::Find(box, MErrorDialog::kDetailsId);
    RECT edit{}, window{};
    GetWindowRect(text, &edit);
    GetWindowRect(box, &window);
    EXPECT_EQ(edit.right - edit.left, 200);
    // With lines of 16 pixels this is 32; with lines of 13 the two need only 26 and the minimum of
    // 30 applies.
    const int height = std::max(2 * LineHeight(text), 30);  // two lines, at least 30
    EXPECT_EQ(edit.bottom - edit.top, height);
    EXPECT_EQ(window.right - window.left, 350);
    EXPECT_EQ(window.bottom - window.top, height + 110);
    EXPECT_TRUE(IsWindowEnabled(details));
    EXPECT_EQ(ui::TextOf(text), "Link lost.\r\nCheck the cable.");
    platform::ui::SnapshotWindow(box, "errordialog_message", nullptr);
    // The codes are added below the message after a blank line, and the button is disabled once
    // they are shown.
    ui::Click(details);
    EXPECT_FALSE(IsWindowEnabled(details));
    EXPECT_NE(ui::TextOf(text).find("\r\n\r\nError codes:\r\n"), std::string::npos)
        << ui::TextOf(text);
    platform::ui::SnapshotWindow(box, "errordialog_details", nullptr);
    // Ends the modal loop, so DoModal returns IDOK.
    ui::Click(ui::Find(box, IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_TRUE(ran);
}

TEST_F(ErrorDialog, TallAndWideTextsAreLimitedWithScrollBars) {
  HWND edit = CreateWindowExW(0, u"Edit", u"", WS_POPUP | ES_MULTILINE, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr);
  HDC dc = GetDC(edit);
  const DWORD one = GetTabbedTextExtent(dc, u"x", 1, 0, nullptr);
  ReleaseDC(edit, dc);
  const int charWidth = LOWORD(one), lineHeight = HIWORD(one);
  ASSERT_GT(charWidth, 0);

  CString tall;
  // The division rounds down, so two lines are added to pass the 700 limit: at 16 pixels, 43 + 2
  // lines make 720.
  const int lines = 700 / lineHeight + 2;
  for (int i = 0; i < lines; ++i) tall += _T("line\n");
  const auto t = MErrorDialog::MeasureText(edit, tall);
  EXPECT_TRUE(t.verticalScroll);
  EXPECT_FALSE(t.horizontalScroll);
  EXPECT_EQ(t.height, 700);
  EXPECT_EQ(t.width, 220) << "the minimum and the scroll bar's allowance";

  // Five characters more than fit in 1000 pixels: at 7 pixels each, 142 + 5 characters make 1029.
  const CString wide(_T('w'), 1000 / charWidth + 5);
  const auto w = MErrorDialog::MeasureText(edit, wide);
  EXPECT_TRUE(w.horizontalScroll);
  EXPECT_EQ(w.width, 1000);
  EXPECT_EQ(w.height, 30 + 20) << "one line: the minimum height, then the allowance";

  // An empty text still gets the minimum box, with no scroll bar allowance added.
  const auto empty = MErrorDialog::MeasureText(edit, CString());
  EXPECT_EQ(empty.width, 200);
  EXPECT_EQ(empty.height, 30);
  DestroyWindow(edit);
}

}  // namespace
