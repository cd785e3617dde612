// Column interpolators on hand-made columns: the three peak searches, the window and its
// refusals, the centre over one and several columns, and the tracking row.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mcolumninterpolator.h"
#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

struct SearchCase {
  const char* name;
  std::vector<int> column;
  int startRow;
  bool truePeak;
  double doublePeakFilter;
  bool found;
  int row;
  int intensity;
  int secondPeak;
};

class MaxIntensity : public ::testing::TestWithParam<SearchCase> {};

TEST_P(MaxIntensity, FindsThePeakRow) {
  const SearchCase& c = GetParam();
  MColumnInterpolatorMaxIntensitySettings settings;
  settings.TruePeak = c.truePeak;
  settings.DoublePeakFilter = c.doublePeakFilter;
  settings.DoublePeakDistance = 2;
  MColumnInterpolatorMaxIntensity ci;
  ci.SetRowMargin(0);
  ci.SetSettings(&settings);
  std::vector<BYTE> bytes(c.column.begin(), c.column.end());
  ASSERT_TRUE(ci.Start(bytes.data() + c.startRow, c.startRow, 1, static_cast<int>(bytes.size())));
  ASSERT_EQ(ci.Run(), c.found) << c.name;
  if (!c.found) return;
  EXPECT_EQ(ci.GetCurrentRow(), c.row) << c.name;
  EXPECT_EQ(ci.GetPosition(), c.row) << c.name;
  EXPECT_EQ(ci.GetIntensity(), c.intensity) << c.name;
  EXPECT_EQ(ci.GetCurrentPixel(), bytes.data() + c.row) << c.name;
  EXPECT_EQ(ci.GetSecondPeak(), c.secondPeak) << c.name;
}

// MinThreshold is 50 throughout.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaxIntensity,
    ::testing::Values(
        SearchCase{"run at the start row", {0, 60, 0, 0, 0}, 1, false, 0.6, true, 1, 60, 0},
        SearchCase{"lower row wins at equal distance", {0, 60, 0, 70, 0}, 2, false, 0.6, true, 3, 70, 0},
        SearchCase{"nearer upper row first", {0, 60, 0, 0, 70}, 2, false, 0.6, true, 1, 60, 0},
        SearchCase{"run climbs to its maximum", {0, 0, 55, 80, 90, 60, 0}, 0, false, 0.6, true, 4, 90, 0},
        SearchCase{"probe stops at the edge", {0, 0, 0, 0, 0, 0, 51}, 1, false, 0.6, true, 6, 51, 0},
        SearchCase{"no run", {0, 10, 20, 49, 0}, 2, false, 0.6, false, 0, 0, 0},
        SearchCase{"global maximum keeps the first", {0, 90, 10, 90, 0}, 0, true, 0.0, true, 1, 90, 0},
        SearchCase{"global maximum below threshold", {0, 49, 10, 0}, 0, true, 0.0, false, 0, 0, 0},
        SearchCase{"second-peak search keeps the last", {0, 90, 10, 10, 90, 0}, 0, true, 0.6, true, 4, 90, 90},
        SearchCase{"second peak beyond the distance", {0, 200, 10, 10, 120, 0}, 0, true, 0.6, true, 1, 200, 120},
        SearchCase{"no second peak within the distance", {0, 200, 150, 100, 10, 0}, 0, true, 0.6, true, 1, 200, 10},
        SearchCase{"peak equal to the threshold", {0, 10, 50, 10, 0}, 0, true, 0.6, true, 2, 50, 1},
        SearchCase{"peak below the threshold", {0, 10, 49, 10, 0}, 0, true, 0.6, false, 0, 0, 0}),
    [](const auto& info) {
      std::string name = info.param.name;
      for (char& ch : name) ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return name;
    });

// A row window that leaves no row of the column: no line, even with a threshold of 0.
TEST(MaxIntensitySecondPeak, EmptyRowWindowFindsNothing) {
  MColumnInterpolatorMaxIntensitySettings settings;
  settings.MinThreshold = 0;
  MColumnInterpolatorMaxIntensity ci;
  ci.SetRowMargin(0);
  ci.SetSettings(&settings);
  std::vector<BYTE> column(20, 100);
  ASSERT_TRUE(ci.Start(column.data(), 0, 1, 20));
  ci.SetRowWindow(40, 60, true);
  EXPECT_FALSE(ci.Run());
  ci.SetRowWindow(5, 5, true);
  EXPECT_FALSE(ci.Run());
  ci.SetRowWindow(5, 6, true);
  EXPECT_TRUE(ci.Run());
  EXPECT_EQ(ci.GetCurrentRow(), 5);
}

// The block-skipping second-peak search gives what the plain search gives, on contiguous,
// mirrored and strided columns, with and without a row window.
TEST(MaxIntensitySecondPeak, FastPathMatchesStridedColumn) {
  MColumnInterpolatorMaxIntensitySettings settings;
  std::mt19937 random(7);
  const SHORT distances[] = {5, 0, -2, 1, 15, 40};
  for (int trial = 0; trial < 1800; ++trial) {
    settings.DoublePeakDistance = distances[trial / 9 % 6];
    const int rows = 20 + static_cast<int>(random() % 300);
    std::vector<BYTE> plain(rows);
    const int peakRow = static_cast<int>(random() % rows);
    for (int r = 0; r < rows; ++r) {
      const int d = r - peakRow;
      const int range[] = {256, 40, 4};
      plain[r] = static_cast<BYTE>(std::min<int>(255, random() % range[trial % 3] +
                                                          (d * d < 9 ? 150 : 0)));
    }
    std::vector<BYTE> strided(2 * rows);
    std::vector<BYTE> reversed(rows);
    for (int r = 0; r < rows; ++r) {
      strided[2 * r] = plain[r];
      reversed[rows - 1 - r] = plain[r];
    }
    const bool window = trial % 4 == 1;
    auto run = [&](BYTE* rowZero, int stride, int& row, double& second) {
      MColumnInterpolatorMaxIntensity ci;
      ci.SetRowMargin(static_cast<SHORT>(trial / 3 % 3));
      ci.SetSettings(&settings);
      ci.SetRowWindow(rows / 4, rows - rows / 5, window);
      EXPECT_TRUE(ci.Start(rowZero, 0, stride, rows));
      const bool found = ci.Run();
      row = ci.GetCurrentRow();
      second = ci.GetSecondPeak();
      return found;
    };
    int rowA = 0, rowB = 0, rowC = 0;
    double secondA = 0, secondB = 0, secondC = 0;
    const bool a = run(plain.data(), 1, rowA, secondA);
    const bool b = run(strided.data(), 2, rowB, secondB);
    const bool c = run(reversed.data() + rows - 1, -1, rowC, secondC);
    ASSERT_EQ(a, b) << trial;
    ASSERT_EQ(a, c) << trial;
    if (!a) continue;
    ASSERT_EQ(rowA, rowB) << trial;
    ASSERT_EQ(rowA, rowC) << trial;
    ASSERT_EQ(secondA, secondB) << trial;
    ASSERT_EQ(secondA, secondC) << trial;
  }
}

// The weighed average through the column-based image interpolator: 12 identical columns,
// the point of column 5 read back.
struct WeighedAverage {
  MInterpolatorSettings settings;
  MColumnInterpolatorWeighedAverage column;
  MImageInterpolatorColumnBased image;
  MScanStripePixel output;
  MScanImage frame;

  WeighedAverage() {
    column.SetRowMargin(0);
    image.SetColumnInterpolator(&column);
    column.SetOwner(&image);
    settings.GetSpoilerSettings().AR = true;
    wa().MinThreshold = 50;
    wa().MinRange = 1;
    wa().Columns = 1;
  }
  MColumnInterpolatorWeighedAverageSettings& wa() { return settings.GetColumnInterpolatorSettings(); }
  // The point found in column 5, if any.
  const MScanPixel* Run(const std::vector<int>& values) {
    frame = laserimage::FromColumn(values, 12);
    image.SetSettings(settings);
    image.SetScanImage(&frame);
    image.SetOutput(&output);
    EXPECT_TRUE(image.Execute());
    for (int i = 0; i < output.GetPixels().GetSize(); ++i) {
      const MScanPixel& p = output.GetPixels()[i];
      if (p.GetRelativeCaptureTime() == 5.0) return &p;
    }
    return nullptr;
  }
};

// A symmetric peak: centre on its middle row; black level from the window edges; slope from
// the window length.
TEST(WeighedAverage, SymmetricPeakCentre) {
  WeighedAverage wa;
  const MScanPixel* p = wa.Run({10, 10, 10, 10, 20, 60, 150, 200, 150, 60, 20, 10, 10, 10, 10});
  ASSERT_NE(p, nullptr);
  EXPECT_DOUBLE_EQ(p->GetCoordinate().y, 7.0);
  EXPECT_DOUBLE_EQ(p->GetCoordinate().x, 5.0);
  EXPECT_EQ(p->GetBackgroundLevel(), 10);
  EXPECT_FLOAT_EQ(p->GetIntensity(), 200.0f);
  // threshold 0.1 * 200 + 0.9 * 10 = 29; window rows 3 .. 11: 9 rows.
  EXPECT_EQ(wa.column.GetThreshold(), 29);
  EXPECT_FLOAT_EQ(p->GetQuality(), static_cast<float>((200.0 - 29.0) / 9.0));
}

TEST(WeighedAverage, SecondPeakRatio) {
  // P 200, black 10: a second peak up to 0.6 x 190 + 10 = 124 passes.
  for (int second : {124, 125}) {
    WeighedAverage wa;
    wa.wa().DoublePeakDistance = 5;
    std::vector<int> v(40, 10);
    v[8] = 100;
    v[9] = 200;
    v[10] = 100;
    v[30] = second;
    EXPECT_EQ(wa.Run(v) != nullptr, second == 124) << second;
  }
}

TEST(WeighedAverage, WindowMustExceedMinRange) {
  // Window rows 7 .. 11 around the peak at 9: width last - first - 1 = 3.
  const std::vector<int> v = {10, 10, 10, 10, 10, 10, 10, 10, 120, 200, 120, 10, 10, 10, 10, 10};
  for (SHORT minRange : {2, 3}) {
    WeighedAverage wa;
    wa.wa().MinRange = minRange;
    EXPECT_EQ(wa.Run(v) != nullptr, minRange == 2) << minRange;
  }
}

TEST(WeighedAverage, PeakCutByTheLastRow) {
  WeighedAverage wa;
  // The window runs into the last row, whose value 60 exceeds the first edge (10) by more
  // than a tenth of the rise 200 - 10.
  EXPECT_EQ(wa.Run({10, 10, 10, 10, 10, 10, 10, 10, 40, 120, 200, 150, 60}), nullptr);
  // An edge of 20 at the last row is within a tenth: accepted.
  EXPECT_NE(wa.Run({10, 10, 10, 10, 10, 10, 10, 10, 40, 120, 200, 150, 20}), nullptr);
}

TEST(WeighedAverage, PeakAtRowZeroStartsTheWindowAtRowOne) {
  MColumnInterpolatorWeighedAverageSettings settings;
  settings.Columns = 1;
  settings.DoublePeakFilter = 0.0;  // the global maximum, which looks at row 0
  settings.MinRange = 0;
  MColumnInterpolatorWeighedAverage ci;
  ci.SetRowMargin(0);
  ci.SetSettings(&settings);
  MImageInterpolatorColumnBased owner;
  ci.SetOwner(&owner);
  std::vector<BYTE> v = {200, 180, 100, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  ASSERT_TRUE(ci.Start(v.data() + 4, 4, 1, static_cast<int>(v.size())));
  // The edge at row 0 is the peak itself, so nothing weighs above the threshold.
  EXPECT_FALSE(ci.Run());
  EXPECT_EQ(ci.GetWindowFirstRow(), 1);
  EXPECT_EQ(ci.GetWindowLastRow(), 3);
}

TEST(WeighedAverage, NothingAboveTheThreshold) {
  for (bool area : {false, true}) {
    WeighedAverage wa;
    wa.wa().UseArea = area;
    EXPECT_EQ(wa.Run(std::vector<int>(30, 100)), nullptr) << area;
  }
}

// Columns 1 and 2 use one column; 3 uses one column through the multi-column sums, which adds
// the area term; 5 uses three columns.
TEST(WeighedAverage, ColumnWindow) {
  const std::vector<int> v = {10, 10, 10, 10, 20, 60, 150, 200, 150, 60, 20, 10, 10, 10, 10};
  // Weights above the threshold 29: 31, 121, 171, 121, 31 = 475.
  const struct {
    LONG columns;
    double intensity;
  } cases[] = {{1, 200.0}, {2, 200.0}, {3, 200.0 + 0.0475}, {5, 200.0 + 0.0475}};
  for (const auto& c : cases) {
    WeighedAverage wa;
    wa.wa().Columns = c.columns;
    const MScanPixel* p = wa.Run(v);
    ASSERT_NE(p, nullptr) << c.columns;
    EXPECT_FLOAT_EQ(p->GetIntensity(), static_cast<float>(c.intensity)) << c.columns;
    EXPECT_DOUBLE_EQ(p->GetCoordinate().y, 7.0) << c.columns;
  }
}

TEST(WeighedAverage, ColumnsFiveAveragesThreeColumns) {
  // Column c holds its peak at row 6 + (c == 6): the centre of column 5 uses columns 4 to 6.
  WeighedAverage wa;
  wa.wa().Columns = 5;
  MScanImage frame = laserimage::FromColumn(std::vector<int>(16, 10), 12);
  for (int c = 0; c < 12; ++c) {
    const int top = c == 6 ? 7 : 6;
    *frame.Image.GetPixelAddress(top - 1, c) = 100;
    *frame.Image.GetPixelAddress(top, c) = 200;
    *frame.Image.GetPixelAddress(top + 1, c) = 100;
  }
  wa.frame = frame;
  wa.image.SetSettings(wa.settings);
  wa.image.SetScanImage(&wa.frame);
  wa.image.SetOutput(&wa.output);
  ASSERT_TRUE(wa.image.Execute());
  const MScanPixel* p = nullptr;
  for (int i = 0; i < wa.output.GetPixels().GetSize(); ++i) {
    if (wa.output.GetPixels()[i].GetRelativeCaptureTime() == 5.0) p = &wa.output.GetPixels()[i];
  }
  ASSERT_NE(p, nullptr);
  // Threshold 29; weights 71, 171, 71 in each of columns 4 to 6, one row lower in column 6.
  EXPECT_DOUBLE_EQ(p->GetCoordinate().y, 19.0 / 3.0);
  EXPECT_DOUBLE_EQ(p->GetCoordinate().x, 5.0);
}

TEST(WeighedAverage, AreaCentreOfASymmetricProfile) {
  WeighedAverage wa;
  wa.wa().UseArea = true;
  const MScanPixel* p = wa.Run({10, 10, 10, 10, 10, 50, 130, 200, 130, 50, 10, 10, 10, 10, 10});
  ASSERT_NE(p, nullptr);
  EXPECT_NEAR(p->GetCoordinate().y, 7.0, 1e-12);
}

// Far down the column the area centre is as exact as near its top.
TEST(WeighedAverage, AreaCentreFarDownTheColumn) {
  WeighedAverage wa;
  wa.wa().UseArea = true;
  std::vector<int> v(1000, 10);
  const int m = 900;
  v[m - 2] = 50;
  v[m - 1] = 130;
  v[m] = 200;
  v[m + 1] = 150;
  v[m + 2] = 40;
  const MScanPixel* p = wa.Run(v);
  ASSERT_NE(p, nullptr);
  const double far = p->GetCoordinate().y;
  std::vector<int> top(v.begin() + (m - 20), v.begin() + (m + 40));
  const MScanPixel* q = wa.Run(top);
  ASSERT_NE(q, nullptr);
  EXPECT_NEAR(far - (m - 20), q->GetCoordinate().y, 1e-9);
}

TEST(WeighedAverage, BackgroundRemovalFollowsEachColumnsBackground) {
  // Column 4 has a background of 10 and its peak at row 6, the others 30 and row 7. With
  // removal column 4's threshold is 20 lower than column 5's (49), so its profile weighs as
  // much as theirs.
  auto frame = [] {
    MScanImage f = laserimage::FromColumn(std::vector<int>(16, 30), 12);
    for (int c = 0; c < 12; ++c) {
      const int bg = c == 4 ? 10 : 30;
      const int top = c == 4 ? 6 : 7;
      for (int r = 0; r < 16; ++r) *f.Image.GetPixelAddress(r, c) = static_cast<BYTE>(bg);
      *f.Image.GetPixelAddress(top - 1, c) = static_cast<BYTE>(bg + 100);
      *f.Image.GetPixelAddress(top, c) = static_cast<BYTE>(bg + 190);
      *f.Image.GetPixelAddress(top + 1, c) = static_cast<BYTE>(bg + 100);
    }
    return f;
  };
  const struct {
    BYTE removal;
    double x, y;
  } cases[] = {{1, 5.0, 6660.0 / 999.0}, {0, 4755.0 / 939.0, 6300.0 / 939.0}};
  for (const auto& c : cases) {
    WeighedAverage wa;
    wa.wa().Columns = 5;
    wa.wa().BackgroundRemovalType = c.removal;
    wa.frame = frame();
    wa.image.SetSettings(wa.settings);
    wa.image.SetScanImage(&wa.frame);
    wa.image.SetOutput(&wa.output);
    ASSERT_TRUE(wa.image.Execute());
    const MScanPixel* p = nullptr;
    for (int i = 0; i < wa.output.GetPixels().GetSize(); ++i) {
      if (wa.output.GetPixels()[i].GetRelativeCaptureTime() == 5.0) p = &wa.output.GetPixels()[i];
    }
    ASSERT_NE(p, nullptr);
    EXPECT_DOUBLE_EQ(p->GetCoordinate().x, c.x) << int(c.removal);
    EXPECT_DOUBLE_EQ(p->GetCoordinate().y, c.y) << int(c.removal);
  }
}

// The next column starts at the integer part of the centre + 0.49.
TEST(WeighedAverage, TrackingRowRounding) {
  const struct {
    int lower;  // row 9; rows 6 to 8 hold 100, 200, 200 over a background of 10
    double centre;
    int nextRow;
  } cases[] = {{100, 7.5, 7}, {103, 3657.0 / 487.0, 7}, {104, 3666.0 / 488.0, 8}};
  for (const auto& c : cases) {
    MColumnInterpolatorWeighedAverageSettings settings;
    settings.Columns = 1;
    MColumnInterpolatorWeighedAverage ci;
    ci.SetRowMargin(0);
    ci.SetSettings(&settings);
    MImageInterpolatorColumnBased owner;
    ci.SetOwner(&owner);
    std::vector<BYTE> v(16, 10);
    v[6] = 100;
    v[7] = 200;
    v[8] = 200;
    v[9] = static_cast<BYTE>(c.lower);
    ASSERT_TRUE(ci.Start(v.data() + 3, 3, 1, 16));
    ASSERT_TRUE(ci.Run()) << c.lower;
    EXPECT_DOUBLE_EQ(ci.GetPosition(), c.centre) << c.lower;
    EXPECT_EQ(ci.GetCurrentRow(), c.nextRow) << c.lower;
    EXPECT_EQ(ci.GetCurrentPixel(), v.data() + c.nextRow) << c.lower;
  }
}

}  // namespace

namespace {

// The multi-column sums on columns long enough for the 32-row loads, plain and mirrored:
// the centre equals the weighted mean over the window the interpolator chose.
TEST(WeighedAverage, SeveralColumnSumsOnLongColumns) {
  for (bool mirrored : {false, true}) {
    WeighedAverage wa;
    wa.wa().Columns = 5;
    std::vector<int> v(90, 12);
    const int profile[] = {14, 30, 70, 160, 240, 200, 120, 60, 25, 15, 13};
    for (int k = 0; k < 11; ++k) v[40 + k] = profile[k];
    wa.frame = laserimage::FromColumn(v, 12);
    if (mirrored) {
      MScanImage m;
      m.SetFormat(90, 12, 1, false, false);
      m.SetOrientation(1, true);
      for (int c = 0; c < 12; ++c) {
        for (int r = 0; r < 90; ++r) *m.Image.GetPixelAddress(r, c) = static_cast<BYTE>(v[r]);
      }
      wa.frame = m;
    }
    wa.image.SetSettings(wa.settings);
    wa.image.SetScanImage(&wa.frame);
    wa.image.SetOutput(&wa.output);
    ASSERT_TRUE(wa.image.Execute());
    ASSERT_GT(wa.output.GetPixels().GetSize(), 0);
    const int first = wa.column.GetWindowFirstRow();
    const int last = wa.column.GetWindowLastRow();
    const int t = wa.column.GetThreshold();
    double sum = 0.0;
    double moment = 0.0;
    for (int r = first; r <= last; ++r) {
      const int w = std::max(v[r] - t, 0);
      sum += w;
      moment += r * w;
    }
    int u = 0;
    int o = 0;
    wa.frame.GetWindowOrigin(&u, &o);
    const MScanPixel& p = wa.output.GetPixels()[3];
    EXPECT_NEAR(p.GetCoordinate().y - o, moment / sum, 1e-9) << mirrored;
    EXPECT_DOUBLE_EQ(p.GetIntensity(), static_cast<float>(240.0 + 0.0001 * sum)) << mirrored;
  }
}

}  // namespace
