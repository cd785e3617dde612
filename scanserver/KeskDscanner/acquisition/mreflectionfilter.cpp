/*
 * Links intensity peaks from column to column into segments, then decides which segments and peaks
 * to keep. A frame takes a Reset, one AddColumn per column from left to right with the peak
 * numbers sorted by row, and a Finish. The open segments stand in m_active by row, while m_all
 * lists the started ones by first column; Finish thins out m_all, resolves overlaps into the
 * caller's list and then trims the peaks of the chosen segments. Peaks and segments are handled as
 * numbers into stores that belong to the running thread.
 */
#include "scanserver/KeskDscanner/acquisition/mreflectionfilter.h"

#include <algorithm>
#include <cmath>

// One pool per thread needs no locking, but a segment number means nothing in another thread.
MRFSegmentPool& GetSegmentPool() {
  thread_local MRFSegmentPool pool(1024, 128);
  return pool;
}

MReflectionFilter::MReflectionFilter()
    : m_segments(&GetSegmentPool()), m_peaks(&GetPeakStore()), m_all(1024, 128) {
  m_active.reserve(1024);
}

// Must run on the thread that will process the frame, which need not be the one that constructed
// the filter.
void MReflectionFilter::Reset() {
  // The pools of the thread that runs this frame.
  m_segments = &GetSegmentPool();
  m_peaks = &GetPeakStore();
  m_active.clear();
  m_all.SetSize(0);
}

MReflectionFilter::Active MReflectionFilter::Activate(int segment, int peak) const {
  return {segment, Peak(peak).Column, Peak(peak).PositionV};
}

// The entry in m_active repeats column and row of the segment's last peak, so it must be renewed
// with each added peak.
void MReflectionFilter::Extend(Active& active, int peak) {
  Segment(active.segment).AddPeak(peak);
  active = Activate(active.segment, peak);
}

// The column limit is inclusive and the row limit is not: with a TrackingWindowX of 3, a segment
// last seen in column 10 continues in 13 but not in 14.
bool MReflectionFilter::Continues(const MIntensityPeak& peak, const Active& active) const {
  return peak.Column - active.column <= m_settings.TrackingWindowX &&
         std::fabs(peak.PositionV - active.row) < m_settings.TrackingWindowZ;
}

bool MReflectionFilter::Close(const MIntensityPeak& a, const MIntensityPeak& b) const {
  return std::fabs(a.PositionV - b.PositionV) < m_settings.MinPeakDistance;
}

// Compares neighbours, so closeness chains: with a MinPeakDistance of 3, rows 10, 12 and 14 form
// one run although the outer two are 4 apart. A lone peak gives i + 1.
int MReflectionFilter::RunEnd(const MIntegerArray& found, int i) const {
  const int n = found.GetSize();
  int k = i;
  while (k + 1 < n && Close(Peak(found[k + 1]), Peak(found[k]))) ++k;
  return k + 1;
}

// Moves the cursor to the first open segment that is not too far above the peak. Segments last
// seen too many columns ago are erased on the way, which brings the next one under the cursor. The
// cursor does not go back, so peaks must come in rising row order.
void MReflectionFilter::Trim(const MIntensityPeak& peak, int& cursor) {
  while (cursor < GetActiveCount()) {
    const Active& last = m_active[cursor];
    const double below = peak.PositionV - last.row;
    if (peak.Column - last.column > m_settings.TrackingWindowX) {
      m_active.erase(m_active.begin() + cursor);
    } else if (below > 0.0 && below >= m_settings.TrackingWindowZ) {
      ++cursor;
    } else {
      break;
    }
  }
}

// Columns arrive from left to right, so appending keeps m_all sorted by first column; SplitAfter
// and Select rely on that.
int MReflectionFilter::NewSegment(int peak) {
  const int segment = m_segments->AddNew();
  Segment(segment).AddPeak(peak);
  m_all.Add(segment);
  return segment;
}

// Called when no open segment is left at or below the peak, so appending keeps m_active in row
// order.
void MReflectionFilter::StartSegments(const MIntegerArray& found, int from) {
  for (int i = from; i < found.GetSize();) {
    const int end = RunEnd(found, i);
    if (end > i + 1) {
      i = end;  // an ambiguous run is dropped whole
    } else {
      m_active.push_back(Activate(NewSegment(found[i]), found[i]));
      ++i;
    }
  }
}

// A single sweep through two lists sorted by row, the column's peaks and the open segments, with
// cursor as the position in the second.
void MReflectionFilter::AddColumn(const MIntegerArray& found) {
  const int n = found.GetSize();
  int cursor = 0;
  auto at = [&](int k) { return m_active.begin() + k; };
  for (int i = 0; i < n;) {
    const int number = found[i];
    const MIntensityPeak& peak = Peak(number);
    Trim(peak, cursor);
    if (cursor >= GetActiveCount()) {
      StartSegments(found, i);
      return;
    }
    const int runEnd = RunEnd(found, i);
    if (runEnd > i + 1) {
      // Peaks too close to tell apart: dropped, and so are the segments they would continue.
      for (int k = i; k < runEnd; ++k) {
        const MIntensityPeak& member = Peak(found[k]);
        while (cursor < GetActiveCount() && Continues(member, m_active[cursor])) {
          m_active.erase(at(cursor));
        }
        // Testing against n and not runEnd also moves the cursor on for the first peak after the
        // run.
        if (k + 1 < n) Trim(Peak(found[k + 1]), cursor);
      }
      i = runEnd;
      continue;
    }
    // The segment under the cursor lies below the peak, so inserting in front of it keeps the row
    // order.
    if (!Continues(peak, m_active[cursor])) {
      // Two open segments claim the same peak. A first segment of one peak gives way to the
      // second, and a second one of one peak to the first. If both have more, as with 8 and 5
      // peaks, both end here and the peak starts a new segment. Ended segments leave m_active but
      // stay in m_all for Finish to judge.
      m_active.insert(at(cursor), Activate(NewSegment(number), number));
    } else if (cursor + 1 < GetActiveCount() && Continues(peak, m_active[cursor + 1])) {
      const int s = m_active[cursor].segment;
      if (Segment(s).GetPeaks().GetSize() < 2) {
        m_active.erase(at(cursor));
        Extend(m_active[cursor], number);
      } else if (Segment(m_active[cursor + 1].segment).GetPeaks().GetSize() > 1) {
        m_active.erase(at(cursor), at(cursor + 2));
        m_active.insert(at(cursor), Activate(NewSegment(number), number));
      } else {
        m_active.erase(at(cursor + 1));
        Extend(m_active[cursor], number);
      }
    } else {
      Extend(m_active[cursor], number);
    }
    ++i;
  }
}

// The weak segments go twice, because cutting at knots leaves short pieces. Select reads the first
// entry of m_all, hence the return on an empty list. The last steps remove peaks but not segments,
// so selected may name a segment that has no peaks left.
void MReflectionFilter::Finish(MIntegerArray& selected) {
  selected.SetSize(0);
  RemoveWeakSegments();
  SplitKnots();
  RemoveWeakSegments();
  RemoveNoisySegments();
  if (m_all.GetSize() == 0) return;
  Select(selected);
  RemoveHighVariation(selected);
  TrimEnds(selected);
  CutOverlaps(selected);
  RemoveBadPeaks(selected);
}

namespace {

// Keeps the numbers for which keep(number) holds, in order.
template <class Keep>
void KeepIf(MIntegerArray& list, Keep keep) {
  // Compacts in place: kept never passes i, so no entry is overwritten before it is read.
  int kept = 0;
  for (int i = 0; i < list.GetSize(); ++i) {
    if (keep(list[i])) list[kept++] = list[i];
  }
  list.SetSize(kept);
}

// Counts columns from first to last inclusive, gaps too: 10 to 14 is 5, however many peaks there
// are.
int Length(const MRFSegment& s) { return s.GetLastColumn() - s.GetFirstColumn() + 1; }

}  // namespace

void MReflectionFilter::RemoveWeakSegments() {
  KeepIf(m_all, [&](int number) {
    const MRFSegment& s = Segment(number);
    return s.GetPeaks().GetSize() >= m_settings.MinSegmentLength &&
           s.GetMaxHeight() >= m_settings.MinSegmentHeight;
  });
}

// Judges segments with fewer than MaxOutlierSize peaks; longer ones stay, however noisy.
void MReflectionFilter::RemoveNoisySegments() {
  KeepIf(m_all, [&](int number) {
    MRFSegment& s = Segment(number);
    if (s.GetPeaks().GetSize() >= m_settings.MaxOutlierSize) return true;
    return !(s.GetRobustStdDev(m_settings.MaxTotalVariationFactor) >
                 m_settings.MaxTotalVariationLength ||
             s.GetMaxBackground() > m_settings.MaxBackgroundLevel);
  });
}

// Compares the end of one peak's span with the start of the other's. With a gap of 5, a span from
// 100 to 110 and one starting at 112 are 2 apart and count as adjacent.
bool MReflectionFilter::Adjacent(const MIntensityPeak& a, const MIntensityPeak& b) const {
  const double gap = m_settings.MaxInterSegmentDist;
  return !(std::fabs(a.WidthStart - (b.WidthStart + b.Width)) >= gap &&
           std::fabs(b.WidthStart - (a.WidthStart + a.Width)) >= gap);
}

void MReflectionFilter::Split(int listIndex, int position) {
  const int first = m_segments->AddNew();
  const int second = m_segments->AddNew();
  const MRFSegment& old = Segment(m_all[listIndex]);
  old.Split(position, Segment(first), Segment(second));
  m_all[listIndex] = first;
  // The first piece takes the old place, since it starts in the same column. The second goes
  // behind the entries that start no later than it does, which keeps m_all sorted.
  const int column = Segment(second).GetFirstColumn();
  int at = listIndex + 1;
  while (at < m_all.GetSize() && Segment(m_all[at]).GetFirstColumn() <= column) ++at;
  m_all.InsertAt(at, second);
}

// A wide peak of an earlier segment just before R's first peak, where two stripes cross:
// that segment is cut after it.
bool MReflectionFilter::SplitBefore(int i) {
  const MRFSegment& r = Segment(m_all[i]);
  const MIntensityPeak& f = Peak(r.GetFirstPeak());
  for (int pi = i - 1; pi >= 0; --pi) {
    const MRFSegment& p = Segment(m_all[pi]);
    if (p.GetLastColumn() <= r.GetFirstColumn()) continue;
    const MIntegerArray& peaks = p.GetPeaks();
    const int n = peaks.GetSize();
    for (int xi = 0; xi < n; ++xi) {
      const MIntensityPeak& x = Peak(peaks[xi]);
      if (x.Column < f.Column) continue;
      if (!Adjacent(x, f)) break;
      // The limit scales with both widths: with a tolerance of 1 and widths 4 and 5, a peak wider
      // than 9 is a knot.
      const double wide = m_settings.KnotStripeWidthTolerance * (x.Width + f.Width);
      int knot = -1;
      for (int k = xi; k >= 0 && Peak(peaks[k]).Column >= f.Column - m_settings.KnotDetectionWindow;
           --k) {
        if (Peak(peaks[k]).Width > wide) {
          knot = k;
          break;
        }
      }
      // A knot on the last peak would leave nothing behind the cut, so this segment is given up.
      // Without a knot the next peak is tried, as long as it is still adjacent.
      if (knot == n - 1 || (knot < 0 && n == 1)) break;
      if (knot < 0) continue;
      Split(pi, knot);
      // Leaves at once, because the insertion has shifted the list and the loop's indices no
      // longer fit.
      return true;
    }
  }
  return false;
}

// The same after R's last peak: a later-starting segment is cut before the knot.
bool MReflectionFilter::SplitAfter(int i) {
  const MRFSegment& r = Segment(m_all[i]);
  const MIntensityPeak& e = Peak(r.GetLastPeak());
  // Tries the other segments whose columns overlap R's, whichever starts first. The break relies
  // on m_all being sorted by first column.
  for (int pi = 0; pi < m_all.GetSize(); ++pi) {
    if (pi == i) continue;
    const MRFSegment& p = Segment(m_all[pi]);
    if (p.GetFirstColumn() > r.GetLastColumn()) break;
    if (p.GetLastColumn() <= r.GetFirstColumn()) continue;
    const MIntegerArray& peaks = p.GetPeaks();
    const int n = peaks.GetSize();
    int xi = n - 1;
    while (xi >= 0 && Peak(peaks[xi]).Column > e.Column) --xi;
    if (xi < 0) continue;
    const MIntensityPeak& x = Peak(peaks[xi]);
    if (!Adjacent(x, e)) continue;
    const double wide = m_settings.KnotStripeWidthTolerance * (x.Width + e.Width);
    int knot = -1;
    for (int k = xi; k < n && Peak(peaks[k]).Column <= e.Column + m_settings.KnotDetectionWindow;
         ++k) {
      if (Peak(peaks[k]).Width > wide) {
        knot = k;
        break;
      }
    }
    // Covers both no knot (-1) and a knot so early that fewer than two peaks would remain in front
    // of it.
    if (knot < 2) continue;
    Split(pi, knot - 1);
    return true;
  }
  return false;
}

void MReflectionFilter::SplitKnots() {
  // The size is read again on each turn, so pieces inserted behind i get their own turn.
  for (int i = 0; i < m_all.GetSize(); ++i) SplitBefore(i);
  for (int i = 0; i < m_all.GetSize(); ++i) SplitAfter(i);
}

// Walks the segments by first column with one candidate in hand. Without a real overlap the
// candidate is final and the next segment takes over; otherwise the loser is dropped and the
// winner meets the next one. Expects m_all not to be empty.
void MReflectionFilter::Select(MIntegerArray& selected) {
  int candidate = m_all[0];
  for (int j = 1; j < m_all.GetSize(); ++j) {
    const int next = m_all[j];
    MRFSegment& p = Segment(candidate);
    MRFSegment& q = Segment(next);
    const int lengthP = Length(p);
    const int lengthQ = Length(q);
    // Columns 10 to 50 against 40 to 100 overlap by 11, which is 0.27 of the first and 0.18 of the
    // second; one share above the ratio is enough. A segment lying inside the other is capped at
    // its own length.
    const int overlap = std::max(0, std::min(p.GetLastColumn() - q.GetFirstColumn() + 1, lengthQ));
    const double ratio = m_settings.MinRelativeOverlap;
    const bool overlapping = static_cast<double>(overlap) / lengthP > ratio ||
                             static_cast<double>(overlap) / lengthQ > ratio ||
                             overlap > m_settings.MinAbsoluteOverLap;
    if (!overlapping) {
      selected.Add(candidate);
      candidate = next;
      continue;
    }
    const double factor = m_settings.MaxTotalVariationFactor;
    const double rt = p.GetRobustStdDev(factor) / q.GetRobustStdDev(factor);
    const bool bothLong = lengthP > m_settings.MinSegmentSizeToOverlap &&
                          lengthQ > m_settings.MinSegmentSizeToOverlap;
    const double tvlr = m_settings.TotalVariationLengthRatio;
    // With a ratio of 0.8 and both segments long, P wins if its deviation is below 0.8 of Q's and
    // loses above 1.2. In between, or if one is short, the one with more peaks wins, and a tie
    // goes to Q.
    const bool keepP = (rt <= 2.0 - tvlr || !bothLong) &&
                       ((rt < tvlr && bothLong) || q.GetPeaks().GetSize() < p.GetPeaks().GetSize());
    if (!keepP) candidate = next;
  }
  selected.Add(candidate);
}

// Measures segments against their mean deviation weighted by column span. Spans 100 and 50 with
// deviations 1 and 4 average 2; a factor of 1.5 puts the limit at 3 and the second goes. Without
// any span there is no mean, and the list is emptied.
void MReflectionFilter::RemoveHighVariation(MIntegerArray& selected) {
  const double factor = m_settings.MaxTotalVariationFactor;
  double columns = 0.0;
  double weighted = 0.0;
  for (int i = 0; i < selected.GetSize(); ++i) {
    MRFSegment& s = Segment(selected[i]);
    const double c = s.GetColumnSpan();
    columns += c;
    weighted += s.GetRobustStdDev(factor) * c;
  }
  if (columns <= 0.0) {
    selected.SetSize(0);
    return;
  }
  const double limit = m_settings.MeanTotalVariationLengthRatio * weighted / columns;
  KeepIf(selected, [&](int number) { return !(Segment(number).GetRobustStdDev(factor) > limit); });
}

void MReflectionFilter::TrimEnds(MIntegerArray& selected) {
  const int window = m_settings.BorderWindowSizeX;
  if (window <= 0) return;
  auto value = [&](int peak) {
    const MIntensityPeak& p = Peak(peak);
    return static_cast<int>(static_cast<BYTE>(p.Height + p.Background));
  };
  // Cuts peaks off an end while they are darker than half the brightest of the outer window. The
  // brightest peak itself stops the loop, so fewer than window peaks go per end. The count is
  // taken again for the far end, as the near end may have become shorter.
  for (int i = 0; i < selected.GetSize(); ++i) {
    MRFSegment& s = Segment(selected[i]);
    int top = 0;
    for (int k = 0; k < std::min(window, s.GetPeaks().GetSize()); ++k) {
      top = std::max(top, value(s.GetPeaks()[k]));
    }
    while (s.GetPeaks().GetSize() > 0 && value(s.GetFirstPeak()) < top / 2) s.RemoveFirstPeak();
    const int n = s.GetPeaks().GetSize();
    top = 0;
    for (int k = std::max(0, n - window); k < n; ++k) top = std::max(top, value(s.GetPeaks()[k]));
    while (s.GetPeaks().GetSize() > 0 && value(s.GetLastPeak()) < top / 2) s.RemoveLastPeak();
  }
}

// Shares the overlap of neighbouring segments at its middle column: if P ends at 50 and Q starts
// at 41, the border is 45, P keeps up to 45 and Q starts at 46 or later.
void MReflectionFilter::CutOverlaps(MIntegerArray& selected) {
  for (int i = 0; i + 1 < selected.GetSize(); ++i) {
    MRFSegment& p = Segment(selected[i]);
    MRFSegment& q = Segment(selected[i + 1]);
    if (p.GetPeaks().GetSize() == 0 || q.GetPeaks().GetSize() == 0) continue;
    if (q.GetFirstColumn() >= p.GetLastColumn()) continue;
    const int border = (p.GetLastColumn() + q.GetFirstColumn()) / 2;
    while (p.GetPeaks().GetSize() > 0 && Peak(p.GetLastPeak()).Column > border) {
      p.RemoveLastPeak();
    }
    while (q.GetPeaks().GetSize() > 0 && Peak(q.GetFirstPeak()).Column <= border) {
      q.RemoveFirstPeak();
    }
  }
}

void MReflectionFilter::RemoveBadPeaks(MIntegerArray& selected) {
  for (int i = 0; i < selected.GetSize(); ++i) {
    MRFSegment& s = Segment(selected[i]);
    // Goes backwards so that removing peak k does not shift the ones still to be tested.
    for (int k = s.GetPeaks().GetSize() - 1; k >= 0; --k) {
      const MIntensityPeak& p = Peak(s.GetPeaks()[k]);
      if (p.Height < m_settings.MinPeakHeight || p.Width < m_settings.MinPeakWidth ||
          p.SaturatedCount > m_settings.MaxPeakSaturation) {
        s.RemovePeak(k);
      }
    }
    // A MinPeakHeight of 0 or less also turns off the test for isolated peaks.
    if (m_settings.MinPeakHeight <= 0) continue;
    // Peaks with no neighbour in the next column on either side are dropped.
    for (int k = s.GetPeaks().GetSize() - 1; k >= 0; --k) {
      const MIntegerArray& peaks = s.GetPeaks();
      const int column = Peak(peaks[k]).Column;
      const bool before = k > 0 && Peak(peaks[k - 1]).Column == column - 1;
      const bool after = k + 1 < peaks.GetSize() && Peak(peaks[k + 1]).Column == column + 1;
      // Peaks in columns 7 and 8 hold each other, while a single one in 12 goes. A removed peak
      // had no direct neighbour, so removing it leaves no other peak isolated.
      if (!before && !after) s.RemovePeak(k);
    }
  }
}
