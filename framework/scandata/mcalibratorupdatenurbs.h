// MCalibratorUpdateNurbs refits the (x, z) B-spline correction of a calibration map to
// measured pairs of sensor pixels and known laser-plane positions by linear least squares,
// and clears its line-of-sight correction.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mcalibrationmap.h"

class MCalibratorUpdateNurbs {
 public:
  MCalibratorUpdateNurbs() = default;
  MCalibratorUpdateNurbs(const MCalibratorUpdateNurbs&) = delete;
  MCalibratorUpdateNurbs& operator=(const MCalibratorUpdateNurbs&) = delete;
  virtual ~MCalibratorUpdateNurbs() = default;

  // The map to update; read it back after Run.
  MCalibrationMap& GetMap() { return m_map; }
  void SetMap(const MCalibrationMap& map) { m_map = map; }
  // Pixels (u, v) and their known positions (x, y, z in millimetres), same count and order.
  void SetPoints(const MArray<MPoint2D>& sensor, const MArray<MPoint3D>& known);

  // 0 on success; otherwise 1 bad input (pair counts that differ, mapping orders or counts
  // that cannot be fitted), 2 out of memory, 3 failed solve, 5 user escape, 4 any other error.
  // Pairs whose perspective point or known position is not finite are left out of the fit.
  int Run();

 private:
  void Report() const;
  void Fit();

  MCalibrationMap m_map;
  MArray<MPoint2D> m_sensor;
  MArray<MPoint3D> m_known;
};
