#include "framework/scandata/mrfsegment.h"

#include <algorithm>
#include <cmath>

#include "framework/scandata/mintensitypeak.h"

MRFSegment::MRFSegment() {
  m_peaks.SetCapacity(1024);
  m_peaks.SetGrowBy(128);
  Reset();
}

MRFSegment::~MRFSegment() { m_peaks.RemoveAll(); }

void MRFSegment::Reset() {
  m_peaks.SetSize(0);
  m_maxHeight = 0;
  m_maxBackground = 0;
  m_widthDeviation = -1.0;
}

void MRFSegment::AddPeak(int peakIndex) {
  m_peaks.Add(peakIndex);
  const MIntensityPeak& peak = GetPeakStore().ElementAt(peakIndex);
  m_maxHeight = std::max(m_maxHeight, static_cast<int>(peak.Height));
  m_maxBackground = std::max(m_maxBackground, static_cast<int>(peak.Background));
  if (m_peaks.GetSize() == 1) m_firstColumn = peak.Column;
  m_lastColumn = peak.Column;
}

void MRFSegment::Split(int position, MRFSegment& first, MRFSegment& second) const {
  const int n = m_peaks.GetSize();
  for (int i = 0; i < n; ++i) {
    (i <= position ? first : second).AddPeak(m_peaks.GetAt(i));
  }
}

int MRFSegment::GetColumnSpan() const {
  if (m_peaks.GetSize() == 0) return 0;
  const MIntensityPeakArray& store = GetPeakStore();
  return store.ElementAt(GetLastPeak()).Column - store.ElementAt(GetFirstPeak()).Column;
}

double MRFSegment::GetRobustStdDev(double k) {
  if (m_peaks.GetSize() <= 2) return 1e-10;
  if (m_widthDeviation != -1.0) return m_widthDeviation;
  m_widthDeviation = DeviationPass(0.0, -1.0);
  m_widthDeviation = DeviationPass(k, m_widthDeviation);
  return m_widthDeviation;
}

// Sample standard deviation, about their own mean, of the width steps taken: every step when
// bound is negative, otherwise those below multiplier x bound.
double MRFSegment::DeviationPass(double multiplier, double bound) const {
  const MIntensityPeakArray& store = GetPeakStore();
  const int n = m_peaks.GetSize();
  auto step = [&](int i) {
    return store.ElementAt(m_peaks.GetAt(i)).Width - store.ElementAt(m_peaks.GetAt(i - 1)).Width;
  };
  auto taken = [&](double d) { return bound < 0.0 || d < multiplier * bound; };
  double sum = 0.0;
  int m = 0;
  for (int i = 1; i < n; ++i) {
    const double d = step(i);
    if (taken(d)) {
      sum += d;
      ++m;
    }
  }
  const double mean = sum / (m > 0 ? m : 1);
  double squares = 0.0;
  for (int i = 1; i < n; ++i) {
    const double d = step(i);
    if (taken(d)) squares += (d - mean) * (d - mean);
  }
  const double variance = squares / (m - 1 >= 1 ? m - 1 : 1);
  return variance > 0.0 ? std::sqrt(variance) : 0.0;
}

MRFSegmentPool::MRFSegmentPool(int initialCount, int step) : m_step(step) { Grow(initialCount); }

void MRFSegmentPool::Grow(int count) {
  // The segments are made as the pool grows, so that a frame within its count makes none.
  const int from = m_segments.GetSize();
  m_segments.SetSize(count);
  for (int i = from; i < count; ++i) m_segments.GetAt(i);
}

int MRFSegmentPool::AddNew() {
  const int i = m_used++;
  const int count = m_segments.GetSize();
  // Grows by the step when the used count reaches the entries, and always far enough that
  // entry i exists (an empty pool or a step of 0 included).
  if (m_used >= count) Grow(count + std::max(m_step, m_used - count + 1));
  MRFSegment& segment = m_segments.GetAt(i);
  segment.Reset();
  return i;
}
