/*
 * Fits a parabola through three neighbouring poses to get their first and second derivatives, for
 * translations per component and for rotations as quaternions. ComputeDerivatives stores results
 * in units of dt; ScaleDerivatives converts them afterwards, and the Propagate functions step a
 * position or velocity forward.
 */
#include "api/QuorinApi/pipeline/positionderivatives.h"

#include "framework/math/mquaternion.h"

namespace {

// Solves the parabola through the three samples. With a = -1, b = 1, dt = 1 and values 0, -1, 3,
// den is -2, first is (-1 - 3) / -2 = 2 and second is 2 * (-3 + 1) / -2 = 2. Equal or zero offsets
// make den 0.
void Estimate(double y0, double yA, double a, double yB, double b, double dt, double& first,
              double& second) {
  const double d1 = yA - y0;
  const double d2 = yB - y0;
  const double den = a * b * (b - a);
  first = (b * b * d1 - a * a * d2) / (den * dt);
  second = 2.0 * (a * d2 - b * d1) / (den * dt * dt);
}

MQuaternion Rotation(const MPositionInfo& record) {
  MQuaternion q;
  q.SetFromRotation(record.MachineLocation);
  return q;
}

}  // namespace

void EstimateDerivatives(const MPoint3D& y0, const MPoint3D& yA, double a, const MPoint3D& yB,
                         double b, double dt, MPoint3D& first, MPoint3D& second) {
  Estimate(y0.x, yA.x, a, yB.x, b, dt, first.x, second.x);
  Estimate(y0.y, yA.y, a, yB.y, b, dt, first.y, second.y);
  Estimate(y0.z, yA.z, a, yB.z, b, dt, first.z, second.z);
}

MPoint3D PropagatePosition(const MPoint3D& p, const MPoint3D& v, const MPoint3D& a, double t) {
  return p + t * v + (t * t / 2.0) * a;
}

MPoint3D PropagateVelocity(const MPoint3D& v, const MPoint3D& a, double t) { return v + t * a; }

void ComputeDerivatives(MPositionInfo& c, const MPositionInfo& p, const MPositionInfo& n, double dt,
                        DWORD status) {
  const MQuaternion qC = Rotation(c);
  MQuaternion qP = Rotation(p);
  MQuaternion qN = Rotation(n);
  // q and -q are the same rotation; differences between opposite signs would look like a huge
  // turn.
  qP.AlignWith(qC);
  qN.AlignWith(qC);
  // Index differences of neighbours within the maximum time: small, and never 0.
  const int a = static_cast<int>(LONGLONG{p.Index} - c.Index);
  const int b = static_cast<int>(LONGLONG{n.Index} - c.Index);
  MPoint3D velocity, acceleration;
  EstimateDerivatives(c.MachineLocation.GetTranslation(), p.MachineLocation.GetTranslation(), a,
                      n.MachineLocation.GetTranslation(), b, dt, velocity, acceleration);
  MQuaternion rate, rateOfRate;
  MQuaternion::Differences(qC, qP, a, qN, b, dt, rate, rateOfRate);
  c.SetDerivatives(velocity, acceleration, qC, rate, rateOfRate, status);
}

void ScaleDerivatives(MPositionInfo& record, double f) {
  if (!IsStatusValid(record.DerivativesStatus)) return;
  // Multiplying by 0 would leave zeros under a valid status, which read as a standstill.
  if (f == 0.0) {
    record.ResetDerivatives(StatusNoData);
    return;
  }
  const double f2 = f * f;
  record.Velocity = f * record.Velocity;
  record.Acceleration = f2 * record.Acceleration;
  record.AngularVelocity *= f;
  record.AngularAcceleration *= f2;
}
