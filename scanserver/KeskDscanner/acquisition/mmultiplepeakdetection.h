// MMultiplePeakDetection: finds every laser peak in one column of an 8-bit frame. The column
// is filtered with a derivative-of-Gaussian kernel; the response is followed through rising,
// top and falling states, and each rise-then-fall stretch is evaluated as a candidate peak
// (window, black level, height, threshold crossings, weighted centre over one or several
// columns, slope). Accepted peaks are appended to the peak store of the calling thread
// (GetPeakStore); the found list holds their store indices for the current column.
#pragma once

#include <vector>

#include "framework/math/marray.h"
#include "framework/scandata/mintensitypeak.h"
#include "framework/scandata/mmultiplepeakdetectionsettings.h"
#include "framework/scandata/mscanimage.h"
#include "platform/types/wintypes.h"
#include "scanserver/KeskDscanner/acquisition/mcolumnresponse.h"

class MMultiplePeakDetection {
 public:
  MMultiplePeakDetection();
  explicit MMultiplePeakDetection(const MMultiplePeakDetectionSettings& settings);
  MMultiplePeakDetection(const MMultiplePeakDetection&) = delete;
  MMultiplePeakDetection& operator=(const MMultiplePeakDetection&) = delete;
  virtual ~MMultiplePeakDetection() = default;

  // The kernel follows KernelWidth from the next Detect on.
  void SetSettings(const MMultiplePeakDetectionSettings& settings) { m_settings = settings; }
  const MMultiplePeakDetectionSettings& GetSettings() const { return m_settings; }
  // Rows first .. end - 1 limit the scan of a frame without run list.
  void SetRowWindow(int first, int end) {
    m_windowFirst = first;
    m_windowEnd = end;
  }

  // columnBase: the byte of row 0 of the column. False for a null address. A column not
  // after the previous one starts a new frame (the run list is read from its start again).
  bool SetColumn(const BYTE* columnBase, const MScanImage* image, int column, int rowStride,
                 int rowCount);
  // Scans the column; the accepted peaks' store indices go to the found list. True.
  bool Detect();
  const MIntegerArray& GetFoundList() const { return m_found; }

  // The kernel of KernelWidth n: taps -d exp(-(d / s)^2 / 2) / s^2, d = i - (n - 1) / 2,
  // s = (n + 1) / 6, less their mean. Empty for n below 1.
  static void BuildKernel(int n, std::vector<double>& kernel);
  const std::vector<double>& GetKernel() const { return m_kernel; }

 private:
  int Pixel(int row) const { return m_columnBase[static_cast<std::ptrdiff_t>(row) * m_rowStride]; }
  double Response(int row) const;
  void PrefetchCentreColumn() const;
  // The responses of rows from .. to - 1 into m_responses.
  void Respond(int from, int to);
  // The pixels of rows first .. end - 1 at column[row], or null when they are not contiguous
  // in the frame and cannot be gathered.
  const BYTE* ContiguousRows(int first, int end);
  void Scan(int from, int to);
  // The state machine over rows from .. to - 1 with the responses' comparisons.
  template <class Responses>
  void Follow(const Responses& responses, int from, int to);
  // The row before c starts the stretch, or c itself when it is darker than c - 1.
  int StartRow(int c) const { return c > 0 && Pixel(c) >= Pixel(c - 1) ? c - 1 : c; }
  bool EvaluatePeak(int start, int end, MIntensityPeak& peak) const;

  const BYTE* m_columnBase = nullptr;
  const MImage* m_frame = nullptr;
  const MScanImage* m_image = nullptr;
  int m_rowStride = 0;
  int m_rowCount = 0;
  int m_column = 0;
  int m_windowFirst = 0;
  int m_windowEnd = 2147483647;
  MMultiplePeakDetectionSettings m_settings;
  MIntensityPeakArray* m_peaks;
  MIntegerArray m_found;
  int m_runIndex = 0;
  int m_previousColumn = 0;
  std::vector<double> m_kernel;
  LONG m_kernelWidth = 0;  // the width m_kernel was built for
  MColumnResponse m_fast;  // for m_kernel
  std::vector<BYTE> m_gathered;
  std::vector<double> m_values;
  std::vector<int> m_zeros;
  std::vector<double> m_responses;
};
