// Purpose: what the 2D scan preview draws, probed pixel by pixel in the rendered control at
// coordinates worked out by hand from the layout and mapping rules (a 100 x 50 plane in a
// 300 x 300 control: 2.84 pixels per unit, the buffer 300 x 158 and 71 pixels from the top
// without the bar; with the bar 300 x 145, 77 from the top, the bar at x 275 to 292): frame and
// crosshair, point colours by intensity and validity, the intensity bar, user polygons clipped
// to the region of interest, the highlighted quadrant, the pictures, the paint throttle and the
// redraw timer on a manual clock, and what cannot be drawn (no room, coordinates and
// intensities that are not numbers or far out). The cycles are the API's scanning cycles, one
// of them as the scene's scanner sees its sphere (also written as a picture).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "api/Quorin2DScanPreviewCtrl/tests/previewhost.h"
#include "framework/controls/testing/scenecycles.h"

using controls_test::MakeScanningCycle;
using controls_test::ScanSpec;
using preview_test::Doubles;
using preview_test::kFrameColor;
using preview_test::PointData;
using preview_test::PreviewTest;
using preview_test::Surface;

namespace {

using ScanPreviewDrawing = PreviewTest;

constexpr COLORREF kLine = 0xC0C0C0;
constexpr COLORREF kDarkLine = 0x606060;
constexpr COLORREF kLightRed = 0x6060FF;
constexpr COLORREF kBarEmpty = 0x404040;
constexpr int kBarTop = 77;  // the buffer's top with the bar on

// The plane 100 x 50 around (0, 125): a cycle whose region is that rectangle, with points.
ScanSpec Rectangle(std::vector<ScanPoint2D> points) {
  ScanSpec spec;
  spec.region = {{-50, 100}, {50, 100}, {50, 150}, {-50, 150}};
  spec.points = std::move(points);
  return spec;
}

ScanSpec WithoutRegion(std::vector<ScanPoint2D> points) {
  ScanSpec spec;
  spec.points = std::move(points);
  return spec;
}

int CountOf(const Surface& s, COLORREF color) {
  int n = 0;
  for (int y = 0; y < s.height(); ++y) {
    for (int x = 0; x < s.width(); ++x) n += platform::gdi::ColorOf(s.At(x, y)) == color;
  }
  return n;
}

std::vector<ScanPoint2D> Intensities(const std::vector<double>& values) {
  std::vector<ScanPoint2D> points;
  for (std::size_t i = 0; i < values.size(); ++i) points.push_back({{-40.0 + 8.0 * i, 0.0}, values[i], 1.0});
  return points;
}

std::vector<double> Flatten(const std::vector<ScanPoint2D>& points) {
  std::vector<double> data;
  for (const ScanPoint2D& p : points) data.insert(data.end(), {p.position[0], p.position[1], p.intensity, p.quality});
  return data;
}

}  // namespace

TEST_F(ScanPreviewDrawing, AWidePlaneKeepsItsProportionsCentredBetweenFrameColouredBands) {
  PlainLayout();
  const Surface s = Frame();
  // The frame (8, 8)-(292, 150) of the buffer, 71 pixels down.
  EXPECT_EQ(At(s, 150, kTop + 8), kLine) << "top edge";
  EXPECT_EQ(At(s, 150, kTop + 7), kFrameColor) << "top margin";
  EXPECT_EQ(At(s, 20, kTop + 149), kLine) << "bottom edge";
  EXPECT_EQ(At(s, 20, kTop + 150), kFrameColor) << "bottom margin";
  EXPECT_EQ(At(s, 8, kTop + 40), kLine);
  EXPECT_EQ(At(s, 7, kTop + 40), kFrameColor);
  EXPECT_EQ(At(s, 291, kTop + 40), kLine);
  EXPECT_EQ(At(s, 292, kTop + 40), kFrameColor);
  // The crosshair through the centre (150, 79).
  EXPECT_EQ(At(s, 150, kTop + 40), kLine);
  EXPECT_EQ(At(s, 151, kTop + 40), kFrameColor);
  EXPECT_EQ(At(s, 200, kTop + 79), kLine);
  EXPECT_EQ(At(s, 200, kTop + 80), kFrameColor);
  // The bands above and below the buffer.
  EXPECT_EQ(At(s, 150, 10), kFrameColor);
  EXPECT_EQ(At(s, 150, 290), kFrameColor);
  // A new frame colour reaches the bands and the buffer.
  ASSERT_EQ(preview->SetBkFrameColor(10, 200, 30), S_OK);
  const Surface t = Frame();
  EXPECT_EQ(At(t, 150, 10), RGB(10, 200, 30));
  EXPECT_EQ(At(t, 20, kTop + 20), RGB(10, 200, 30));
}

TEST_F(ScanPreviewDrawing, WithoutProportionsTheDrawingFillsTheControlWithTwoScales) {
  PlainLayout();
  ASSERT_EQ(preview->put_KeepProportions(VARIANT_FALSE), S_OK);
  const Doubles point(PointData({{{25.1, 12.6}, 1.0, 1.0}}));
  ASSERT_EQ(preview->SetScanPoints(point.get()), S_OK);
  const Surface s = Frame();
  EXPECT_EQ(At(s, 150, 8), kLine) << "the frame's top edge at the margin";
  EXPECT_EQ(At(s, 150, 291), kLine) << "its bottom edge";
  EXPECT_EQ(At(s, 100, 150), kLine) << "the crosshair through (150, 150)";
  // (25.1, 12.6) at 2.84 and 5.68 pixels per unit: (221, 78); no cycle, so the dark red.
  EXPECT_EQ(At(s, 221, 78), RGB(200, 0, 0));
  EXPECT_EQ(At(s, 220, 77), RGB(200, 0, 0)) << "a dot is 3 x 3";
  EXPECT_EQ(At(s, 223, 78), kFrameColor);
  EXPECT_EQ(CountOf(s, RGB(200, 0, 0)), 9);
}

TEST_F(ScanPreviewDrawing, ColoursPointsByIntensityBrightWhileThePlaneIsValid) {
  ASSERT_EQ(preview->put_DisplayQualityBar(VARIANT_FALSE), S_OK);
  const std::vector<ScanPoint2D> points = {
      {{-25.1, 137.6}, 1.0, 1.0}, {{25.1, 137.6}, 0.0, 1.0}, {{-10.1, 112.4}, 0.5, 1.0}};
  ASSERT_EQ(preview->SetCycle(MakeScanningCycle(Rectangle(points))), S_OK);
  const Surface valid = Frame();
  // Offsets (0, -125): the three land at (78, 43), (221, 43) and (121, 114) of the buffer.
  EXPECT_EQ(At(valid, 78, kTop + 43), RGB(255, 0, 0)) << "saturated";
  EXPECT_EQ(At(valid, 221, kTop + 43), RGB(0, 240, 255)) << "intensity 0";
  EXPECT_EQ(At(valid, 121, kTop + 114), RGB(127, 247, 255)) << "q 127";
  // A cycle without a region: the plane is not valid, the points stay and turn grey.
  ASSERT_EQ(preview->SetCycle(MakeScanningCycle(WithoutRegion({{{0, 125}, 1.0, 1.0}}))), S_OK);
  const Surface invalid = Frame();
  EXPECT_EQ(At(invalid, 78, kTop + 43), RGB(200, 0, 0));
  EXPECT_EQ(At(invalid, 221, kTop + 43), RGB(0, 185, 200));
  EXPECT_EQ(At(invalid, 121, kTop + 114), RGB(72, 192, 200));
  // No cycle: nothing to show.
  ASSERT_EQ(preview->SetCycle(nullptr), S_OK);
  const Surface none = Frame();
  EXPECT_EQ(CountOf(none, RGB(200, 0, 0)), 0);
  EXPECT_EQ(CountOf(none, RGB(0, 185, 200)), 0);
}

TEST_F(ScanPreviewDrawing, TheWarningIconShowsWhileTheLastCycleHadNoFieldOfView) {
  ASSERT_EQ(preview->put_DisplayQualityBar(VARIANT_FALSE), S_OK);
  constexpr COLORREF kYellow = RGB(255, 210, 0);
  // The icon's side: the smaller fifth of the 284 x 142 frame, 28, at (12, 12); its pixel
  // (38, 102) of 128 lands at (20, 34).
  ASSERT_EQ(preview->SetCycle(MakeScanningCycle(Rectangle({}))), S_OK);
  EXPECT_NE(At(Frame(), 20, kTop + 34), kYellow) << "valid: the empty icon";
  ASSERT_EQ(preview->SetCycle(MakeScanningCycle(WithoutRegion({}))), S_OK);
  const Surface warned = Frame();
  EXPECT_EQ(At(warned, 20, kTop + 34), kYellow);
  EXPECT_NE(At(warned, 11, kTop + 34), kYellow) << "left of the icon";
  EXPECT_NE(At(warned, 41, kTop + 34), kYellow) << "right of the icon";
  ASSERT_EQ(preview->put_EnableStatusIcon(VARIANT_FALSE), S_OK);
  EXPECT_NE(At(Frame(), 20, kTop + 34), kYellow);
  ASSERT_EQ(preview->put_EnableStatusIcon(VARIANT_TRUE), S_OK);
  EXPECT_EQ(At(Frame(), 20, kTop + 34), kYellow) << "loaded again";
  ASSERT_EQ(preview->SetCycle(nullptr), S_OK);
  EXPECT_NE(At(Frame(), 20, kTop + 34), kYellow) << "no cycle: the empty icon";
}

TEST_F(ScanPreviewDrawing, TheBarShowsTheMeanOfTheLastFifthOfTheIntensities) {
  // With the bar: the drawing is 259 wide, so 129 high; the bar (275, 8)-(292, 137), 129 high.
  std::vector<double> values(10, 0.3);
  values[8] = values[9] = 1.0;
  ASSERT_EQ(preview->SetCycle(MakeScanningCycle(Rectangle(Intensities(values)))), S_OK);
  Surface s = Frame();
  EXPECT_EQ(At(s, 283, kBarTop + 8), RGB(255, 0, 0)) << "start 8: mean 1, all saturated";
  EXPECT_EQ(At(s, 283, kBarTop + 136), RGB(255, 0, 0));
  EXPECT_EQ(At(s, 283, kBarTop + 7), kFrameColor);
  EXPECT_EQ(At(s, 274, kBarTop + 50), kFrameColor);
  EXPECT_EQ(At(s, 292, kBarTop + 50), kFrameColor);

  const auto bar = [&](const std::vector<double>& intensities) {
    const Doubles data(Flatten(Intensities(intensities)));
    EXPECT_EQ(preview->SetScanPoints(data.get()), S_OK);
    return Frame();
  };
  // Mean 0.3: 38 rows of green from the bottom.
  s = bar(std::vector<double>(10, 0.3));
  EXPECT_EQ(At(s, 283, kBarTop + 136), RGB(0, 255, 0));
  EXPECT_EQ(At(s, 283, kBarTop + 99), RGB(0, 255, 0));
  EXPECT_EQ(At(s, 283, kBarTop + 98), kBarEmpty);
  EXPECT_EQ(At(s, 283, kBarTop + 8), kBarEmpty);
  // The last two 0.5 and 1.0: mean 0.75, half saturated: 96 rows of orange.
  values.assign(10, 0.0);
  values[8] = 0.5;
  values[9] = 1.0;
  s = bar(values);
  EXPECT_EQ(At(s, 283, kBarTop + 41), RGB(255, 196, 0));
  EXPECT_EQ(At(s, 283, kBarTop + 40), kBarEmpty);
  // No intensities.
  VARIANT empty;
  VariantInit(&empty);
  ASSERT_EQ(preview->SetScanPoints(empty), S_OK);
  platform::AdvanceManualClock(71);  // emptying asks for no redraw: the timer's shows it
  s = Frame();
  EXPECT_EQ(At(s, 283, kBarTop + 136), kBarEmpty);
  EXPECT_EQ(At(s, 283, kBarTop + 8), kBarEmpty);
}

TEST_F(ScanPreviewDrawing, TheBarCountsWhatIsNotANumberAsNothingAndStaysWithinItsColumn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  ASSERT_EQ(preview->SetFieldOfView(0, 0, 100, 50), S_OK);
  const auto bar = [&](const std::vector<double>& intensities) {
    const Doubles data(Flatten(Intensities(intensities)));
    EXPECT_EQ(preview->SetScanPoints(data.get()), S_OK);
    return Frame();
  };
  Surface s = bar(std::vector<double>(10, nan));
  EXPECT_EQ(At(s, 283, kBarTop + 136), kBarEmpty);
  s = bar(std::vector<double>(10, -5.0));
  EXPECT_EQ(At(s, 283, kBarTop + 136), kBarEmpty) << "a negative mean fills nothing";
  EXPECT_EQ(At(s, 283, kBarTop + 140), kFrameColor) << "and nothing below the bar";
  s = bar({0, 0, 0, 0, 0, 0, 0, 0, nan, 0.6});
  // Start 8: (0 + 0.6) / 2 = 0.3 of 129 rows, none saturated.
  EXPECT_EQ(At(s, 283, kBarTop + 99), RGB(0, 255, 0));
  EXPECT_EQ(At(s, 283, kBarTop + 98), kBarEmpty);
  s = bar(std::vector<double>(10, 1e308));
  EXPECT_EQ(At(s, 283, kBarTop + 8), RGB(255, 0, 0));
}

TEST_F(ScanPreviewDrawing, UserPolygonsShowOnlyInsideTheRegionInUnitsOfItsBand) {
  ASSERT_EQ(preview->put_DisplayQualityBar(VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->put_DisplayRegionOfInterest(VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->put_DisplayFieldOfView(VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->SetFieldOfView(0, -125, 100, 50), S_OK);
  ULONG cell = 0, outline = 0, nothing = 0;
  ASSERT_EQ(preview->CreatePolygon(&cell), S_OK);
  ASSERT_EQ(preview->CreatePolygon(&outline), S_OK);
  ASSERT_EQ(preview->CreatePolygon(&nothing), S_OK);
  // A filled square of +-4 band units, far larger than the region.
  const Doubles square({-4, -4, 4, -4, 4, 4, -4, 4});
  ASSERT_EQ(preview->SetPolygonPoints(cell, square.get(), VARIANT_TRUE), S_OK);
  ASSERT_EQ(preview->SetPolygonFillColor(cell, 0, 0, 255), S_OK);
  ASSERT_EQ(preview->SetPolygonBorderColor(cell, 0, 0, 255), S_OK);
  // (10, 130) lands at (178, 64), (30, 130) at (235, 64).
  EXPECT_EQ(At(Frame(), 178, kTop + 64), kFrameColor) << "no region: no polygons";

  // The region x -20..20, y 110..140: its band is 30 high around 125.
  const Doubles region({-20, 110, 20, 110, 20, 140, -20, 140});
  ASSERT_EQ(preview->SetRegionOfInterest(region.get()), S_OK);
  Surface s = Frame();
  EXPECT_EQ(At(s, 178, kTop + 64), RGB(0, 0, 255)) << "inside the region";
  EXPECT_EQ(At(s, 235, kTop + 64), kFrameColor) << "outside the region";

  // An outline of +-0.5 units: x -7.5..7.5, y 117.5..132.5, left edge at pixel 128, pen 2.
  const Doubles small({-0.5, -0.5, 0.5, -0.5, 0.5, 0.5, -0.5, 0.5});
  ASSERT_EQ(preview->SetPolygonPoints(outline, small.get(), VARIANT_TRUE), S_OK);
  ASSERT_EQ(preview->SetPolygonFilled(outline, VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->SetPolygonBorderColor(outline, 255, 255, 0), S_OK);
  ASSERT_EQ(preview->SetPolygonFilled(cell, VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->SetPolygonBorderColor(cell, 0, 0, 0), S_OK);
  s = Frame();
  EXPECT_EQ(At(s, 128, kTop + 80), RGB(255, 255, 0)) << "the closing edge";
  EXPECT_EQ(At(s, 127, kTop + 80), RGB(255, 255, 0));
  EXPECT_EQ(At(s, 171, kTop + 80), RGB(255, 255, 0)) << "the right edge";
  EXPECT_EQ(At(s, 140, kTop + 80), kFrameColor) << "not filled";
  EXPECT_EQ(At(s, 178, kTop + 64), kFrameColor) << "the square no longer filled";
  ASSERT_EQ(preview->SetPolygonPoints(outline, small.get(), VARIANT_FALSE), S_OK);
  s = Frame();
  EXPECT_EQ(At(s, 128, kTop + 80), kFrameColor) << "open: no closing edge";
  EXPECT_EQ(At(s, 171, kTop + 80), RGB(255, 255, 0));
  ASSERT_EQ(preview->put_DisplayUserPolygons(VARIANT_FALSE), S_OK);
  EXPECT_EQ(At(Frame(), 171, kTop + 80), kFrameColor);
}

TEST_F(ScanPreviewDrawing, TheRegionShadingDarkensWhatLiesUnderIt) {
  PlainLayout();
  ASSERT_EQ(preview->put_DisplayFieldOfView(VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->SetBkFrameColor(200, 200, 200), S_OK);
  const Doubles region({-20, -10, 20, -10, 20, 10, -20, 10});
  ASSERT_EQ(preview->SetRegionOfInterest(region.get()), S_OK);
  const Surface s = Frame();
  // Black at alpha 0x60 over 200: 200 x (255 - 96) / 255 = 124.7.
  const COLORREF shaded = At(s, 150, kTop + 79);
  EXPECT_NEAR(GetRValue(shaded), 125, 1);
  EXPECT_EQ(GetRValue(shaded), GetGValue(shaded));
  EXPECT_EQ(At(s, 250, kTop + 79), RGB(200, 200, 200)) << "outside the region";
}

TEST_F(ScanPreviewDrawing, HighlightingAQuadrantOutlinesItInLightRedAndDarkensTheFrame) {
  PlainLayout();
  ASSERT_EQ(preview->put_HighlightFOVArea(2), S_OK);
  Surface s = Frame();
  // The lower right quadrant (150, 79)-(292, 150).
  EXPECT_EQ(At(s, 200, kTop + 79), kLightRed);
  EXPECT_EQ(At(s, 200, kTop + 149), kLightRed);
  EXPECT_EQ(At(s, 150, kTop + 100), kLightRed);
  EXPECT_EQ(At(s, 291, kTop + 100), kLightRed);
  EXPECT_EQ(At(s, 100, kTop + 79), kDarkLine);
  EXPECT_EQ(At(s, 150, kTop + 30), kDarkLine);
  EXPECT_EQ(At(s, 100, kTop + 8), kDarkLine);
  ASSERT_EQ(preview->put_HighlightFOVArea(0), S_OK);
  s = Frame();
  // The upper left one (8, 8)-(151, 80).
  EXPECT_EQ(At(s, 100, kTop + 79), kLightRed);
  EXPECT_EQ(At(s, 150, kTop + 30), kLightRed);
  EXPECT_EQ(At(s, 200, kTop + 79), kDarkLine);
  ASSERT_EQ(preview->put_HighlightFOVArea(7), S_OK);
  s = Frame();
  EXPECT_EQ(At(s, 100, kTop + 79), kLine) << "7 highlights nothing";
  EXPECT_EQ(At(s, 200, kTop + 149), kLine);
  EXPECT_EQ(CountOf(s, kLightRed), 0);
}

TEST_F(ScanPreviewDrawing, TheBackgroundPictureSitsInTheCentreClippedToTheFrame) {
  ASSERT_EQ(preview->put_DisplayQualityBar(VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->put_DisplayFieldOfView(VARIANT_FALSE), S_OK);
  // A plane 100 x 10: the buffer 300 x 44, 128 from the top, the frame (8, 8)-(292, 36), the
  // centre (150, 22): the 120 x 120 picture spans (90, -38)-(210, 82), clipped to the frame.
  ASSERT_EQ(preview->SetFieldOfView(0, 0, 100, 10), S_OK);
  constexpr int kPlaneTop = 128;
  EXPECT_EQ(At(Frame(), 170, kPlaneTop + 30), kFrameColor) << "not shown by default";
  ASSERT_EQ(preview->put_DisplayBackgroundImage(VARIANT_TRUE), S_OK);
  const Surface s = Frame();
  const COLORREF sphere = At(s, 170, kPlaneTop + 30);
  EXPECT_EQ(GetRValue(sphere), GetGValue(sphere));
  EXPECT_EQ(GetRValue(sphere), GetBValue(sphere));
  EXPECT_GT(GetRValue(sphere), 100) << "the sphere's grey";
  EXPECT_EQ(At(s, 170, kPlaneTop + 37), kFrameColor) << "clipped below the frame";
  EXPECT_EQ(At(s, 91, kPlaneTop + 30), kFrameColor) << "the picture's transparent corner";
}

TEST_F(ScanPreviewDrawing, PaintsCloserThanTheThrottleDrawNothingAndTheTimerCatchesUp) {
  PlainLayout();
  Frame();
  const Doubles point(PointData({{{25.1, 12.6}, 1.0, 1.0}}));
  ASSERT_EQ(preview->SetScanPoints(point.get()), S_OK);
  platform::ui::testing::Pump();  // the request invalidates; its paint comes 0 ms after the last
  EXPECT_EQ(At(Shown(), 221, kTop + 43), kFrameColor);
  platform::AdvanceManualClock(10);
  platform::ui::RenderWindow(host.control());
  EXPECT_EQ(At(Shown(), 221, kTop + 43), kFrameColor) << "10 ms after the last paint";
  platform::ui::testing::Pump();
  EXPECT_EQ(At(Shown(), 221, kTop + 43), kFrameColor) << "nothing left to paint";
  // Within 71 ms the timer asks again.
  platform::AdvanceManualClock(71);
  platform::ui::testing::Pump();
  EXPECT_EQ(At(Shown(), 221, kTop + 43), RGB(200, 0, 0));
}

TEST_F(ScanPreviewDrawing, WithoutRoomForADrawingTheControlShowsItsFrameColourOnly) {
  ASSERT_EQ(preview->SetBkFrameColor(10, 200, 30), S_OK);
  CComQIPtr<IOleInPlaceObject> place(host.unknown());
  const RECT small{0, 0, 14, 14};  // narrower than twice the margin
  ASSERT_EQ(place->SetObjectRects(&small, &small), S_OK);
  const Surface s = Frame();
  ASSERT_EQ(s.width(), 14);
  EXPECT_EQ(CountOf(s, RGB(10, 200, 30)), 14 * 14);
}

TEST_F(ScanPreviewDrawing, CoordinatesAndIntensitiesThatAreNotNumbersOrFarOutAreDrawnNowhere) {
  PlainLayout();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Doubles points(PointData({{{nan, 0}, 1.0, 1.0},
                                  {{1e300, 0}, 1.0, 1.0},
                                  {{0, -1e300}, 1.0, 1.0},
                                  {{inf, -inf}, 1.0, 1.0},
                                  {{10, 10}, nan, 1.0},
                                  {{25.1, 12.6}, 1.0, 1.0}}));
  ASSERT_EQ(preview->SetScanPoints(points.get()), S_OK);
  ULONG id = 0;
  ASSERT_EQ(preview->CreatePolygon(&id), S_OK);
  const Doubles farPolygon({-1e300, 0, 1e300, 0, 0, 1e300});
  ASSERT_EQ(preview->SetPolygonPoints(id, farPolygon.get(), VARIANT_TRUE), S_OK);
  ASSERT_EQ(preview->SetPolygonFillColor(id, 0, 0, 255), S_OK);
  const Doubles region({nan, 0, 10, 0, 10, 10});
  ASSERT_EQ(preview->SetRegionOfInterest(region.get()), S_OK);
  Surface s = Frame();
  EXPECT_EQ(CountOf(s, RGB(200, 0, 0)), 9) << "only the one point that can be drawn";
  EXPECT_EQ(At(s, 178, kTop + 50), kFrameColor) << "(10, 10) has no intensity";
  EXPECT_EQ(CountOf(s, RGB(0, 0, 255)), 0);
  // A drawable region with a polygon that is not: the region shades, the polygon is skipped.
  const Doubles square({-20, -10, 20, -10, 20, 10, -20, 10});
  ASSERT_EQ(preview->SetRegionOfInterest(square.get()), S_OK);
  s = Frame();
  EXPECT_EQ(CountOf(s, RGB(0, 0, 255)), 0);
}

TEST_F(ScanPreviewDrawing, TheSceneScannersViewOfItsSphere) {
  const controls_test::SphereScan scan = controls_test::ScanOfTheSphere(controls_test::MiddleOfThePath());
  ASSERT_GT(scan.spec.points.size(), 10u);
  CComPtr<ICycleScanning> cycle = MakeScanningCycle(scan);
  ASSERT_EQ(preview->put_DisplayQualityBar(VARIANT_FALSE), S_OK);
  ASSERT_EQ(preview->SetCycle(cycle), S_OK);
  const Surface s = Frame();
  platform::AdvanceManualClock(40);  // the host's render paints the control once more
  host.Snapshot("scanpreview_sphere");

  // Where the last point of the line (drawn last, so over its neighbours) lands and its colour,
  // from the cycle's own values by the layout and mapping rules.
  FieldOfView fov{};
  ASSERT_EQ(cycle->GetFieldOfView(&fov), S_OK);
  std::vector<ScanPoint2D> points(scan.spec.points.size());
  ULONG length = 0, required = 0;
  ASSERT_EQ(cycle->GetScannerPoints(static_cast<ULONG>(points.size()), &length, points.data(), &required), S_OK);
  ASSERT_EQ(length, points.size());
  const ScanPoint2D& p = points[length - 1];
  double d = 284, e = 284;
  if (e / d > fov.height / fov.width) {
    e = std::trunc(fov.height * d / fov.width);
  } else {
    d = std::trunc(fov.width * e / fov.height);
  }
  const double scale = e / d > fov.height / fov.width ? d / fov.width : e / fov.height;
  const int left = (300 - static_cast<int>(d + 16)) / 2, top = (300 - static_cast<int>(e + 16)) / 2;
  const int cx = static_cast<int>(d + 16) / 2, cy = static_cast<int>(e + 16) / 2;
  const int px = static_cast<int>((p.position[0] - fov.center[0]) * scale + cx);
  const int py = static_cast<int>(cy - (p.position[1] - fov.center[1]) * scale);
  const int q = static_cast<int>(p.intensity * 255.0);
  const COLORREF expected = q >= 255 ? RGB(255, 0, 0) : RGB(std::max(0, q), q / 16 + 240, 255);
  EXPECT_EQ(At(s, left + px, top + py), expected) << "q " << q;
}
