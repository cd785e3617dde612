// The plate qualification wizard's drawing controls, probed where their drawing rules put
// each colour: the linear coverage bar's bands and outline, the picture centred and scaled to
// fit, and the message text in the largest listed height that fits.
#include <gtest/gtest.h>

#include <memory>

#include "api/QuorinCtrls/cimagectrl.h"
#include "api/QuorinCtrls/clinearcoverageindicatorctrl.h"
#include "api/QuorinCtrls/cstaticfontscaler.h"
#include "platform/ui/controls.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

namespace {

using platform::gdi::ColorOf;

class CoverageIndicatorsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    host.lpszClassName = u"CoverageHost";
    RegisterClassExW(&host);
    m_host = CreateWindowExW(0, u"CoverageHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 500, 500, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(m_host); }

  // A static child of the host with its client size, subclassed by control.
  void Make(CWnd& control, int width, int height, const char16_t* text = u"") {
    const HWND window = CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE, 0, 0, width, height, m_host,
                                        nullptr, nullptr, nullptr);
    ASSERT_TRUE(control.SubclassWindow(window));
  }
  static COLORREF At(HWND window, int x, int y) {
    return ColorOf(platform::ui::RenderWindow(window).At(x, y));
  }

  HWND m_host = nullptr;
  // The controls outlive their windows, which go with the host.
  CLinearCoverageIndicatorCtrl bar;
  CImageCtrl picture;
  CStaticFontScaler message;
};

TEST_F(CoverageIndicatorsTest, TheBarFillsCoveredIntervalsUpwardsFromTheBottom) {
  Make(bar, 20, 200);
  EXPECT_EQ(At(bar.m_hWnd, 10, 0), CLinearCoverageIndicatorCtrl::kBackground) << "no cells: no outline";
  EXPECT_EQ(At(bar.m_hWnd, 10, 150), CLinearCoverageIndicatorCtrl::kBackground);

  // Heights 200 x 0.25 = 50 and 200 x 0.5 = 100: the lower cell covers rows 100 to 150.
  const QualificationLinearCoverageCell cells[] = {{0.25f, 0.5f, 1.0f}, {0.5f, 1.0f, 0.0f}};
  bar.SetCells(2, cells);
  EXPECT_EQ(At(bar.m_hWnd, 10, 125), CLinearCoverageIndicatorCtrl::kFill);
  EXPECT_EQ(At(bar.m_hWnd, 10, 175), CLinearCoverageIndicatorCtrl::kBackground) << "below the cell";
  EXPECT_EQ(At(bar.m_hWnd, 10, 50), CLinearCoverageIndicatorCtrl::kBackground) << "an uncovered cell";
  EXPECT_EQ(At(bar.m_hWnd, 10, 0), CLinearCoverageIndicatorCtrl::kOutline) << "the outline's top";
  bar.SetCells(0, cells);
  EXPECT_EQ(At(bar.m_hWnd, 10, 125), CLinearCoverageIndicatorCtrl::kBackground);
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(bar.m_hWnd, "linearcoverage_empty", &reason)) << reason;
}

TEST_F(CoverageIndicatorsTest, APictureIsCentredAsLargeAsItFits) {
  Make(picture, 450, 450);
  auto bitmap = std::make_unique<CGdiPlusBitmap>();
  bitmap->m_pBitmap = new Gdiplus::Bitmap(900, 600);
  {
    Gdiplus::Graphics graphics(bitmap->m_pBitmap);
    Gdiplus::SolidBrush blue(Gdiplus::Color(0, 0, 255));
    graphics.FillRectangle(&blue, 0, 0, 900, 600);
  }
  picture.SetBitmap(std::move(bitmap));
  // 900 x 600 at 0.5 is 450 x 300, from y = 225 - 150 = 75 to 375.
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(At(picture.m_hWnd, 225, 73), face);
  EXPECT_EQ(At(picture.m_hWnd, 225, 77), RGB(0, 0, 255));
  EXPECT_EQ(At(picture.m_hWnd, 225, 372), RGB(0, 0, 255));
  EXPECT_EQ(At(picture.m_hWnd, 225, 377), face);
  EXPECT_EQ(At(picture.m_hWnd, 2, 225), RGB(0, 0, 255)) << "full width";
  picture.SetBitmap(nullptr);
  EXPECT_EQ(At(picture.m_hWnd, 225, 225), face) << "no picture: the background only";
}

TEST_F(CoverageIndicatorsTest, TheMessageTakesTheLargestHeightThatFits) {
  Make(message, 400, 120, u"Scan");
  const HDC dc = GetDC(message.m_hWnd);
  EXPECT_EQ(message.DrawTextScaled(dc, nullptr, 0, 0), 64);
  EXPECT_EQ(message.DrawTextScaled(dc, u"Move the scanner slowly across the plate from near to far", 40, 10), 6)
      << "fits at no height";
  ReleaseDC(message.m_hWnd, dc);
}

}  // namespace
