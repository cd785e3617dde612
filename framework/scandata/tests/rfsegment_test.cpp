// The peak store and RF segment: growth settings, extraction fields, the robust width deviation and
// its cache.
#include "framework/scandata/mrfsegment.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "framework/scandata/mintensitypeak.h"

namespace {

// Fills the peak store with one peak per width, in successive columns from 10, and returns
// their indices.
std::vector<int> StorePeaks(std::initializer_list<double> widths) {
  MIntensityPeakArray& store = GetPeakStore();
  store.Clear();
  std::vector<int> indices;
  int column = 10;
  for (double w : widths) {
    const int i = store.AddNew();
    store.ElementAt(i).Width = w;
    store.ElementAt(i).Column = column++;
    indices.push_back(i);
  }
  return indices;
}

void AddAll(MRFSegment& segment, const std::vector<int>& peaks) {
  for (int p : peaks) segment.AddPeak(p);
}

}  // namespace

TEST(PeakStore, OneArrayWithItsGrowthSettings) {
  MIntensityPeakArray& store = GetPeakStore();
  EXPECT_EQ(&store, &GetPeakStore());
  EXPECT_GE(store.GetCapacity(), 8192);
  EXPECT_EQ(store.GetGrowBy(), 1024);
}

TEST(PeakStore, AddNewResetsTheExtractionFieldsOnly) {
  MIntensityPeakArray peaks(4, 4);
  peaks.SetSize(1);
  MIntensityPeak& old = peaks.ElementAt(0);
  old.PositionU = old.PositionV = old.WidthStart = old.Width = 1.5;
  old.Column = old.Height = 7;
  old.Background = 9;
  old.Quality = 0.25;
  old.Intensity = 3.0;
  old.SaturatedCount = 4;
  old.ExtractionData = 5;
  peaks.Clear();
  const MIntensityPeak& p = peaks.ElementAt(peaks.AddNew());
  EXPECT_EQ(p.PositionU, 0.0);
  EXPECT_EQ(p.PositionV, 0.0);
  EXPECT_EQ(p.Column, 0);
  EXPECT_EQ(p.WidthStart, 0.0);
  EXPECT_EQ(p.Width, 0.0);
  EXPECT_EQ(p.Background, 0);
  EXPECT_EQ(p.Height, 0);
  EXPECT_EQ(p.Quality, 0.25);
  EXPECT_EQ(p.Intensity, 3.0);
  EXPECT_EQ(p.SaturatedCount, 4);
  EXPECT_EQ(p.ExtractionData, 5u);
}

TEST(RFSegment, RobustDeviationOfTheWidthSteps) {
  struct Case {
    std::initializer_list<double> widths;
    double k, first, result;
  };
  const Case cases[] = {
      // steps 1, 1, 6: the step 6 is not below 2 x 2.886…
      {{2, 3, 4, 10}, 2.0, 2.886751345948129, 0.0},
      // steps -1, 2, -1, 25: large negative steps always count, 25 is left out
      {{5, 4, 6, 5, 30}, 1.0, 12.579745625409124, 1.7320508075688772},
      // one step taken: no division by zero, the deviation is 0
      {{1, 2, 10}, 1.0, 4.949747468305833, 0.0},
  };
  for (const Case& c : cases) {
    const std::vector<int> peaks = StorePeaks(c.widths);
    MRFSegment first;
    AddAll(first, peaks);
    EXPECT_NEAR(first.GetRobustStdDev(0.0), 0.0, 1e-12);  // k 0 keeps only negative steps, whose spread is 0 here
    MRFSegment segment;
    AddAll(segment, peaks);
    EXPECT_NEAR(segment.GetRobustStdDev(c.k), c.result, 1e-12) << c.first;
    // A very large k keeps every step: the result is the first pass.
    MRFSegment all;
    AddAll(all, peaks);
    EXPECT_NEAR(all.GetRobustStdDev(1e9), c.first, 1e-12);
  }
}

TEST(RFSegment, DeviationIsCachedUntilReset) {
  const std::vector<int> peaks = StorePeaks({2, 3, 4, 10});
  MRFSegment segment;
  AddAll(segment, peaks);
  const double first = segment.GetRobustStdDev(2.0);
  EXPECT_EQ(segment.GetRobustStdDev(1e9), first);
  segment.RemoveLastPeak();  // steps 1, 1 now, but the cache holds
  EXPECT_EQ(segment.GetRobustStdDev(1e9), first);
  segment.Reset();
  AddAll(segment, peaks);
  EXPECT_NEAR(segment.GetRobustStdDev(1e9), 2.886751345948129, 1e-12);
}

TEST(RFSegment, TwoPeaksOrFewerGiveTheFloorWithoutCaching) {
  const std::vector<int> peaks = StorePeaks({1, 50, 51, 52});
  MRFSegment segment;
  EXPECT_EQ(segment.GetRobustStdDev(1.0), 1e-10);
  segment.AddPeak(peaks[0]);
  segment.AddPeak(peaks[1]);
  EXPECT_EQ(segment.GetRobustStdDev(1.0), 1e-10);
  segment.AddPeak(peaks[2]);  // nothing was cached: computed now
  EXPECT_NEAR(segment.GetRobustStdDev(1e9), 33.941125496954285, 1e-9);
}

TEST(RFSegment, AddPeakKeepsMaximaAndColumns) {
  const std::vector<int> peaks = StorePeaks({1, 1, 1});
  MIntensityPeakArray& store = GetPeakStore();
  const int heights[] = {40, 90, 60};
  const BYTE backgrounds[] = {200, 10, 30};
  for (int i = 0; i < 3; ++i) {
    store.ElementAt(peaks[i]).Height = heights[i];
    store.ElementAt(peaks[i]).Background = backgrounds[i];
  }
  MRFSegment segment;
  EXPECT_EQ(segment.GetColumnSpan(), 0);
  AddAll(segment, peaks);
  EXPECT_EQ(segment.GetMaxHeight(), 90);
  EXPECT_EQ(segment.GetMaxBackground(), 200);  // the unsigned level, widened
  EXPECT_EQ(segment.GetFirstColumn(), 10);
  EXPECT_EQ(segment.GetLastColumn(), 12);
  EXPECT_EQ(segment.GetColumnSpan(), 2);
  EXPECT_EQ(segment.GetFirstPeak(), peaks[0]);
  EXPECT_EQ(segment.GetLastPeak(), peaks[2]);

  segment.RemoveFirstPeak();
  EXPECT_EQ(segment.GetPeaks().GetSize(), 2);
  EXPECT_EQ(segment.GetColumnSpan(), 1);
  EXPECT_EQ(segment.GetFirstColumn(), 10);  // removing leaves the columns and maxima
  EXPECT_EQ(segment.GetMaxBackground(), 200);

  segment.Reset();
  EXPECT_EQ(segment.GetPeaks().GetSize(), 0);
  EXPECT_EQ(segment.GetMaxHeight(), 0);
  EXPECT_EQ(segment.GetLastColumn(), 12);  // the columns survive a reset
  segment.AddPeak(peaks[1]);
  EXPECT_EQ(segment.GetFirstColumn(), 11);
  EXPECT_EQ(segment.GetLastColumn(), 11);
}

TEST(RFSegment, SplitHandsOutThePeaks) {
  const std::vector<int> peaks = StorePeaks({1, 2, 3, 4});
  MRFSegment segment;
  AddAll(segment, peaks);
  for (int p : {-1, 0, 2, 3}) {
    MRFSegment first, second;
    segment.Split(p, first, second);
    EXPECT_EQ(first.GetPeaks().GetSize(), p + 1) << p;
    EXPECT_EQ(second.GetPeaks().GetSize(), 3 - p) << p;
    if (p >= 0) {
      EXPECT_EQ(first.GetLastPeak(), peaks[static_cast<std::size_t>(p)]);
    }
    if (p < 3) {
      EXPECT_EQ(second.GetFirstPeak(), peaks[static_cast<std::size_t>(p + 1)]);
    }
  }
  EXPECT_EQ(segment.GetPeaks().GetSize(), 4);
  // The targets are not reset: a split appends.
  MRFSegment first, second;
  first.AddPeak(peaks[3]);
  segment.Split(1, first, second);
  EXPECT_EQ(first.GetPeaks().GetSize(), 3);
  EXPECT_EQ(first.GetFirstColumn(), 13);
}

TEST(RFSegmentPool, ReusesItsSegments) {
  const std::vector<int> peaks = StorePeaks({1, 2});
  MRFSegmentPool pool(4, 2);
  std::vector<MRFSegment*> handed;
  for (int i = 0; i < 6; ++i) {
    const int index = pool.AddNew();
    EXPECT_EQ(index, i);
    handed.push_back(&pool.GetAt(index));
    pool.GetAt(index).AddPeak(peaks[0]);
  }
  pool.Clear();
  EXPECT_EQ(pool.GetUsedCount(), 0);
  for (int i = 0; i < 6; ++i) {
    const int index = pool.AddNew();
    EXPECT_EQ(&pool.GetAt(index), handed[static_cast<std::size_t>(i)]);  // same object
    EXPECT_EQ(pool.GetAt(index).GetPeaks().GetSize(), 0);                // reset
  }
}

// A pool created empty, or with a step of 0, still hands out a segment for every AddNew.
TEST(RFSegmentPool, EmptyPoolAndZeroStepGrow) {
  struct Case {
    int initial, step;
  };
  for (const Case c : {Case{0, 0}, Case{0, 5}, Case{1, 0}, Case{3, 0}}) {
    MRFSegmentPool pool(c.initial, c.step);
    for (int i = 0; i < 10; ++i) {
      const int index = pool.AddNew();
      ASSERT_EQ(index, i);
      EXPECT_EQ(pool.GetAt(index).GetPeaks().GetSize(), 0);
    }
  }
}
