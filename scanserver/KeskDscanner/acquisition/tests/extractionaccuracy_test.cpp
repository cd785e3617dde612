// Extraction of rendered laser lines of known geometry: the line centre recovered within
// 0.05 pixel for widths of 1 to 2 pixels, peak 200 and noise, by both image interpolators,
// with the class defaults and the built-in settings document, in both frame orientations.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

enum class Walk { Column, Image };

// The parameters are the line's sigma, the interpolator, whether the settings come from the
// default document, and whether the frame is mirrored: 3 x 2 x 2 x 2, or 24 cases.
class Accuracy : public ::testing::TestWithParam<std::tuple<double, Walk, bool, bool>> {};

TEST_P(Accuracy, LineCentreWithinFiveHundredthsOfAPixel) {
  const auto [sigma, walk, document, mirrored] = GetParam();
  laserimage::Frame f;
  f.columns = 400;
  f.rows = 160;
  f.background = 12;
  f.noise = 3.0;
  f.seed = static_cast<std::uint32_t>(sigma * 10);
  f.mirrored = mirrored;
  laserimage::Line line;
  line.row0 = 40.3;
  line.slope = 0.13;
  line.curvature = -1.2e-4;
  line.sigma = sigma;
  line.peak = 200;
  f.lines.push_back(line);
  MScanImage frame = laserimage::Render(f);

  MInterpolatorSettings settings =
      document ? GetDefaultProcessingSettings().GetInterpolatorSettings() : MInterpolatorSettings();
  MColumnInterpolatorWeighedAverage wa;
  wa.SetRowMargin(0);
  // The column interpolator and its owner point at each other. Both links are set before Execute,
  // and both objects live to the end of the test.
  MImageInterpolatorColumnBased column;
  column.SetColumnInterpolator(&wa);
  wa.SetOwner(&column);
  MImageInterpolatorImageBased image;
  // The cast gives both branches the base class as their common type, so the reference binds to
  // the chosen object itself.
  MImageInterpolator& ip = walk == Walk::Column ? static_cast<MImageInterpolator&>(column) : image;
  ip.SetSettings(settings);
  MScanStripePixel output;
  ip.SetScanImage(&frame);
  ip.SetOutput(&output);
  ASSERT_TRUE(ip.Execute());

  int u = 0;
  int v = 0;
  frame.GetWindowOrigin(&u, &v);
  const MArray<MScanPixel>& pixels = output.GetPixels();
  // Without this bound on the 400 columns, a handful of good points would pass the accuracy check.
  ASSERT_GE(pixels.GetSize(), 390);
  double worst = 0.0;
  for (int i = 0; i < pixels.GetSize(); ++i) {
    // Points carry the window's origin, while the line is described in frame coordinates, so the
    // origin is taken off first.
    const double x = pixels[i].GetCoordinate().x - u;
    const double y = pixels[i].GetCoordinate().y - v;
    worst = std::max(worst, std::fabs(y - line.Row(x)));
  }
  EXPECT_LT(worst, 0.05);
  RecordProperty("worst", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Widths, Accuracy,
                         ::testing::Combine(::testing::Values(1.0, 1.5, 2.0),
                                            ::testing::Values(Walk::Column, Walk::Image),
                                            ::testing::Bool(), ::testing::Bool()));

}  // namespace
