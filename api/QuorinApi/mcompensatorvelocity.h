// MCompensatorVelocity: the velocity compensator of the 2D-to-3D stripe converter. It carries
// a stripe's pose forward to the instant of one scan point with the stripe's motion
// derivatives and the delay of the parameter set in use.
#pragma once

#include "api/QuorinApi/mparameterscompensatorvelocity.h"
#include "framework/math/mtransform.h"
#include "framework/scandata/mscanstripe2d.h"

class MCompensatorVelocity {
 public:
  MCompensatorVelocity() = default;
  virtual ~MCompensatorVelocity() = default;

  // The set in use (not owned; null for none).
  void SetParameters(const MParametersCompensatorVelocity* parameters) { m_parameters = parameters; }
  const MParametersCompensatorVelocity* GetParameters() const { return m_parameters; }

  // Without a set: the stripe's machine location; the derivative stays as it was. With one:
  // the pose at the point's delay t, translation p + v t + a t^2/2 and, for an oriented
  // stripe, the rotation of the normalised q + dq t + ddq t^2/2; the derivative's first three
  // rows hold the pose's rate of change (translation v + a t, rotation rate for an oriented
  // stripe, zero otherwise).
  const MTransform3D& Compensate(const MScanStripe2D& stripe, const MScanPoint2D& point);
  const MTransform3D& GetDerivative() const { return m_derivative; }

 private:
  const MParametersCompensatorVelocity* m_parameters = nullptr;
  MTransform3D m_pose;
  MTransform3D m_derivative;
};
