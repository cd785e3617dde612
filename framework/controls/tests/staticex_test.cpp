// Purpose: the fitted static text takes the largest height from 8 to 128 whose extent is
// strictly smaller than its client area, stepping from its last height, refits only when the
// fitting text or the size changed, fits a common sample when it has one, and paints its text
// centred at the top through a back buffer. Heights are worked out by hand with the
// fixed-metric font engine: a Courier New font of height h has cells h high and ceil(0.6 h)
// wide, and draws each glyph as the frame of (1, floor(h / 5)) to (advance - 1, h - floor(h / 5)).
#include <gtest/gtest.h>

#include <memory>

#include "framework/controls/cstaticex.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"

namespace {

constexpr COLORREF kPaper = RGB(250, 250, 250);
constexpr COLORREF kInk = RGB(0, 0, 96);

class FittedText : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    host_ = CreateWindowEx(0, _T("Static"), _T(""), WS_POPUP | WS_VISIBLE, 0, 0, 2100, 1100, nullptr,
                           nullptr, nullptr, nullptr);
    ASSERT_TRUE(host_);
  }
  void TearDown() override { DestroyWindow(host_); }

  // A fitted static of the size, subclassed as a dialog's data exchange does it.
  CStaticEx& Make(int width, int height, const TCHAR* text, int x = 0) {
    HWND hwnd = CreateWindowEx(0, _T("Static"), _T(""), WS_CHILD | WS_VISIBLE, x, 0, width, height, host_,
                               nullptr, nullptr, nullptr);
    auto& made = *texts_.emplace_back(std::make_unique<CStaticEx>());
    EXPECT_TRUE(made.SubclassWindow(hwnd));
    made.m_text = text;
    made.m_colorBackground = kPaper;
    made.m_colorText = kInk;
    return made;
  }
  platform::gdi::Surface Paint() { return platform::ui::RenderWindow(host_); }
  static LONG HeightOf(const CStaticEx& text) {
    LOGFONT font{};
    auto held = reinterpret_cast<HFONT>(::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0));
    return ::GetObject(held, sizeof font, &font) == sizeof font ? font.lfHeight : -1;
  }

  HWND host_ = nullptr;
  std::vector<std::unique_ptr<CStaticEx>> texts_;
};

}  // namespace

TEST_F(FittedText, TakesTheLargestHeightThatFitsWithinItsBounds) {
  struct Case {
    const char* what;
    int width, height;
    const TCHAR* text;
    LONG fitted;
  } cases[] = {
      // 49 is the largest h below 50; two cells of ceil(0.6 h) are far narrower than 200.
      {"the height decides", 200, 50, _T("OK"), 49},
      // 8 cells of ceil(0.6 h) < 300: ceil(0.6 h) <= 37, h <= 61.
      {"the width decides", 300, 100, _T("1234.567"), 61},
      // Ten cells of 5 pixels at height 8 are 50 wide: nothing fits, 8 is taken.
      {"nothing fits", 30, 40, _T("ABCDEFGHIJ"), 8},
      {"a large window stops at 128", 2000, 1000, _T("OK"), 128},
      // Nothing to fit: one step from 72 (72 is too high), then the search stops.
      {"an empty text", 200, 50, _T(""), 71},
  };
  for (const Case& c : cases) {
    CStaticEx& text = Make(c.width, c.height, c.text);
    Paint();
    EXPECT_EQ(HeightOf(text), c.fitted) << c.what;
    EXPECT_EQ(text.m_fontHeight, c.fitted) << c.what;
    DestroyWindow(text.m_hWnd);
  }
}

TEST_F(FittedText, AFitSampleGivesWindowsOneHeightWhateverTheirTexts) {
  CStaticEx& shortText = Make(300, 100, _T("1.5"));
  CStaticEx& longText = Make(300, 100, _T("-12.345"), 400);
  shortText.m_fitSample = longText.m_fitSample = _T("1234.567");
  Paint();
  EXPECT_EQ(HeightOf(shortText), 61);
  EXPECT_EQ(HeightOf(longText), 61);
}

TEST_F(FittedText, RefitsOnlyWhenTheTextOrTheSizeChanged) {
  CStaticEx& text = Make(200, 50, _T("OK"));
  Paint();
  const auto fitted = ::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0);
  text.m_colorText = RGB(200, 0, 0);
  text.m_colorBackground = RGB(0, 200, 0);
  text.Invalidate();
  const platform::gdi::Surface recoloured = Paint();
  EXPECT_EQ(::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0), fitted) << "the same font, not refitted";
  EXPECT_EQ(platform::gdi::ColorOf(recoloured.At(0, 0)), RGB(0, 200, 0));
  // Taller: stepped up from 49 to the largest height below 60.
  MoveWindow(text.m_hWnd, 0, 0, 200, 60, TRUE);
  Paint();
  EXPECT_NE(::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0), fitted);
  EXPECT_EQ(HeightOf(text), 59);
  // A new text refits: four cells of ceil(0.6 h) < 200 hold up to h = 59 too, so only the
  // font is new.
  const auto before = ::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0);
  text.m_text = _T("WXYZ");
  text.Invalidate();
  Paint();
  EXPECT_NE(::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0), before);
  EXPECT_EQ(HeightOf(text), 59);
  TCHAR shown[16] = {};
  EXPECT_EQ(::GetWindowText(text.m_hWnd, shown, 16), 4);
  EXPECT_EQ(CString(shown), _T("WXYZ"));
}

TEST_F(FittedText, PaintsItsTextCentredAtTheTopOverItsBackground) {
  CStaticEx& text = Make(200, 50, _T("OK"));
  const platform::gdi::Surface shown = Paint();
  // Height 49: cells 30 wide, the two of them from x 70 to 130; the O's frame runs from
  // (71, 9) to (99, 40), its left edge in column 71.
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(71, 20)), kInk);
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(70, 20)), kPaper);
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(71, 8)), kPaper) << "the frame starts at floor(49 / 5)";
  EXPECT_EQ(platform::gdi::ColorOf(shown.At(5, 45)), kPaper);
  // The font a fit makes keeps the description of the one it replaces.
  LOGFONT font{};
  ::GetObject(reinterpret_cast<HFONT>(::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(CString(font.lfFaceName), _T("Courier New"));
  EXPECT_EQ(font.lfWeight, FW_NORMAL);
  EXPECT_EQ(font.lfQuality, PROOF_QUALITY);
}

TEST_F(FittedText, AnOwnersFontKeepsItsFaceAndWeight) {
  CStaticEx& text = Make(200, 50, _T("OK"));
  LOGFONT given{};
  given.lfHeight = 72;
  given.lfWeight = FW_BOLD;
  _tcscpy_s(given.lfFaceName, LF_FACESIZE, _T("Tahoma"));
  text.m_font = ::CreateFontIndirect(&given);
  Paint();
  LOGFONT font{};
  ::GetObject(reinterpret_cast<HFONT>(::SendMessage(text.m_hWnd, WM_GETFONT, 0, 0)), sizeof font, &font);
  EXPECT_EQ(CString(font.lfFaceName), _T("Tahoma"));
  EXPECT_EQ(font.lfWeight, FW_BOLD);
  EXPECT_EQ(font.lfHeight, 49);
}

TEST_F(FittedText, CreationSetsTheButtonFaceBackground) {
  CStaticEx text;
  text.m_colorBackground = RGB(1, 2, 3);
  ASSERT_TRUE(text.CreateEx(0, nullptr, _T(""), WS_CHILD | WS_VISIBLE, RECT{0, 0, 50, 20},
                            CWnd::FromHandle(host_), 5));
  EXPECT_EQ(text.m_colorBackground, GetSysColor(COLOR_BTNFACE));
  text.DestroyWindow();
}
