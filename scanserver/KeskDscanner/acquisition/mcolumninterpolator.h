// Column interpolators: find the laser line in one column of an 8-bit frame.
// MColumnInterpolatorMaxIntensity searches the peak (nearest run above the threshold, global
// maximum, or maximum with a second-peak test); MColumnInterpolatorWeighedAverage then fixes a
// window around the peak, refuses double and cut peaks, and computes the sub-row centre (over
// one column or several neighbouring columns of its owner's frame), the width and the slope.
//
// A column is addressed as pixel(r) = column base[r x row stride], the column base being the
// address given to Start less row x row stride. Nothing here allocates per column.
#pragma once

#include <cstddef>

#include "framework/math/marray.h"
#include "framework/scandata/mcolumninterpolatorsettings.h"
#include "platform/types/wintypes.h"

class MImageInterpolatorColumnBased;

class MColumnInterpolator {
 public:
  MColumnInterpolator() = default;
  MColumnInterpolator(const MColumnInterpolator&) = delete;
  MColumnInterpolator& operator=(const MColumnInterpolator&) = delete;
  virtual ~MColumnInterpolator() = default;

  // Keeps the pointer (not owned; must outlive the interpolator).
  virtual void SetSettings(const MColumnInterpolatorSettings* settings);
  virtual const MColumnInterpolatorSettings* GetSettings() const { return m_settings; }
  virtual BYTE GetBlackLevel() const { return 0; }
  // Sets up the column whose row `row` lies at `pixel`; false for a null address or a row
  // outside 0 .. rowCount - 1. The row window stays as it was.
  virtual bool Start(BYTE* pixel, int row, int rowStride, int rowCount);
  // True when a line was found in the column.
  virtual bool Run() = 0;

  // Rows first .. end - 1 limit the second-peak search while in force.
  void SetRowWindow(int first, int end, bool inForce) {
    m_windowFirst = first;
    m_windowEnd = end;
    m_windowInForce = inForce;
  }

  BYTE* GetCurrentPixel() const { return m_currentPixel; }
  int GetCurrentRow() const { return m_currentRow; }
  double GetPosition() const { return m_position; }
  double GetIntensity() const { return m_intensity; }
  double GetSecondPeak() const { return m_secondPeak; }
  double GetSlope() const { return m_slope; }
  double GetWidth() const { return m_width; }

 protected:
  int Pixel(int row) const { return m_columnBase[static_cast<std::ptrdiff_t>(row) * m_rowStride]; }
  void MoveToRow(int row) {
    m_currentPixel = m_columnBase + static_cast<std::ptrdiff_t>(row) * m_rowStride;
    m_currentRow = row;
  }

  BYTE* m_currentPixel = nullptr;
  int m_currentRow = -1;
  int m_rowStride = 0;
  int m_rowCount = 0;
  double m_position = -1.0;
  double m_intensity = 0.0;
  double m_secondPeak = 0.0;
  double m_slope = 0.0;
  double m_width = 0.0;
  const MColumnInterpolatorSettings* m_settings = nullptr;
  int m_windowFirst = 0;
  int m_windowEnd = 0;
  bool m_windowInForce = false;
  BYTE* m_columnBase = nullptr;
  static constexpr double kCutFraction = 0.1;
};

class MColumnInterpolatorMaxIntensity : public MColumnInterpolator {
 public:
  void SetSettings(const MColumnInterpolatorSettings* settings) override;
  bool Run() override;

  void SetRowMargin(SHORT margin) { m_rowMargin = margin; }
  SHORT GetRowMargin() const { return m_rowMargin; }

 protected:
  const MColumnInterpolatorMaxIntensitySettings* MaxIntensitySettings() const { return m_max; }

 private:
  bool FindNearestRun();
  bool FindGlobalMaximum();
  bool FindMaximumWithSecondPeak();
  void TakePeak(int row, int value);

  const MColumnInterpolatorMaxIntensitySettings* m_max = nullptr;
  SHORT m_rowMargin = 10;
};

class MColumnInterpolatorWeighedAverage : public MColumnInterpolatorMaxIntensity {
 public:
  // Also sizes the background array to Columns - 2 entries (none below 3 columns).
  void SetSettings(const MColumnInterpolatorSettings* settings) override;
  BYTE GetBlackLevel() const override { return m_blackLevel; }
  bool Run() override;

  // The column-based image interpolator whose frame, current column and column position the
  // centre uses; required for Run.
  void SetOwner(MImageInterpolatorColumnBased* owner) { m_owner = owner; }
  MImageInterpolatorColumnBased* GetOwner() const { return m_owner; }

  int GetWindowFirstRow() const { return m_windowFirstRow; }
  int GetWindowLastRow() const { return m_windowLastRow; }
  BYTE GetThreshold() const { return m_threshold; }

 private:
  bool FindWindow();
  bool IsCutByBorder() const;
  bool ComputeCentre();
  bool ComputeSlope();
  // Area and first moment above `threshold` of the straight-line profile through the rows
  // first .. last of the column whose row 0 lies at base.
  void AreaAndMoment(const BYTE* base, int threshold, double& area, double& moment) const;
  bool CentreOneColumn();
  bool CentreSeveralColumns(int half);
  void MeasureWidth();

  const MColumnInterpolatorWeighedAverageSettings* m_wa = nullptr;
  int m_windowFirstRow = 0;
  int m_windowLastRow = 0;
  BYTE m_threshold = 0;
  BYTE m_blackLevel = 0;
  MArray<BYTE, BYTE> m_background;
  MImageInterpolatorColumnBased* m_owner = nullptr;
};
