// Image interpolators: turn one sensor frame (MScanImage) into a pixel stripe, one MScanPixel
// per laser-line point. MImageInterpolator holds the settings, the point array and the
// post-processing every frame goes through (scale, intensity gate, window origin, segment
// qualities, smoothing, speckle filter); MImageInterpolatorColumnBased takes at most one point
// per column with a column interpolator, tracking the line from column to column;
// MImageInterpolatorImageBased takes the peaks of the segments that the reflection filter
// selects among all peaks of the frame.
//
// Columns 0, 1, width - 2 and width - 1 are never examined. After the first frames nothing
// is allocated per frame when the output stripe is reused.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mprocessingsettings.h"
#include "framework/scandata/mscanimage.h"
#include "framework/scandata/mscanstripepixel.h"
#include "scanserver/KeskDscanner/acquisition/mcolumninterpolator.h"
#include "scanserver/KeskDscanner/acquisition/mmultiplepeakdetection.h"
#include "scanserver/KeskDscanner/acquisition/mreflectionfilter.h"
#include "scanserver/KeskDscanner/acquisition/mrowsmoother.h"

class MImageInterpolator {
 public:
  MImageInterpolator();
  MImageInterpolator(const MImageInterpolator&) = delete;
  MImageInterpolator& operator=(const MImageInterpolator&) = delete;
  virtual ~MImageInterpolator() = default;

  // Copies the settings; the speckle filter takes their speckle settings.
  virtual void SetSettings(const MInterpolatorSettings& settings);
  // Fills the output's pixels from the scan image; false without scan image, output or pixel
  // buffer (and, column-based, without column interpolator).
  virtual bool Execute() = 0;

  const MInterpolatorSettings& GetSettings() const { return m_settings; }
  void SetScanImage(MScanImage* image) { m_image = image; }
  void SetOutput(MScanStripePixel* output) { m_output = output; }
  // The channel's pixel field of view, in image coordinates; sets the clipping flag.
  void SetFieldOfViewPolygon(const MPoint2D& lu, const MPoint2D& ru, const MPoint2D& lb,
                             const MPoint2D& rb);
  void SetMMPerPixel(double mmPerPixel) { m_mmPerPixel = mmPerPixel; }
  double GetMMPerPixel() const { return m_mmPerPixel; }
  const MIntegerArray& GetSegmentBounds() const { return m_segmentBounds; }

  // 0 below c = 1 / (RSW x 511) (1 without a positive RSW), else
  // 1 + 119 (ln d - ln c) / (ln MaxReflectivity - ln c), with d = value / ealp.
  double Reflectivity(double value, double ealp) const;

 protected:
  // The frame's first pixel and steps; false without a pixel buffer.
  bool SetUpFrame();
  // Rows first .. end - 1 of the frame that the clipping polygon leaves (with a margin of 10);
  // false when no clipping applies.
  bool ClippedRows(int& first, int& end) const;
  // Appends the point found in column c at (x, y) with its values.
  void AddPixel(double x, double y, int column, double quality, double intensity, BYTE black);
  void PostProcess();

  MScanImage* m_image = nullptr;
  MScanStripePixel* m_output = nullptr;
  MInterpolatorSettings m_settings;
  MSpeckleFilter m_speckle;
  double m_mmPerPixel = 0.1;
  MArray<MScanPixel> m_pixels;
  MPoint2D m_lu, m_ru, m_lb, m_rb;
  bool m_clipping = false;
  MIntegerArray m_segmentBounds;
  // The frame of the current Execute.
  BYTE* m_origin = nullptr;
  LONG m_columnStep = 0;
  LONG m_rowStride = 0;
  int m_columns = 0;
  int m_rows = 0;

 private:
  void Scale();
  void GateIntensity();
  void AddWindowOrigin();
  void BuildSegments();
  void Smooth();
};

class MImageInterpolatorColumnBased : public MImageInterpolator {
 public:
  // Also hands the column interpolator the weighed-average settings of the copy.
  void SetSettings(const MInterpolatorSettings& settings) override;
  bool Execute() override;

  // Not owned.
  void SetColumnInterpolator(MColumnInterpolator* interpolator) { m_columnInterpolator = interpolator; }
  MColumnInterpolator* GetColumnInterpolator() const { return m_columnInterpolator; }

  // What the weighed-average column interpolator reads of its owner.
  const BYTE* GetFrameOrigin() const { return m_origin; }
  LONG GetColumnStep() const { return m_columnStep; }
  int GetFrameColumns() const { return m_columns; }
  int GetCurrentColumn() const { return m_column; }
  void SetColumnPosition(double position) { m_columnPosition = position; }

 private:
  void RemoveFragments();

  MColumnInterpolator* m_columnInterpolator = nullptr;
  int m_column = 0;
  double m_columnPosition = 0.0;
};

class MImageInterpolatorImageBased : public MImageInterpolator {
 public:
  // Also copies the multiple-peak-detection settings and the reflection-filter block.
  void SetSettings(const MInterpolatorSettings& settings) override;
  bool Execute() override;

  MMultiplePeakDetection& GetDetection() { return m_detection; }
  MReflectionFilter& GetReflectionFilter() { return m_reflection; }

 private:
  void Walk();

  MMultiplePeakDetection m_detection;
  MReflectionFilter m_reflection;
  MIntegerArray m_selected;
  int m_column = 0;
};
