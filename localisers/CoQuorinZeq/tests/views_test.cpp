// The progress views drawn over their step bitmap, probed at the points the frame fixes: the
// tilt line about the pivot (202, 355), the static cone's arcs and ticks, the dynamic cone's
// green sectors between radius 228 and 274 and its blue limit lines.
#include <gtest/gtest.h>

#include "localisers/CoQuorinZeq/cprocedureview.h"
#include "localisers/CoQuorinZeq/zeqresources.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"

namespace {

// The probes compare single pixels with these values without any tolerance, so a change to a
// drawing colour in the views has to be made here as well.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kLightRed = RGB(255, 128, 128);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kBlue = RGB(0, 32, 255);

// The child covers the parent from (0, 0) at the same size, so a point in the view's coordinates
// is the same pixel in the rendered parent.
class ProgressView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    parent = CreateWindowExW(0, u"Static", u"", WS_POPUP | WS_VISIBLE, 0, 0, 640, 560, nullptr, nullptr, nullptr,
                             nullptr);
    child = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE, 0, 0, 640, 560, parent,
                            reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_VIEW)), nullptr, nullptr);
  }
  // Destroying the parent destroys the child with it.
  void TearDown() override { DestroyWindow(parent); }

  // Uses the view's own conversion from angle and radius, so a mistake in it would move the
  // drawing and the probe together. The tilt line test therefore probes plain pixel coordinates.
  COLORREF At(double degrees, double radius) {
    const POINT p = CProcedureView::At(degrees, radius);
    return Pixel(p.x, p.y);
  }
  // Renders the window at the first probe and reuses that image afterwards. A test that changes
  // the view must set surface to {} before probing again, or it reads the old picture.
  COLORREF Pixel(int x, int y) {
    if (surface.width() == 0) surface = platform::ui::RenderWindow(parent);
    return platform::gdi::ColorOf(surface.At(x, y));
  }
  void Snapshot(const char* name) {
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(parent, name, &reason)) << reason;
  }

  HWND parent = nullptr;
  HWND child = nullptr;
  platform::gdi::Surface surface;
};

// Fixes the angle convention in pixels: 90 degrees points right, with the line reaching 202 + 274
// = 476 at y 355, and 0 degrees points up, reaching 355 - 274 = 81 at x 202.
TEST_F(ProgressView, TheTiltLineSwingsAboutThePivot) {
  CMethodCONEStatPtView view;
  view.SetBitmap(999);  // no such bitmap: white
  view.LoadBackground();  // no buffers before the first paint: nothing
  ASSERT_TRUE(view.SubclassWindow(child));
  view.SetTilt(90.0);
  EXPECT_EQ(Pixel(476, 355), kRed);
  EXPECT_EQ(Pixel(340, 355), kRed);
  EXPECT_EQ(Pixel(340, 340), kWhite);
  EXPECT_EQ(Pixel(202, 81), kWhite);
  surface = {};
  view.SetTilt(0.0);
  EXPECT_EQ(Pixel(202, 81), kRed);
  EXPECT_EQ(Pixel(202, 200), kRed);
  EXPECT_EQ(Pixel(476, 355), kWhite);
  // The view is a local object while the window lives until TearDown, so it must be detached
  // before it goes out of scope.
  view.UnsubclassWindow();
}

TEST_F(ProgressView, StaticConeArcsTurnGreenWithTicksWhenCaptured) {
  CMethodCONEStatPtView view;
  view.SetBitmap(999);
  ASSERT_TRUE(view.SubclassWindow(child));
  view.SetGridSize(3, 15);
  // The tilt at the moment of MarkCell is the captured angle, which is why the tick is expected at
  // 35 degrees although the tilt moves to 170 afterwards.
  view.SetTilt(35.0);
  view.MarkCell(0, 0);
  view.SetTilt(170.0);  // the tilt line out of the way
  EXPECT_EQ(At(60.0, 273.0), kGreen) << "the first point's arc, radius 274 inward";
  EXPECT_EQ(At(60.0, 245.0), kLightRed) << "the last point's arc, radius 232 inward, not captured";
  EXPECT_EQ(At(35.0, 290.0), kBlack) << "the tick at the captured angle";
  EXPECT_EQ(At(60.0, 290.0), kWhite);
  EXPECT_EQ(At(60.0, 200.0), kWhite);
  Snapshot("zeq_view_static");
  surface = {};
  view.ClearCell(0, 0);
  EXPECT_EQ(At(60.0, 273.0), kLightRed);
  surface = {};
  view.ClearMarks();
  EXPECT_EQ(At(60.0, 273.0), kWhite) << "no grid after the fit";
  view.UnsubclassWindow();
}

// Slots 6 to 8 form one sector from 20.0 to 23.3 degrees, slots 11 and 12 another from 28.0 to
// 29.5. The probe at 25.5 falls in the gap and the one at 17.0 before the first run.
TEST_F(ProgressView, DynamicConeSectorsFollowRunsOfCapturedSlots) {
  CMethodCONEDinamPtView view;
  view.SetBitmap(999);
  ASSERT_TRUE(view.SubclassWindow(child));
  view.SetLimits(10.0, 60.0);
  view.ResetSlots(30);
  EXPECT_TRUE(view.MarkSlot(6, 20.0));
  EXPECT_TRUE(view.MarkSlot(7, 21.7));
  EXPECT_TRUE(view.MarkSlot(8, 23.3));
  EXPECT_FALSE(view.MarkSlot(8, 23.4)) << "filled already";
  // With 30 slots the valid indices are 0 to 29.
  EXPECT_FALSE(view.MarkSlot(30, 60.0));
  EXPECT_TRUE(view.MarkSlot(11, 28.0));
  EXPECT_TRUE(view.MarkSlot(12, 29.5));
  // Takes the tilt line away from the probed angles between 10 and 60 degrees.
  view.SetTilt(120.0);
  EXPECT_EQ(At(21.5, 250.0), kGreen);
  EXPECT_EQ(At(22.8, 235.0), kGreen);
  EXPECT_EQ(At(21.5, 215.0), kWhite) << "inside radius 228";
  EXPECT_EQ(At(25.5, 250.0), kWhite) << "the gap splits the sectors";
  EXPECT_EQ(At(28.7, 250.0), kGreen);
  EXPECT_EQ(At(17.0, 250.0), kWhite);
  EXPECT_EQ(At(60.0, 150.0), kBlue) << "the end angle's limit line";
  EXPECT_EQ(At(10.0, 150.0), kBlue) << "the start angle's limit line";
  Snapshot("zeq_view_dynamic");
  surface = {};
  // Only the sectors go; the limit lines stay, whereas the static cone loses its whole grid.
  view.ClearMarks();
  EXPECT_EQ(At(21.5, 250.0), kWhite);
  EXPECT_EQ(At(60.0, 150.0), kBlue);
  view.UnsubclassWindow();
}

}  // namespace
