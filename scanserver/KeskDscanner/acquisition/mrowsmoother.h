// MSpeckleFilter: smooths the rows of the points of one stripe with local polynomial
// (Savitzky-Golay) fits over symmetric windows, without smoothing across column gaps, large
// row steps or the steps that a jump detector of two one-sided quadratic fits finds. The
// degree is linear or quadratic, or chosen per point by comparing the linear fit with the same
// fit over every third point.
#pragma once

#include <vector>

#include "framework/math/marray.h"
#include "framework/math/mmatrix.h"
#include "framework/scandata/mimageinterpolatorsettings.h"
#include "framework/scandata/mscanpixel.h"
#include "platform/types/wintypes.h"

class MSpeckleFilter {
 public:
  // Copies the settings; the tables are rebuilt at the next Filter.
  void SetSettings(const MSpeckleSettings& settings);
  const MSpeckleSettings& GetSettings() const { return m_settings; }
  // Smooths the y coordinates of the pixels (ordered by column) in place; always true. Does
  // nothing when disabled, and for a WindowSize below 2 or, without AutomaticDegree, a Degree
  // other than 1 and 2, which are not valid settings.
  bool Filter(MArray<MScanPixel>& pixels);

  double GetJumpThreshold() const { return m_jumpThreshold; }
  const std::vector<double>& GetJumpKernel() const { return m_jumpKernel; }

 private:
  void Prepare();
  // The end of the segment of the current points that starts at start.
  int NextSegment(int start) const;
  void SmoothSegment(int start, int end);

  MSpeckleSettings m_settings;
  bool m_prepared = false;
  bool m_valid = false;
  SHORT m_leftHalfWidth = 0;
  SHORT m_rightHalfWidth = 0;
  std::vector<double> m_jumpKernel;
  double m_jumpThreshold = 0.0;
  // Column i (stored so, for contiguous reads): the 2i + 3 coefficients of the fitted value at
  // the centre of -(i + 1) .. i + 1.
  MMatrixDense m_linear;
  MMatrixDense m_quadratic;
  // The current points' columns and rows, and their new rows.
  std::vector<double> m_x;
  std::vector<double> m_y;
  std::vector<double> m_result;
};
