// MCalibrationEvaluatorInverse: the approximate inverse of a calibration map, from a point in
// the scanner's frame back to a sensor pixel: reference transform undone, inverse
// perspective, then the (x, z) correction at that first estimate removed and the inverse
// perspective taken again. The line-of-sight correction and the temperature compensation are
// not undone. The map is not owned.
#pragma once

#include "framework/math/mpoint.h"
#include "framework/scandata/mcalibrationmap.h"

class MCalibrationEvaluatorInverse {
 public:
  explicit MCalibrationEvaluatorInverse(const MCalibrationMap* map = nullptr) : m_map(map) {}

  void SetMap(const MCalibrationMap* map) { m_map = map; }
  bool IsValid() const { return m_map != nullptr; }

  // False without a map or when the pixel is not finite.
  bool Invert(const MPoint3D& point, MPoint2D& pixel) const;
  // The laser-plane point (x, z) taken as (x, 0, z).
  bool Invert(const MPoint2D& planePoint, MPoint2D& pixel) const;

 private:
  const MCalibrationMap* m_map;
};
