// Image interpolators on rendered frames: the columns examined, tracking, fragment removal,
// segment qualities, smoothing, the intensity and reflectivity gates, scale and window
// origin, and the reflection filter's choice in the image-based walk.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

using laserimage::Frame;
using laserimage::Line;

struct Interpolators {
  MInterpolatorSettings settings;
  MColumnInterpolatorWeighedAverage wa;
  MImageInterpolatorColumnBased column;
  MImageInterpolatorImageBased image;
  MScanStripePixel output;
  MScanImage frame;

  Interpolators() {
    wa.SetRowMargin(0);
    column.SetColumnInterpolator(&wa);
    wa.SetOwner(&column);
  }
  MColumnInterpolatorWeighedAverageSettings& Column() { return settings.GetColumnInterpolatorSettings(); }
  MImageInterpolatorSettings& Image() { return settings.GetImageInterpolatorSettings(); }
  const MArray<MScanPixel>& Run(MImageInterpolator& ip, const Frame& f) {
    frame = laserimage::Render(f);
    return Run(ip);
  }
  const MArray<MScanPixel>& Run(MImageInterpolator& ip) {
    ip.SetSettings(settings);
    ip.SetScanImage(&frame);
    ip.SetOutput(&output);
    EXPECT_TRUE(ip.Execute());
    return output.GetPixels();
  }
  std::vector<int> Columns() const {
    std::vector<int> c;
    for (int i = 0; i < output.GetPixels().GetSize(); ++i) {
      c.push_back(static_cast<int>(std::lround(output.GetPixels()[i].GetRelativeCaptureTime())));
    }
    return c;
  }
};

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int c = first; c <= last; ++c) v.push_back(c);
  return v;
}

Frame Flat(int columns = 40, int rows = 40) {
  Frame f;
  f.columns = columns;
  f.rows = rows;
  return f;
}

// A line at `row` over columns [first, end).
Line At(double row, int first = 0, int end = 1 << 30) {
  Line l;
  l.row0 = row;
  l.firstColumn = first;
  l.endColumn = end;
  return l;
}

TEST(ImageInterpolators, EdgeColumnsAreNeverExamined) {
  for (bool imageBased : {false, true}) {
    Interpolators ip;
    MImageInterpolator& which = imageBased ? static_cast<MImageInterpolator&>(ip.image) : ip.column;
    Frame edges = Flat();
    for (int c : {0, 1, 38, 39}) edges.lines.push_back(At(20.0, c, c + 1));
    EXPECT_EQ(ip.Run(which, edges).GetSize(), 0) << imageBased;
    Frame full = Flat();
    full.lines.push_back(At(20.0));
    ip.Run(which, full);
    EXPECT_EQ(ip.Columns(), Range(2, 37)) << imageBased;
  }
}

TEST(ImageInterpolators, MissingInputs) {
  Interpolators ip;
  EXPECT_FALSE(ip.column.Execute());
  EXPECT_FALSE(ip.image.Execute());
  ip.column.SetScanImage(&ip.frame);
  ip.column.SetOutput(&ip.output);
  EXPECT_FALSE(ip.column.Execute());  // the frame has no pixels
  MImageInterpolatorColumnBased alone;
  ip.frame = laserimage::Render(Flat());
  alone.SetScanImage(&ip.frame);
  alone.SetOutput(&ip.output);
  EXPECT_FALSE(alone.Execute());  // no column interpolator
}

// With the nearest-run search the line is followed from the row found in the last column
// where it was seen, across columns where it is missing.
TEST(ImageInterpolators, ColumnWalkKeepsTheLastRow) {
  Interpolators ip;
  ip.Column().TruePeak = false;
  ip.Column().Columns = 1;
  Frame f = Flat(40, 100);
  f.lines.push_back(At(20.0, 0, 10));
  f.lines.push_back(At(23.0, 14, 40));
  f.lines.push_back(At(75.0, 14, 40));  // nearer to the first start row, 50
  const MArray<MScanPixel>& pixels = ip.Run(ip.column, f);
  ASSERT_EQ(pixels.GetSize(), 8 + 24);
  for (int i = 0; i < pixels.GetSize(); ++i) {
    EXPECT_NEAR(pixels[i].GetCoordinate().y, i < 8 ? 20.0 : 23.0, 1e-9) << i;
  }
}

struct FragmentCase {
  const char* name;
  std::vector<Line> lines;
  std::vector<int> columns;
};

class Fragments : public ::testing::TestWithParam<FragmentCase> {};

TEST_P(Fragments, ShortFragmentsAreRemoved) {
  Interpolators ip;
  ip.Column().Columns = 1;
  Frame f = Flat(200, 100);
  f.lines = GetParam().lines;
  ip.Run(ip.column, f);
  EXPECT_EQ(ip.Columns(), GetParam().columns);
}

std::vector<int> Join(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Fragments,
    ::testing::Values(
        FragmentCase{"two_after_a_row_break", {At(20, 0, 50), At(70, 50, 52), At(20, 52, 200)},
                     Join(Range(2, 49), Range(52, 197))},
        FragmentCase{"three_after_a_row_break_stay", {At(20, 0, 50), At(70, 50, 53), At(20, 53, 200)},
                     Range(2, 197)},
        FragmentCase{"first_fragment_of_three", {At(20, 0, 5), At(70, 5, 200)}, Range(5, 197)},
        FragmentCase{"first_fragment_of_four_stays", {At(20, 0, 6), At(70, 6, 200)}, Range(2, 197)},
        FragmentCase{"two_after_61_columns", {At(20, 0, 11), At(20, 71, 73)}, Range(2, 10)},
        FragmentCase{"two_after_60_columns_stay", {At(20, 0, 11), At(20, 70, 72)},
                     Join(Range(2, 10), Range(70, 71))}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageInterpolators, QualitiesGrowTowardsTheSegmentMiddle) {
  Interpolators ip;
  ip.Column().Columns = 1;
  Frame f = Flat(100, 40);
  f.lines = {At(20, 2, 7), At(20, 13, 100)};
  const MArray<MScanPixel>& pixels = ip.Run(ip.column, f);
  ASSERT_GT(pixels.GetSize(), 5);
  // 0.1 mm per pixel / max(1, 0.5) x 50 = 5 per step from the nearer end.
  const float expected[] = {0, 5, 10, 5, 0};
  for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(pixels[i].GetQuality(), expected[i]) << i;
  EXPECT_EQ(ip.column.GetSegmentBounds()[1], 5);
}

TEST(ImageInterpolators, SmoothingAveragesWithTheNeighbours) {
  for (double smooth : {0.0, 1.0}) {
    Interpolators ip;
    ip.Column().Columns = 1;
    ip.Image().Smooth = smooth;
    Frame f = Flat(40, 40);
    for (int c = 0; c < 40; ++c) f.lines.push_back(At(c % 2 ? 22.0 : 20.0, c, c + 1));
    const MArray<MScanPixel>& pixels = ip.Run(ip.column, f);
    ASSERT_EQ(pixels.GetSize(), 36);
    EXPECT_NEAR(pixels[0].GetCoordinate().y, 20.0, 1e-9);
    // Column 3 (row 22) between two rows of 20.
    EXPECT_NEAR(pixels[1].GetCoordinate().y, smooth == 0.0 ? 22.0 : 62.0 / 3.0, 1e-9) << smooth;
  }
}

TEST(ImageInterpolators, ReflectivityFormula) {
  Interpolators ip;
  ip.settings.GetImageInterpolatorSettings().MaxReflectivity = 255.0;
  ip.image.SetSettings(ip.settings);
  ip.frame.DynamicSettings.SetRSW(2);
  ip.image.SetScanImage(&ip.frame);
  const double c = 1.0 / (2 * 511.0);
  EXPECT_EQ(ip.image.Reflectivity(std::nextafter(c, 0.0), 1.0), 0.0);
  EXPECT_DOUBLE_EQ(ip.image.Reflectivity(c, 1.0), 1.0);
  EXPECT_DOUBLE_EQ(ip.image.Reflectivity(255.0, 1.0), 120.0);
  ip.frame.DynamicSettings.SetRSW(-1);  // no width: c = 1
  EXPECT_EQ(ip.image.Reflectivity(0.99, 1.0), 0.0);
  EXPECT_DOUBLE_EQ(ip.image.Reflectivity(255.0, 1.0), 120.0);
}

// With EALP values and DLPC, MinThreshold applies to the reflectivity; otherwise to the
// intensity above the black level.
TEST(ImageInterpolators, IntensityGate) {
  const struct {
    bool dlpc;
    LONG ealp;
    int points;
    SHORT reflectivity;
  } cases[] = {{false, 1000, 36, 1}, {true, 1000, 0, 0}, {true, 1, 36, 117}};
  for (const auto& c : cases) {
    Interpolators ip;
    ip.Column().Columns = 1;
    Frame f = Flat();
    f.lines.push_back(At(20.0));
    ip.frame = laserimage::Render(f);
    ip.frame.HasEALP = true;
    for (int k = 0; k < ip.frame.EALPValues.GetSize(); ++k) ip.frame.EALPValues[k] = c.ealp;
    ip.frame.DynamicSettings.SetDLPC(c.dlpc);
    ip.frame.DynamicSettings.SetRSW(1);
    const MArray<MScanPixel>& pixels = ip.Run(ip.column);
    ASSERT_EQ(pixels.GetSize(), c.points) << c.dlpc << " " << c.ealp;
    EXPECT_TRUE(ip.output.GetEALP());
    EXPECT_EQ(ip.output.GetDLPC(), c.dlpc);
    if (c.points == 0) continue;
    EXPECT_EQ(pixels[0].GetEALP(), static_cast<SHORT>(c.ealp));
    EXPECT_EQ(pixels[0].GetReflectivity(), c.reflectivity);
  }
  // Without EALP values a peak less than MinThreshold above its black level goes.
  Interpolators ip;
  ip.Column().MinThreshold = 50;
  Frame f = Flat();
  f.background = 40;
  Line dim = At(20.0);
  dim.peak = 45;  // above MinThreshold in value, 45 above the black level
  f.lines.push_back(dim);
  EXPECT_EQ(ip.Run(ip.column, f).GetSize(), 0);
}

TEST(ImageInterpolators, ScaleAndWindowOrigin) {
  Interpolators ip;
  ip.Column().Columns = 1;
  Frame f = Flat();
  f.lines.push_back(At(20.0));
  ip.frame = laserimage::Render(f);
  ip.frame.SetScale(2.0, 3.0);
  ip.frame.OriginU = 5;
  ip.frame.OriginV = 7;
  const MArray<MScanPixel>& pixels = ip.Run(ip.column);
  ASSERT_EQ(pixels.GetSize(), 36);
  // Transposed frames: x by the second factor, y by the first; origin (OriginV, OriginU).
  EXPECT_NEAR(pixels[0].GetCoordinate().x, 3.0 * 2 + 7, 1e-9);
  EXPECT_NEAR(pixels[0].GetCoordinate().y, 2.0 * 20 + 5, 1e-9);
}

// A short reflection below the line overlaps it: the image-based walk keeps the line alone.
TEST(ImageInterpolators, ImageBasedWalkDropsAReflection) {
  Interpolators ip;
  Frame f = Flat(120, 120);
  f.lines.push_back(At(50.0));
  Line reflection = At(80.0, 60, 69);
  reflection.peak = 100;
  f.lines.push_back(reflection);
  const MArray<MScanPixel>& pixels = ip.Run(ip.image, f);
  ASSERT_EQ(pixels.GetSize(), 116);
  for (int i = 0; i < pixels.GetSize(); ++i) EXPECT_NEAR(pixels[i].GetCoordinate().y, 50.0, 1e-6) << i;
  // The column-based walk takes the brightest peak of each column, which is the line too.
  ip.Run(ip.column, f);
  EXPECT_EQ(ip.output.GetPixels().GetSize(), 116);
}

}  // namespace
