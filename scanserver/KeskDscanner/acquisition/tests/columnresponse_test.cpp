// Purpose: the integer responses of a column answer every comparison the detection's state
// machine makes exactly as the plain double sums do (summed here, tap by tap in the
// detection's order), ties and near-ties included, for the kernel widths the form takes and
// columns at the extremes of the byte range; the rows they pass over in the idle state are
// only rows whose response cannot exceed the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mcolumnresponse.h"
#include "scanserver/KeskDscanner/acquisition/mmultiplepeakdetection.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

// The plain sum of row c: tap k[n - 1 - j] on row c - h + j.
double PlainSum(const std::vector<double>& k, const std::vector<BYTE>& column, int c) {
  const int n = static_cast<int>(k.size());
  const int h = (n - 1) / 2;
  double r = 0.0;
  for (int j = 0; j < n; ++j) r += k[n - 1 - j] * column[c - h + j];
  return r;
}

struct Pattern {
  const char* name;
  int (*pixel)(int row, laserimage::Noise& noise);
};

const Pattern kPatterns[] = {
    {"uniform 1 to 255", [](int, laserimage::Noise& n) { return 128 + static_cast<int>(127 * n.Next()); }},
    {"alternating 1 and 255", [](int r, laserimage::Noise&) { return r % 2 ? 255 : 1; }},
    {"steps of 1 and 255", [](int r, laserimage::Noise&) { return (r / 7) % 2 ? 255 : 1; }},
    {"flat 200", [](int, laserimage::Noise&) { return 200; }},
    {"noise around 10", [](int, laserimage::Noise& n) { return 10 + static_cast<int>(std::lround(3 * n.Next())); }},
};

TEST(ColumnResponse, ComparisonsAreThoseOfThePlainSums) {
  for (int width : {3, 5, 7, 11, 21, 63}) {
    std::vector<double> k;
    MMultiplePeakDetection::BuildKernel(width, k);
    MColumnResponse response;
    ASSERT_TRUE(response.SetKernel(k)) << width;
    const int h = (width - 1) / 2;
    for (const Pattern& pattern : kPatterns) {
      SCOPED_TRACE(::testing::Message() << "width " << width << ", " << pattern.name);
      laserimage::Noise noise(static_cast<std::uint32_t>(width));
      std::vector<BYTE> column(300);
      for (int r = 0; r < 300; ++r) column[r] = static_cast<BYTE>(pattern.pixel(r, noise));
      const int from = h + 3;
      const int to = 300 - h - 5;  // not a whole number of blocks
      std::vector<double> plain(300, 0.0);
      for (int c = from; c < to; ++c) plain[c] = PlainSum(k, column, c);
      // Levels: the usual threshold, and the exact sums of some rows, so that ties and values
      // a hair away from them are compared.
      std::vector<double> levels = {3.0, 0.5};
      for (int c = from; c < to; c += 37) {
        levels.push_back(std::fabs(plain[c]));
        levels.push_back(std::nextafter(std::fabs(plain[c]), 1e9));
        levels.push_back(std::fabs(plain[c]) - response.Bound() / 2);
      }
      for (double s : levels) {
        response.Compute(column.data(), from, to, s);
        int next = response.NextCandidate(from);
        for (int c = from; c < to; ++c) {
          const double r = plain[c];
          const double previous = c == from ? 0.0 : plain[c - 1];
          ASSERT_EQ(response.Above(c), r > s) << "row " << c << ", level " << s;
          ASSERT_EQ(response.AtLeast(c), r >= s) << "row " << c << ", level " << s;
          ASSERT_EQ(response.BelowNegative(c), r < -s) << "row " << c << ", level " << s;
          ASSERT_EQ(response.AboveNegative(c), r > -s) << "row " << c << ", level " << s;
          if (c > from) ASSERT_EQ(response.Rises(c), r > previous) << "row " << c;
          ASSERT_EQ(response.IsZero(c), r == 0.0) << "row " << c;
          // A row above the level is never passed over.
          if (r > s) ASSERT_EQ(next, c) << "row " << c << " passed over, level " << s;
          if (c == next) next = response.NextCandidate(c + 1);
        }
      }
    }
  }
}

TEST(ColumnResponse, RowBeforeTheRangeIsZero) {
  std::vector<double> k;
  MMultiplePeakDetection::BuildKernel(11, k);
  MColumnResponse response;
  ASSERT_TRUE(response.SetKernel(k));
  std::vector<BYTE> column(64, 10);
  response.Compute(column.data(), 20, 40, 3.0);
  EXPECT_TRUE(response.IsZero(19));
  EXPECT_FALSE(response.Above(19));
  EXPECT_TRUE(response.AboveNegative(19));
  EXPECT_EQ(response.Exact(19), 0.0);
}

// The bound of the built-in width is small enough that almost every comparison is decided in
// integers: 255 x 5 taps x half a step of 2^-16 is below 0.01.
TEST(ColumnResponse, BoundOfTheBuiltInWidthIsSmall) {
  std::vector<double> k;
  MMultiplePeakDetection::BuildKernel(11, k);
  MColumnResponse response;
  ASSERT_TRUE(response.SetKernel(k));
  EXPECT_GT(response.Bound(), 0.0);
  EXPECT_LT(response.Bound(), 0.011);
}

TEST(ColumnResponse, KernelsOutsideTheFormAreRefused) {
  for (int width : {0, 1, 2, 8, 12, 65, 101}) {
    std::vector<double> k;
    MMultiplePeakDetection::BuildKernel(width, k);
    MColumnResponse response;
    EXPECT_FALSE(response.SetKernel(k)) << width;
    EXPECT_FALSE(response.IsUsable()) << width;
  }
}

}  // namespace
