// The time derivatives of position records: the three-sample fit of the derivatives calculator,
// their conversion from per index step to per second, the Taylor steps of the interpolator, and
// the extrapolation of a stripe's pose by its derivatives for the velocity compensation.
// Derivatives are taken in time units of index steps times a period.
#pragma once

#include "framework/core/itemstatus.h"
#include "framework/math/mpoint.h"
#include "framework/math/mquaternion.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mpositioninfo.h"
#include "framework/scandata/mscanstripe2d.h"
#include "platform/types/wintypes.h"

// The derivative status of a position that has no usable neighbour.
inline constexpr DWORD StatusNoDerivatives = MakeStatus(0xF0000000u, 0x300000u, 0x8000u);

// The first and second derivatives at offset 0 of the parabola through y0 at 0, yA at offset a
// and yB at offset b (offsets in steps of dt, a and b non-zero and different), per component.
void EstimateDerivatives(const MPoint3D& y0, const MPoint3D& yA, double a, const MPoint3D& yB,
                         double b, double dt, MPoint3D& first, MPoint3D& second);

// p + v t + a t^2 / 2 and v + a t.
MPoint3D PropagatePosition(const MPoint3D& p, const MPoint3D& v, const MPoint3D& a, double t);
MPoint3D PropagateVelocity(const MPoint3D& v, const MPoint3D& a, double t);

// c's velocity, acceleration, orientation and its first two derivatives from the fit over the
// previous record p and the next record n (their rotations as unit quaternions in c's
// hemisphere), with status as the derivative status. Index, pose, valid flag and attitude
// stay.
void ComputeDerivatives(MPositionInfo& c, const MPositionInfo& p, const MPositionInfo& n, double dt,
                        DWORD status);

// Per index step to per unit of time, for f index steps per unit: velocity and orientation rate
// times f, acceleration and orientation acceleration times f^2. Nothing for derivatives whose
// status is not valid; f exactly 0 clears them with the no-data status.
void ScaleDerivatives(MPositionInfo& record, double f);

// The localiser pose of a stripe t seconds after its own, from the per-second derivatives of
// its position: translation p + v t + a t^2 / 2; for an oriented stripe the rotation of
// q + dq t + ddq t^2 / 2 (normalised), otherwise, or for a zero quaternion, the stripe's own
// rotation. Only the first three rows of pose are written.
inline void ExtrapolatePose(const MScanStripe2D& stripe, double t, MTransform3D& pose) {
  const MPositionInfo& p = stripe.GetPositionInfo();
  const MTransform3D& m = p.MachineLocation;
  const double h = t * t / 2.0;
  for (int r = 0; r < 3; ++r) {
    const double v = r == 0 ? p.Velocity.x : r == 1 ? p.Velocity.y : p.Velocity.z;
    const double a = r == 0 ? p.Acceleration.x : r == 1 ? p.Acceleration.y : p.Acceleration.z;
    pose(r, 3) = m(r, 3) + v * t + a * h;
  }
  const MQuaternion& q = p.Orientation;
  const MQuaternion& dq = p.AngularVelocity;
  const MQuaternion& ddq = p.AngularAcceleration;
  const double w = q.w + dq.w * t + ddq.w * h;
  const double x = q.x + dq.x * t + ddq.x * h;
  const double y = q.y + dq.y * t + ddq.y * h;
  const double z = q.z + dq.z * t + ddq.z * h;
  const double n2 = w * w + x * x + y * y + z * z;
  if (!stripe.GetOriented() || n2 == 0.0) {
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 3; ++c) pose(r, c) = m(r, c);
    }
    return;
  }
  // The rotation of the normalised quaternion, without forming it: 2 / |q|^2 scales the terms.
  const double s = 2.0 / n2;
  pose(0, 0) = 1.0 - s * (y * y + z * z);
  pose(0, 1) = s * (x * y - w * z);
  pose(0, 2) = s * (w * y + x * z);
  pose(1, 0) = s * (x * y + w * z);
  pose(1, 1) = 1.0 - s * (x * x + z * z);
  pose(1, 2) = s * (y * z - w * x);
  pose(2, 0) = s * (x * z - w * y);
  pose(2, 1) = s * (y * z + w * x);
  pose(2, 2) = 1.0 - s * (x * x + y * y);
}
