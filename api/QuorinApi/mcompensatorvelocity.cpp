/*
 * Extrapolates a stripe's pose to a scan point's instant under constant acceleration. Compensate
 * takes the delay from the parameter set, moves the translation, then turns an oriented stripe's
 * quaternion and its rate into matrices. Pose and derivative are members that the next call
 * overwrites, so a caller must copy what it wants to keep.
 */
#include "api/QuorinApi/mcompensatorvelocity.h"

#include "framework/math/mquaternion.h"
#include "framework/math/mtransformaffine.h"

namespace {

MQuaternion Add(MQuaternion a, const MQuaternion& b, double s) {
  MQuaternion scaled = b;
  scaled *= s;
  a += scaled;
  return a;
}

void CopyRotation(const MTransform3D& from, MTransform3D& to) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) to(r, c) = from(r, c);
  }
}

}  // namespace

const MTransform3D& MCompensatorVelocity::Compensate(const MScanStripe2D& stripe,
                                                      const MScanPoint2D& point) {
  const MPositionInfo& info = stripe.GetPositionInfo();
  m_pose = info.MachineLocation;
  if (m_parameters == nullptr) return m_pose;

  const double t = m_parameters->GetDelay(point);
  const MPoint3D p = info.MachineLocation.GetTranslation();
  const MPoint3D& v = info.Velocity;
  const MPoint3D& a = info.Acceleration;
  const double half = t * t * 0.5;
  // With t = 0.1, p.x = 10, v.x = 20 and a.x = 40, x becomes 10 + 2 + 0.2 = 12.2 and its rate 24.
  m_pose.SetTranslation(p.x + t * v.x + half * a.x, p.y + t * v.y + half * a.y,
                        p.z + t * v.z + half * a.z);

  // Cleared before the early returns below, which would otherwise leave the previous point's
  // rotation rate.
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m_derivative(r, c) = 0.0;
  }
  m_derivative(0, 3) = v.x + t * a.x;
  m_derivative(1, 3) = v.y + t * a.y;
  m_derivative(2, 3) = v.z + t * a.z;
  if (!stripe.GetOriented()) return m_pose;

  const MQuaternion q =
      Add(Add(info.Orientation, info.AngularVelocity, t), info.AngularAcceleration, half);
  if (q.SquaredNorm() == 0.0) return m_pose;
  // The rate of q(t), less its part along q, which normalising removes.
  MQuaternion rate = Add(info.AngularVelocity, info.AngularAcceleration, t);
  // For q = (2, 0, 0, 0) and rate (3, 1, 0, 0) the factor is -6 / 4, which leaves (0, 1, 0, 0).
  rate = Add(rate, q, -q.Dot(rate) / q.SquaredNorm());
  MTransform3D rotation;
  MAffineTransform3D rotationRate;
  if (!q.ToTransformAndDerivative(rotation, rotationRate, rate)) return m_pose;
  // Only the 3x3 part is copied, so the translation set above survives.
  CopyRotation(rotation, m_pose);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m_derivative(r, c) = rotationRate(r, c);
  }
  return m_pose;
}
