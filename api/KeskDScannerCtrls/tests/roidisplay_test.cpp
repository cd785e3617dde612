// The region-of-interest display's geometry, probed where its drawing rules put each colour:
// the drawing rectangle for a client size, the field of view's trapezoid, the region with its
// sides along the field of view's, the dimension lines and the dotted guide lines, each
// position worked out by hand from the rules below. A field of view without height draws no
// region; a size without width or height leaves no back buffer.
#include <gtest/gtest.h>

#include <string>

#include "api/KeskDScannerCtrls/croidisplayctrl.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/render.h"
#include "platform/ui/window.h"

namespace {

using platform::gdi::ColorOf;

constexpr COLORREF kFieldOfView = RGB(255, 153, 153);
constexpr COLORREF kRegion = RGB(185, 0, 0);
constexpr COLORREF kFrame = RGB(128, 0, 0);
constexpr COLORREF kDefaultPen = RGB(0, 0, 0);

struct RectCase {
  int width, height;
  bool keepProportions;
  RECT expected;
};

// 400 x 150 kept: 300 wide (2h), left (400 - 300) / 2; 400 x 300 kept: 200 high (w / 2), top
// (300 - 200) / 2; unkept: the client area. Each then 20 pixels down.
const RectCase kRects[] = {
    {400, 150, true, {50, 20, 350, 170}},
    {400, 300, true, {0, 70, 400, 270}},
    {400, 150, false, {0, 20, 400, 170}},
    {300, 150, true, {0, 20, 300, 170}},
};

TEST(RoiDisplayRect, FollowsTheClientSizeAndMovesDown) {
  for (const RectCase& c : kRects) {
    const RECT r = CRoiDisplayCtrl::DrawingRect(c.width, c.height, c.keepProportions);
    EXPECT_EQ(r.left, c.expected.left) << c.width << "x" << c.height;
    EXPECT_EQ(r.top, c.expected.top) << c.width << "x" << c.height;
    EXPECT_EQ(r.right, c.expected.right) << c.width << "x" << c.height;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.width << "x" << c.height;
  }
}

class RoiDisplayTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    WNDCLASSEXW host{};
    host.cbSize = sizeof host;
    host.lpfnWndProc = DefWindowProcW;
    host.lpszClassName = u"RoiDisplayHost";
    RegisterClassExW(&host);
    m_host = CreateWindowExW(0, u"RoiDisplayHost", u"Host", WS_POPUP | WS_VISIBLE, 0, 0, 500, 400, nullptr,
                             nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(m_host); }

  void Make(int width, int height, bool keepProportions) {
    display.m_keepProportions = keepProportions;
    ASSERT_TRUE(display.Create(nullptr, u"ROI Display", WS_CHILD | WS_VISIBLE, RECT{0, 0, width, height},
                               CWnd::FromHandle(m_host), 0));
  }
  void Show(float z, float y) {
    display.m_zPercent = z;
    display.m_yPercent = y;
    display.RedrawWindow();
    surface = platform::ui::RenderWindow(display.m_hWnd);
  }
  COLORREF At(int x, int y) const { return ColorOf(surface.At(x, y)); }
  int Count(COLORREF color) const {
    int n = 0;
    for (int y = 0; y < surface.height(); ++y) {
      for (int x = 0; x < surface.width(); ++x) n += At(x, y) == color;
    }
    return n;
  }
  void Snapshot(const std::string& name) const {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(display.m_hWnd, name, &reason)) << reason;
  }

  HWND m_host = nullptr;
  CRoiDisplayCtrl display;
  platform::gdi::Surface surface;
};

// 400 x 150 kept: L 50, T 20, R 350, B 170, W 300, d = 100. The field of view: (150, 16),
// (250, 16), (300, 120), (100, 120); its height H = 104.
TEST_F(RoiDisplayTest, TheWholeRegionCoversTheFieldOfView) {
  Make(400, 150, true);
  Show(100, 100);
  EXPECT_EQ(At(200, 68), kRegion);
  EXPECT_EQ(At(200, 25), kRegion) << "no inset";
  EXPECT_EQ(At(200, 16), kFrame) << "the top edge's frame";
  EXPECT_EQ(At(105, 117), kRegion) << "near the bottom-left corner";
  EXPECT_EQ(At(60, 60), GetSysColor(COLOR_BTNFACE)) << "outside the field of view";
  EXPECT_EQ(At(140, 16), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(At(315, 60), kDefaultPen) << "the Z dimension from 16 to 120 at 300 + 15";
  EXPECT_EQ(At(110, 135), kDefaultPen) << "the Y dimension from 100 to 300 at 120 + 15";
  Snapshot("keskd_roi_display_full");
}

// Z 50, Y 50: v = (104 - 52) / 2 = 26, s = 26 x 50 / 104 = 12.5, rounded 13; top 42, bottom 94;
// before the cut (137, 42) (263, 42) (287, 94) (113, 94); cut 0.5: top inset 126 / 4 = 31.5
// rounded 32, bottom inset 174 / 4 = 43.5 rounded 44: (169, 42) (231, 42) (243, 94) (157, 94).
TEST_F(RoiDisplayTest, AHalfRegionIsInsetAlongTheSidesWithItsDimensionsAndGuides) {
  Make(400, 150, true);
  Show(50, 50);
  EXPECT_EQ(At(200, 68), kRegion);
  EXPECT_EQ(At(200, 30), kFieldOfView) << "above the region";
  EXPECT_EQ(At(200, 105), kFieldOfView) << "below the region";
  EXPECT_EQ(At(160, 60), kFieldOfView) << "left of the side from (169, 42) to (157, 94)";
  EXPECT_EQ(At(170, 60), kRegion);
  EXPECT_EQ(At(200, 42), kFrame) << "the region's top edge";
  EXPECT_EQ(At(157, 95), kFrame) << "the guide down from the bottom-left corner";
  EXPECT_EQ(At(243, 95), kFrame) << "the guide down from the bottom-right corner";
  EXPECT_EQ(At(232, 42), kFrame) << "the guide from the top-right corner to x 263";
  EXPECT_EQ(At(265, 42), GetSysColor(COLOR_BTNFACE)) << "the guide ends on the side, at x 262.5";
  EXPECT_EQ(At(244, 94), kFrame) << "the guide from the bottom-right corner to x 287";
  EXPECT_EQ(At(315, 50), kDefaultPen) << "the Z dimension from 42 to 94";
  EXPECT_EQ(At(315, 30), GetSysColor(COLOR_BTNFACE)) << "above it";
  EXPECT_EQ(At(318, 42), kDefaultPen) << "its top mark from 310 to 320";
  EXPECT_EQ(At(165, 135), kDefaultPen) << "the Y dimension from 157 to 243";
  EXPECT_EQ(At(150, 135), GetSysColor(COLOR_BTNFACE)) << "left of it";
  EXPECT_EQ(At(157, 138), kDefaultPen) << "its left mark from 130 to 140";
  Snapshot("keskd_roi_display_half");
}

// Z 50, Y 100: no width cut, (137, 42) (263, 42) (287, 94) (113, 94); no guide down.
TEST_F(RoiDisplayTest, AFullWidthHasNoGuideDown) {
  Make(400, 150, true);
  Show(50, 100);
  EXPECT_EQ(At(140, 60), kRegion) << "the side from (137, 42) to (113, 94) at x 128.8";
  EXPECT_EQ(At(115, 100), kFieldOfView) << "below the bottom-left corner";
  EXPECT_EQ(At(285, 100), kFieldOfView) << "below the bottom-right corner";
}

TEST_F(RoiDisplayTest, NoPercentagesDrawNoRegion) {
  Make(400, 150, true);
  Show(0, 0);
  EXPECT_EQ(Count(kRegion), 0);
  EXPECT_EQ(At(200, 68), kFieldOfView);
  EXPECT_EQ(At(157, 95), kFieldOfView) << "no guide";
}

// B - 50 = T - 4 at a client height of 46 (unkept); lower still the field of view is upside down.
TEST_F(RoiDisplayTest, AFieldOfViewWithoutHeightDrawsNoRegion) {
  for (int height : {46, 30}) {
    Make(400, height, false);
    Show(50, 50);
    EXPECT_EQ(Count(kRegion), 0) << height;
    EXPECT_EQ(Count(kDefaultPen), 0) << height << ": no dimension either";
    display.DestroyWindow();
  }
}

TEST_F(RoiDisplayTest, ASizeWithoutWidthOrHeightLeavesNoBackBuffer) {
  Make(400, 0, true);
  EXPECT_FALSE(display.HasBackBuffer());
  display.MoveWindow(0, 0, 400, 150);
  EXPECT_TRUE(display.HasBackBuffer());
  Show(100, 100);
  EXPECT_EQ(At(200, 68), kRegion);
  display.MoveWindow(0, 0, 0, 150);
  EXPECT_FALSE(display.HasBackBuffer());
  display.RedrawWindow();  // paints nothing
  display.MoveWindow(0, 0, 400, 150);
  Show(100, 100);
  EXPECT_EQ(At(200, 68), kRegion);
}

}  // namespace
