// MPlateFitPatch: the data of one measuring step as the plate fitter uses it: owned copies of the
// step's stripes, their poses (rewritten by the fit's change of reference system), the
// reference kinematics of the shifted tool origin, and each stripe's line in the laser plane.
#pragma once

#include "api/QuorinApi/mplatequalificationdata.h"
#include "framework/math/marray.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mscanstripe2d.h"

class MPlateFitPatch {
 public:
  explicit MPlateFitPatch(LONG expectedStripes);

  LONG GetExpectedStripeCount() const { return m_expected; }
  int GetStripeCount() const { return m_stripes.GetSize(); }
  const MScanStripe2D& GetStripe(int i) const { return m_stripes[i]; }
  LONG GetPointCount(int i) const { return m_pointCounts[i]; }
  // The points of every stripe.
  LONG GetTotalPointCount() const;
  const MTransform3D& GetPose(int i) const { return m_poses[i]; }
  const MPoint2D& GetCentroid(int i) const { return m_centroids[i]; }
  const MPoint2D& GetDirection(int i) const { return m_directions[i]; }

  // Copies line lineIndex of data: false unless it holds exactly the expected stripes, each
  // with a valid pose status (a stripe whose status fails stays appended without its pose).
  bool LoadLine(const MPlateQualificationData& data, int lineIndex);
  // The attitude quaternion and its two time derivatives of every stripe's pose.
  void CopyAttitudes();
  // Position, velocity and acceleration of the tool point deltaPtool, shifted by -deltaPbase.
  void ComputeReferenceKinematics(const MPoint3D& deltaPbase, const MPoint3D& deltaPtool);
  // Every pose's translation t becomes t - deltaPbase + R deltaPtool.
  void ShiftPoses(const MPoint3D& deltaPbase, const MPoint3D& deltaPtool);
  // Each stripe's centroid (x, z) and the unit direction of the line fitted through its points
  // (dx >= 0); both not a number for a stripe with fewer than two distinct points.
  void FitStripeLines();
  // The pose of stripe i extrapolated to delay: its rotation from the attitude, its
  // translation from the reference kinematics; derivative holds their time derivatives (bottom
  // row zero). Returns 0.
  int PoseAtDelay(int i, double delay, MTransform3D& pose, MTransform3D& derivative) const;

 private:
  LONG m_expected;
  MArrayEq<LONG, LONG> m_pointCounts;
  MArray<MScanStripe2D> m_stripes;
  MArray<MTransform3D> m_poses;
  MArray<MPoint3D> m_position, m_velocity, m_acceleration;
  MArray<MQuaternion> m_q0, m_q1, m_q2;
  MArray<MPoint2D> m_centroids, m_directions;
};
