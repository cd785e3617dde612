// MReflectionFilter: chains the peaks that multiple peak detection finds, column by column,
// into segments (MRFSegment) that follow one line, and at the end of the frame selects the
// segments of the real laser line: long and high enough, a steady stripe width, little
// background, split where two stripes cross (knots), and where segments overlap in columns
// the smoother or longer one.
//
// Segments and peaks are numbers into the segment pool (GetSegmentPool) and peak store
// (GetPeakStore) of the thread that runs the frame, taken at each Reset, valid for one frame.
#pragma once

#include <vector>

#include "framework/math/marray.h"
#include "framework/scandata/mintensitypeak.h"
#include "framework/scandata/mreflectionfiltersettings.h"
#include "framework/scandata/mrfsegment.h"

// The segments of the current frame of the calling thread: one pool per thread, created on its
// first call (1024 segments, grow step 128), the same pool on that thread's later calls; no lock.
MRFSegmentPool& GetSegmentPool();

class MReflectionFilter {
 public:
  MReflectionFilter();
  MReflectionFilter(const MReflectionFilter&) = delete;
  MReflectionFilter& operator=(const MReflectionFilter&) = delete;

  // The filter's defaults are those of MReflectionFilterSettings (BorderWindowSizeX 0).
  MReflectionFilterSettings& GetSettings() { return m_settings; }
  void SetSettings(const MReflectionFilterSettings& settings) { m_settings = settings; }

  // Empties the active and the all list and takes the calling thread's pools; the owner
  // empties the pools.
  void Reset();
  // The peak numbers found in the next column, in row order.
  void AddColumn(const MIntegerArray& found);
  // The selected segment numbers, in first-column order.
  void Finish(MIntegerArray& selected);

  const MIntegerArray& GetAllList() const { return m_all; }
  // The segments that the next column's peaks may continue.
  int GetActiveCount() const { return static_cast<int>(m_active.size()); }

 private:
  // An active segment with the column and row of its last peak.
  struct Active {
    int segment;
    LONG column;
    double row;
  };

  const MIntensityPeak& Peak(int number) const { return m_peaks->ElementAt(number); }
  MRFSegment& Segment(int number) const { return m_segments->GetAt(number); }
  Active Activate(int segment, int peak) const;
  void Extend(Active& active, int peak);
  bool Continues(const MIntensityPeak& peak, const Active& active) const;
  bool Close(const MIntensityPeak& a, const MIntensityPeak& b) const;
  // The end (exclusive) of the run of mutually close peaks that starts at i.
  int RunEnd(const MIntegerArray& found, int i) const;
  void Trim(const MIntensityPeak& peak, int& cursor);
  int NewSegment(int peak);
  void StartSegments(const MIntegerArray& found, int from);

  void RemoveWeakSegments();
  void SplitKnots();
  bool SplitBefore(int i);
  bool SplitAfter(int i);
  void Split(int listIndex, int position);
  bool Adjacent(const MIntensityPeak& a, const MIntensityPeak& b) const;
  void RemoveNoisySegments();
  void Select(MIntegerArray& selected);
  void RemoveHighVariation(MIntegerArray& selected);
  void TrimEnds(MIntegerArray& selected);
  void CutOverlaps(MIntegerArray& selected);
  void RemoveBadPeaks(MIntegerArray& selected);

  MReflectionFilterSettings m_settings;
  MRFSegmentPool* m_segments;
  MIntensityPeakArray* m_peaks;
  std::vector<Active> m_active;  // in row order
  MIntegerArray m_all;
};
