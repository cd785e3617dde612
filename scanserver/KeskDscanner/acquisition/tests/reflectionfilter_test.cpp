// Reflection filter on peaks placed by hand: tracking, ambiguous peaks, weak, overlapping and
// one-column segments, end trimming and knots.
#include <gtest/gtest.h>

#include <vector>

#include "scanserver/KeskDscanner/acquisition/mreflectionfilter.h"

namespace {

struct PeakSpec {
  int column;
  double row;
  double width = 3.0;
  int height = 150;
  int background = 10;
};

class ReflectionFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetPeakStore().SetSize(0);
    GetSegmentPool().Clear();
    filter.Reset();
  }
  int AddPeak(const PeakSpec& p) {
    const int i = GetPeakStore().AddNew();
    MIntensityPeak& peak = GetPeakStore().ElementAt(i);
    peak.Column = p.column;
    peak.PositionU = p.column;
    peak.PositionV = p.row;
    peak.Width = p.width;
    peak.WidthStart = p.row - p.width / 2.0;
    peak.Height = p.height;
    peak.Background = static_cast<BYTE>(p.background);
    peak.SaturatedCount = 0;
    return i;
  }
  // Feeds columns first .. last; each column's peaks come from rows(column), in row order.
  template <class Rows>
  void Feed(int first, int last, Rows rows) {
    for (int c = first; c <= last; ++c) {
      MIntegerArray found;
      for (const PeakSpec& p : rows(c)) found.Add(AddPeak(p));
      filter.AddColumn(found);
    }
  }
  std::vector<std::vector<int>> Selected() {
    MIntegerArray selected;
    filter.Finish(selected);
    std::vector<std::vector<int>> columns;
    for (int i = 0; i < selected.GetSize(); ++i) {
      const MIntegerArray& peaks = GetSegmentPool().GetAt(selected[i]).GetPeaks();
      std::vector<int> c;
      for (int k = 0; k < peaks.GetSize(); ++k) c.push_back(GetPeakStore().ElementAt(peaks[k]).Column);
      columns.push_back(c);
    }
    return columns;
  }
  static std::vector<int> Range(int first, int last) {
    std::vector<int> v;
    for (int c = first; c <= last; ++c) v.push_back(c);
    return v;
  }

  MReflectionFilter filter;
};

TEST_F(ReflectionFilterTest, CleanLineIsOneSegment) {
  Feed(2, 40, [](int c) { return std::vector<PeakSpec>{{c, 50.0 + 0.1 * c}}; });
  EXPECT_EQ(filter.GetAllList().GetSize(), 1);
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(2, 40)}));
}

TEST_F(ReflectionFilterTest, GapBeyondTheTrackingWindowStartsANewSegment) {
  // Columns 2 .. 20, then 24 .. 40: 4 columns after the last peak (TrackingWindowX 3).
  Feed(2, 40, [](int c) {
    return c > 20 && c < 24 ? std::vector<PeakSpec>{} : std::vector<PeakSpec>{{c, 50.0}};
  });
  EXPECT_EQ(filter.GetAllList().GetSize(), 2);
  EXPECT_EQ(filter.GetActiveCount(), 1);
  // A gap of 3 columns is bridged.
  SetUp();
  Feed(2, 40, [](int c) {
    return c > 20 && c < 23 ? std::vector<PeakSpec>{} : std::vector<PeakSpec>{{c, 50.0}};
  });
  EXPECT_EQ(filter.GetAllList().GetSize(), 1);
}

TEST_F(ReflectionFilterTest, AmbiguousPeaksAreDropped) {
  // In column 20 two peaks 3 rows apart (MinPeakDistance 4): both dropped, and the segment
  // they would continue leaves the active list.
  Feed(2, 40, [](int c) {
    if (c == 20) return std::vector<PeakSpec>{{c, 50.0}, {c, 53.0}};
    return std::vector<PeakSpec>{{c, 50.0}};
  });
  ASSERT_EQ(filter.GetAllList().GetSize(), 2);
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(2, 19), Range(21, 40)}));
}

TEST_F(ReflectionFilterTest, WeakSegmentsAreRemoved) {
  // A reflection of two peaks far below the line, and a low one of five peaks.
  Feed(2, 40, [](int c) {
    std::vector<PeakSpec> v{{c, 50.0}};
    if (c == 10 || c == 11) v.push_back({c, 90.0});
    if (c >= 25 && c < 30) v.push_back({c, 120.0, 3.0, 40});
    return v;
  });
  EXPECT_EQ(filter.GetAllList().GetSize(), 3);
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(2, 40)}));
}

TEST_F(ReflectionFilterTest, OverlapDropsTheSegmentWithFewerPeaks) {
  // Segment A on columns 2 .. 40 (39 peaks), B on 24 .. 40 below it (17 columns of overlap,
  // above MinAbsoluteOverLap 16). Both are long (above 10 columns), so the width variation
  // decides: B's widths jump, A's are steady, and B is dropped.
  Feed(2, 40, [](int c) {
    std::vector<PeakSpec> v{{c, 50.0}};
    if (c >= 24) v.push_back({c, 70.0, c % 2 ? 3.0 : 3.4});
    return v;
  });
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(2, 40)}));
  // When one of them is short, the one with fewer peaks goes: here A (5 peaks) against B.
  SetUp();
  Feed(2, 40, [](int c) {
    std::vector<PeakSpec> v;
    if (c >= 20 && c <= 24) v.push_back({c, 50.0});
    if (c >= 8) v.push_back({c, 70.0});
    return v;
  });
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(8, 40)}));
}

TEST_F(ReflectionFilterTest, SegmentsInOneColumnLeaveNothing) {
  // Peaks 3 apart within one column cannot chain across columns: a segment spanning no column
  // makes the selection empty.
  MReflectionFilterSettings& s = filter.GetSettings();
  s.MinPeakDistance = 1.0;
  s.TrackingWindowZ = 1.0;
  s.MinSegmentLength = 1;
  MIntegerArray found;
  found.Add(AddPeak({5, 50.0}));
  filter.AddColumn(found);
  EXPECT_TRUE(Selected().empty());
}

TEST_F(ReflectionFilterTest, EndTrimming) {
  // The first peaks of the line are weak (value 60 + 10 against 160): trimmed with a border
  // window of 16, kept with 0.
  auto rows = [](int c) {
    return std::vector<PeakSpec>{{c, 50.0, 3.0, c < 5 ? 60 : 150}};
  };
  Feed(2, 40, rows);
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(2, 40)}));
  SetUp();
  filter.GetSettings().BorderWindowSizeX = 16;
  Feed(2, 40, rows);
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{Range(5, 40)}));
}

TEST_F(ReflectionFilterTest, IsolatedPeaksAreDropped) {
  // A peak of the line too low (MinPeakHeight 50) leaves its neighbours; a peak whose
  // neighbours both went has no peak in the next column on either side and goes too.
  Feed(2, 40, [](int c) {
    return std::vector<PeakSpec>{{c, 50.0, 3.0, c == 20 || c == 22 ? 45 : 150}};
  });
  std::vector<int> expected = Range(2, 19);
  for (int c = 23; c <= 40; ++c) expected.push_back(c);
  EXPECT_EQ(Selected(), (std::vector<std::vector<int>>{expected}));
}

// Where a second stripe starts out of a first one, the wide peak where both meet splits the
// first stripe.
TEST_F(ReflectionFilterTest, KnotSplitsTheEarlierSegment) {
  Feed(2, 40, [](int c) {
    std::vector<PeakSpec> v{{c, 50.0, c == 19 ? 10.0 : 3.0}};
    if (c >= 20) v.push_back({c, 55.0 + 0.5 * (c - 20)});
    return v;
  });
  MIntegerArray selected;
  filter.Finish(selected);
  std::vector<std::vector<int>> all;
  for (int i = 0; i < filter.GetAllList().GetSize(); ++i) {
    const MIntegerArray& peaks = GetSegmentPool().GetAt(filter.GetAllList()[i]).GetPeaks();
    std::vector<int> c;
    for (int k = 0; k < peaks.GetSize(); ++k) c.push_back(GetPeakStore().ElementAt(peaks[k]).Column);
    all.push_back(c);
  }
  EXPECT_EQ(all, (std::vector<std::vector<int>>{Range(2, 19), Range(20, 40), Range(20, 40)}));
}

}  // namespace
