// MRFSegment: a chain of intensity peaks in successive extraction columns, as the reflection
// filter of the laser-line extraction builds it. The peaks are held as indices into the peak
// store (GetPeakStore); while peaks are added the segment keeps the largest height and
// background and its first and last column. MRFSegmentPool keeps the segments for reuse frame
// after frame.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mtypedptrarray.h"

class MRFSegment {
 public:
  MRFSegment();
  MRFSegment(const MRFSegment&) = delete;
  MRFSegment& operator=(const MRFSegment&) = delete;
  virtual ~MRFSegment();

  // No peaks (storage kept), maxima 0, deviation not computed; the columns stay.
  void Reset();
  void AddPeak(int peakIndex);
  // Peaks 0..position to first and the rest to second (neither reset beforehand).
  void Split(int position, MRFSegment& first, MRFSegment& second) const;
  int GetColumnSpan() const;
  int GetFirstPeak() const { return m_peaks.GetAt(0); }
  int GetLastPeak() const { return m_peaks.GetAt(m_peaks.GetSize() - 1); }
  // Removing peaks leaves the maxima, the columns and the cached deviation as they were.
  void RemovePeak(int i) { m_peaks.RemoveAt(i, 1); }
  void RemoveFirstPeak() { RemovePeak(0); }
  void RemoveLastPeak() { RemovePeak(m_peaks.GetSize() - 1); }
  const MIntegerArray& GetPeaks() const { return m_peaks; }
  int GetMaxHeight() const { return m_maxHeight; }
  int GetMaxBackground() const { return m_maxBackground; }
  int GetFirstColumn() const { return m_firstColumn; }
  int GetLastColumn() const { return m_lastColumn; }
  // Robust standard deviation of the width steps between consecutive peaks: the deviation of
  // all steps s1, then that of the steps below k x s1. 1e-10 for two peaks or fewer. Cached
  // until the next Reset, whatever k is then.
  double GetRobustStdDev(double k);

 private:
  double DeviationPass(double multiplier, double bound) const;

  MIntegerArray m_peaks;
  int m_maxHeight = 0;
  int m_maxBackground = 0;
  double m_widthDeviation = -1.0;
  int m_firstColumn = 0;
  int m_lastColumn = 0;
};

class MRFSegmentPool {
 public:
  MRFSegmentPool(int initialCount, int step);
  MRFSegmentPool(const MRFSegmentPool&) = delete;
  MRFSegmentPool& operator=(const MRFSegmentPool&) = delete;

  // Used count 0; the segments stay for reuse.
  void Clear() { m_used = 0; }
  // The next segment, reset (created on first use); returns its index.
  int AddNew();
  MRFSegment& GetAt(int i) const { return m_segments.GetAt(i); }
  int GetUsedCount() const { return m_used; }
  // At least count segments made, so that frames of up to count segments make none.
  void Reserve(int count) {
    if (count > m_segments.GetSize()) Grow(count);
  }

 private:
  void Grow(int count);

  MTypedPtrArray<MRFSegment> m_segments;
  int m_used = 0;
  int m_step;
};
