// Multiple peak detection on hand-made columns: the kernel, the state machine's thresholds,
// one and two peaks, refusals, saturation, the multi-column centre and the run list.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mmultiplepeakdetection.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

// A profile with peak p at row centre and half-width w: background 10.
std::vector<int> Bump(std::vector<int> column, int centre, int peak, double sigma = 1.5) {
  for (int r = 0; r < static_cast<int>(column.size()); ++r) {
    const double d = r - centre;
    column[r] = std::max(column[r], static_cast<int>(std::lround(10 + (peak - 10) * std::exp(-0.5 * d * d / (sigma * sigma)))));
  }
  return column;
}

struct Detection {
  MMultiplePeakDetectionSettings settings;
  MMultiplePeakDetection detection;
  MScanImage image;

  // Detects in column 3 of a 7-column image made of the given column.
  const MIntegerArray& Run(const std::vector<int>& column) {
    image = laserimage::FromColumn(column);
    return RunImage(3);
  }
  const MIntegerArray& RunImage(int column) {
    GetPeakStore().SetSize(0);
    detection.SetSettings(settings);
    EXPECT_TRUE(detection.SetColumn(image.Image.GetPixelAddress(0, column), &image, column,
                                    image.Image.GetRowIncrement(), image.Image.GetRows()));
    EXPECT_TRUE(detection.Detect());
    return detection.GetFoundList();
  }
  static const MIntensityPeak& Peak(int index) { return GetPeakStore().ElementAt(index); }
  // The largest response of the column at rows h .. rows - h - 1, summed as the detection sums
  // a window without zeros.
  double MaxResponse(const std::vector<int>& column) const {
    std::vector<double> k;
    MMultiplePeakDetection::BuildKernel(settings.KernelWidth, k);
    const int n = static_cast<int>(k.size());
    const int h = (n - 1) / 2;
    double best = -1e300;
    for (int c = h; c + h < static_cast<int>(column.size()); ++c) {
      double r = 0.0;
      for (int j = 0; j < n; ++j) r += k[n - 1 - j] * column[c - h + j];
      best = std::max(best, r);
    }
    return best;
  }
};

TEST(MultiplePeakDetectionKernel, TapsFollowTheDerivativeOfAGaussian) {
  for (int n : {7, 11}) {
    std::vector<double> k;
    MMultiplePeakDetection::BuildKernel(n, k);
    ASSERT_EQ(static_cast<int>(k.size()), n);
    const int h = (n - 1) / 2;
    const double sigma = (n + 1) / 6.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
      const double d = i - h;
      // Odd taps sum to zero already, so the mean subtracted is 0.
      EXPECT_NEAR(k[i], -d * std::exp(-0.5 * d * d / (sigma * sigma)) / (sigma * sigma), 1e-15);
      sum += k[i];
    }
    EXPECT_NEAR(sum, 0.0, 1e-14);
  }
  EXPECT_DOUBLE_EQ((7 + 1) / 6.0, 4.0 / 3.0);
}

TEST(MultiplePeakDetection, OneCleanPeak) {
  Detection d;
  const MIntegerArray& found = d.Run(Bump(std::vector<int>(40, 10), 20, 200));
  ASSERT_EQ(found.GetSize(), 1);
  const MIntensityPeak& p = Detection::Peak(found[0]);
  EXPECT_EQ(p.Column, 3);
  EXPECT_NEAR(p.PositionV, 20.0, 1e-9);
  EXPECT_NEAR(p.PositionU, 3.0, 1e-12);
  EXPECT_EQ(p.Background, 10);
  EXPECT_EQ(p.Height, 190);
  EXPECT_EQ(p.SaturatedCount, 0);
  // Symmetric crossings about row 20.
  EXPECT_NEAR(p.WidthStart + p.Width / 2.0, 20.0, 1e-9);
  EXPECT_GT(p.Width, 2.0);
}

TEST(MultiplePeakDetection, ResponseEqualToTheThresholdStartsNothing) {
  Detection d;
  const std::vector<int> column = Bump(std::vector<int>(40, 10), 20, 200);
  const double top = d.MaxResponse(column);
  d.settings.SlopeThreshold = top;
  EXPECT_EQ(d.Run(column).GetSize(), 0);
  d.settings.SlopeThreshold = std::nextafter(top, 0.0);
  EXPECT_EQ(d.Run(column).GetSize(), 1);
}

TEST(MultiplePeakDetection, RiseWithoutFallYieldsNoPeak) {
  Detection d;
  std::vector<int> column(40, 10);
  for (int r = 20; r < 40; ++r) column[r] = 150;
  EXPECT_EQ(d.Run(column).GetSize(), 0);
}

TEST(MultiplePeakDetection, TwoBumpsGiveTwoPeaks) {
  Detection d;
  const MIntegerArray& found = d.Run(Bump(Bump(std::vector<int>(60, 10), 15, 200), 40, 120));
  ASSERT_EQ(found.GetSize(), 2);
  EXPECT_NEAR(Detection::Peak(found[0]).PositionV, 15.0, 1e-6);
  EXPECT_NEAR(Detection::Peak(found[1]).PositionV, 40.0, 1e-6);
}

TEST(MultiplePeakDetection, LowPeakRefused) {
  Detection d;
  d.settings.MinPeakHeight = 191;
  const std::vector<int> column = Bump(std::vector<int>(40, 10), 20, 200);
  EXPECT_EQ(d.Run(column).GetSize(), 0);
  // The refused candidate stays in the store without being listed.
  EXPECT_EQ(GetPeakStore().GetSize(), 1);
  d.settings.MinPeakHeight = 190;
  EXPECT_EQ(d.Run(column).GetSize(), 1);
}

TEST(MultiplePeakDetection, SaturatedPixelsCounted) {
  Detection d;
  std::vector<int> column(40, 10);
  const int rows[] = {16, 17, 18, 19, 20, 21, 22, 23, 24};
  const int values[] = {30, 120, 255, 255, 255, 255, 255, 120, 30};
  for (int i = 0; i < 9; ++i) column[rows[i]] = values[i];
  const MIntegerArray& found = d.Run(column);
  ASSERT_EQ(found.GetSize(), 1);
  EXPECT_EQ(Detection::Peak(found[0]).SaturatedCount, 5);
  EXPECT_NEAR(Detection::Peak(found[0]).PositionV, 20.0, 1e-9);
}

// WindowSizeColumns 7: columns 1 to 5 around column 3 (half - 1 = 2 on each side).
TEST(MultiplePeakDetection, SeveralColumnCentre) {
  Detection d;
  d.settings.WindowSizeColumns = 7;
  d.image = laserimage::FromColumn(std::vector<int>(40, 10));
  for (int c = 0; c < 7; ++c) {
    const int centre = 14 + c;  // one row lower per column
    for (int r = 0; r < 40; ++r) {
      const double dr = r - centre;
      *d.image.Image.GetPixelAddress(r, c) =
          static_cast<BYTE>(std::lround(10 + 190 * std::exp(-0.5 * dr * dr / 2.25)));
    }
  }
  const MIntegerArray& found = d.RunImage(3);
  ASSERT_EQ(found.GetSize(), 1);
  const MIntensityPeak& p = Detection::Peak(found[0]);
  EXPECT_EQ(p.Column, 3);
  EXPECT_NEAR(p.PositionU, 3.0, 0.05);
  EXPECT_NEAR(p.PositionV, 17.0, 0.1);
  // The intensity carries 0.0001 x the centre column's weights.
  EXPECT_GT(p.Intensity, 200.0);
  EXPECT_LT(p.Intensity, 200.0 + 0.0001 * 2000.0);
  d.settings.WindowSizeColumns = 1;
  const MIntegerArray& single = d.RunImage(3);
  ASSERT_EQ(single.GetSize(), 1);
  EXPECT_EQ(Detection::Peak(single[0]).Intensity, 200.0);
  EXPECT_EQ(Detection::Peak(single[0]).PositionU, 3.0);
}

TEST(MultiplePeakDetection, KernelFollowsTheSettings) {
  Detection d;
  const std::vector<int> column = Bump(std::vector<int>(40, 10), 20, 200);
  d.Run(column);
  EXPECT_EQ(d.detection.GetKernel().size(), 7u);
  d.settings.KernelWidth = 11;
  ASSERT_EQ(d.Run(column).GetSize(), 1);
  EXPECT_EQ(d.detection.GetKernel().size(), 11u);
  d.settings.KernelWidth = 0;
  EXPECT_EQ(d.Run(column).GetSize(), 0);
}

TEST(MultiplePeakDetection, RowWindowLimitsTheScan) {
  Detection d;
  const std::vector<int> column = Bump(Bump(std::vector<int>(60, 10), 15, 200), 40, 120);
  d.detection.SetRowWindow(25, 60);
  const MIntegerArray& found = d.Run(column);
  ASSERT_EQ(found.GetSize(), 1);
  EXPECT_NEAR(Detection::Peak(found[0]).PositionV, 40.0, 1e-6);
}

// With a run list only the runs of the current column are scanned, from their first row to
// their last row + 5.
TEST(MultiplePeakDetection, RunListSelectsRows) {
  Detection d;
  d.image = laserimage::FromColumn(Bump(Bump(std::vector<int>(60, 10), 15, 200), 40, 120));
  d.image.IsChunked = true;
  const MScanImageChunk chunks[] = {{10, 12, 2}, {30, 45, 3}, {5, 20, 4}};
  for (const MScanImageChunk& c : chunks) d.image.Chunks.Add(c);
  const MIntegerArray& found = d.RunImage(3);
  ASSERT_EQ(found.GetSize(), 1);
  EXPECT_NEAR(Detection::Peak(found[0]).PositionV, 40.0, 1e-6);
  // Column 4's run follows; column 2 (before the previous column) starts the list again.
  EXPECT_EQ(d.RunImage(4).GetSize(), 1);
  EXPECT_EQ(d.RunImage(2).GetSize(), 0);
  // A run reaching outside the image is skipped; the runs after it are still scanned.
  Detection e;
  e.image = d.image;
  e.image.Chunks.SetSize(0);
  e.image.Chunks.Add(MScanImageChunk{-100, 1000, 3});
  e.image.Chunks.Add(MScanImageChunk{0, 59, 3});
  EXPECT_EQ(e.RunImage(3).GetSize(), 2);
}

}  // namespace

namespace {

// An even kernel reaches one row further past a row than before it: the scan stops early
// enough that it stays inside the column.
TEST(MultiplePeakDetection, EvenKernelWidthStaysInsideTheColumn) {
  for (LONG width : {4, 6, 8}) {
    Detection d;
    d.settings.KernelWidth = width;
    std::vector<int> column = Bump(std::vector<int>(24, 10), 19, 200);
    d.image = laserimage::FromColumn(column);
    d.RunImage(3);
    EXPECT_EQ(d.detection.GetKernel().size(), static_cast<std::size_t>(width));
  }
}

}  // namespace
