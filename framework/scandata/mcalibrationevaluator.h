// MCalibrationEvaluator converts sensor pixels of one channel to millimetres in the scanner's
// frame through a calibration map: perspective, (x, z) correction, line-of-sight correction
// from the pinhole, temperature compensation, reference transform and the field-of-view
// check. Its buffers are allocated when it initialises, so conversions allocate nothing per
// point. One thread at a time; the map is not owned and is picked up again only by SetMap.
#pragma once

#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mcalibrationmap.h"
#include "framework/scandata/mcompensatortemperature.h"
#include "framework/scandata/mevaluatormapping2d.h"

class MScanPixel;
class MScanPoint2D;
class MScanStripePixel;
class MScanStripe2D;

// Field-of-view check modes of the conversions.
constexpr int kFovCheckNone = 0;
// Strictly inside the field of view in x and z.
constexpr int kFovCheckRectangle = 1;
// Strictly inside its z range; stripes get a field of view narrowed to their region.
constexpr int kFovCheckZRange = 2;

class MCalibrationEvaluator {
 public:
  explicit MCalibrationEvaluator(const MCalibrationMap* map = nullptr) : m_map(map) {}
  MCalibrationEvaluator(const MCalibrationEvaluator&) = delete;
  MCalibrationEvaluator& operator=(const MCalibrationEvaluator&) = delete;

  // Binds the map; the next conversion initialises again.
  void SetMap(const MCalibrationMap* map);
  const MCalibrationMap* GetMap() const { return m_map; }
  bool IsInitialised() const { return m_initialised; }

  // False without a map, or when its pixel box is not a finite box of positive extent or a
  // mapping does not fit its splines; otherwise loads the compensator, the normalisation and
  // both mapping evaluators.
  bool Initialise();

  // The conversion chain; false on an evaluator that is not initialised, when a stage fails,
  // when the result is not finite, or when it fails the check of the mode (1 or 2; other
  // modes do not check).
  bool Convert(const MPoint2D& pixel, MPoint3D& out, double temperature, int mode);
  // Initialises first when needed; any exception gives false.
  bool ConvertPoint(const MPoint2D& pixel, MPoint3D& out, double temperature, int mode);
  // The scan point made from the pixel with the converted coordinate.
  bool ConvertPixel(const MScanPixel& pixel, MScanPoint2D& point, double temperature, int mode);
  // Every pixel without temperature compensation; the points that converted, in order. The
  // number appended (0 on failure).
  int ConvertPoints(const MArray<MPoint2D>& pixels, MArray<MPoint3D>& out, int mode);
  // Perspective plus the (x, z) correction at the centre, then the reference transform.
  bool ConvertApproximate(const MPoint2D& pixel, MPoint3D& out);
  // The pixel stripe's header and its converted pixels in order (failed pixels take no
  // slot), the region of interest converted approximately, and the map's field of view
  // (mode 2: narrowed to the region of interest). Returns the number of points; a mode
  // outside 0 to 2, or mode 2 without a four-vertex region, converts nothing and gives 0.
  int ConvertStripe(const MScanStripePixel& pixels, MScanStripe2D& stripe, int mode);
  // Converts a stripe whose points hold pixel coordinates (u in x, v in z) in place: the
  // points that converted move down with all their values; PointType becomes 0.
  int ReconvertStripe(MScanStripe2D& stripe, int mode);

 private:
  bool EnsureInitialised();
  // Mode 2: the map's field of view cut to the region between the region's left edge
  // (vertices 0, 3) and right edge (vertices 1, 2).
  static void NarrowFieldOfView(const MArray<MPoint2D>& region, MFieldOfView& fov);

  const MCalibrationMap* m_map;
  bool m_initialised = false;
  MCompensatorTemperature m_compensator;
  MEvaluatorMapping2D m_xzEvaluator;
  MEvaluatorMapping1D m_yEvaluator;
  double m_uMin = 0.0, m_vMin = 0.0, m_uScale = 0.0, m_vScale = 0.0;
};
