// MConvertorScanStripe2DTo3D: the 3D points of a posed 2D stripe in the localiser frame. A point
// of the scanner frame p becomes P . S . p, with S = M^-1 . T the scanner's pose on the mount (M
// the stripe's localiser pose, T its tool pose) and P = M, or, with velocity compensation, the
// mount's pose at the point's instant (ExtrapolatePose with the delay that the compensator's
// parameter set gives the point). Only the points that pass the extraction parameters' tests
// are converted, thinned to the point interval. A short-lived object of the thread that
// converts; it takes no lock and owns neither the stripe nor the velocity information.
#pragma once

#include "api/QuorinApi/mcompensatorvelocity.h"
#include "api/QuorinApi/mextractionparameters.h"
#include "api/QuorinApi/mvelocityinfo.h"
#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/scandata/mscanstripe2d.h"

class MConvertorScanStripe2DTo3D {
 public:
  // The default extraction parameters keep every point of channels 0 to 7. velocity may be
  // null.
  MConvertorScanStripe2DTo3D(const MScanStripe2D* stripe, const MVelocityInfo* velocity);
  virtual ~MConvertorScanStripe2DTo3D() = default;

  MExtractionParameters& GetExtractionParameters() { return m_parameters; }

  // The number of points added to points (emptied first unless append). 0, with nothing
  // added, for a stripe whose position or tool status is not valid, for a channel outside the
  // mask, and with compensation for derivatives whose status is not valid. With compensation
  // and no velocity information: "MissingVelocityInfo".
  int GetConvertedData(MArray<MPoint3D>& points, bool append, bool compensate);

  // The test of the extraction parameters as the last conversion prepared them.
  bool IsPointAccepted(const MScanPoint2D& point) const;

 private:
  int InternalGetConvertedData(MArray<MPoint3D>& points, bool compensate);
  // The compensator's parameter set and the working thresholds.
  void Prepare(bool compensate);

  const MScanStripe2D* m_stripe;
  const MVelocityInfo* m_velocity;
  MExtractionParameters m_parameters;
  MCompensatorVelocity m_compensator;
  double m_quality = -1.0;
  double m_upperIntensity = -1.0;
  double m_lowerIntensity = -1.0;
  double m_squaredInterval = 0.0;
};
