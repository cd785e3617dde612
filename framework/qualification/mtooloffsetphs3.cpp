/*
 * Models a head with three angles as a chain of seven transforms in which components 1, 3 and 5
 * rotate and the even ones are static geometry. SetAngles writes a turn, a tilt and a second turn
 * into those slots, and GetAngles recovers them rounded to m_angleStep. A target pose is solved by
 * a ZXZ decomposition of its head part; the indexed form rounds that one solution and checks it
 * against a cone. Comparison first brings both angle sets to a common form, since different
 * triples can describe one position.
 */
#include <cmath>
#include <new>

#include "framework/qualification/mpositioningelement.h"

namespace {

MTransform3D Turn(double a) { return MTransform3D::ElementaryRotation(a, 2); }
// The minus sign sets the sense of the tilt; GetAngles and ComputeAngles both have to undo it.
MTransform3D Tilt(double a) { return MTransform3D::ElementaryRotation(-a, 0); }

}  // namespace

MToolOffsetPHS3::MToolOffsetPHS3() : MPositioningElement(3, 7, 1) {
  SetElementType(kPHS3);
  SetStatic(1, false);
  SetStatic(3, false);
  SetStatic(5, false);
}

MDynObject* MToolOffsetPHS3::Clone() const { return ClonePositioningElement(); }

MDynObject* MToolOffsetPHS3::CreateNew() const { return new (std::nothrow) MToolOffsetPHS3(); }

MPositioningElement* MToolOffsetPHS3::ClonePositioningElement() const {
  return new (std::nothrow) MToolOffsetPHS3(*this);
}

bool MToolOffsetPHS3::ReadImp(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  return MPositioningElement::ReadImp(filer);
}

bool MToolOffsetPHS3::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && MPositioningElement::WriteImp(filer);
}

void MToolOffsetPHS3::SetAngles(const double* angles, int count) {
  ComponentRef(1) = Turn(ToRadians(angles[0]));
  ComponentRef(3) = Tilt(ToRadians(angles[1]));
  ComponentRef(5) = Turn(ToRadians(angles[2]));
  MPositioningElement::SetAngles(angles, count);
}

void MToolOffsetPHS3::GetAngles(double* angles, int* count) const {
  const MTransform3D& c1 = GetComponent(1);
  const MTransform3D& c3 = GetComponent(3);
  const MTransform3D& c5 = GetComponent(5);
  angles[0] = RoundToStep(ToDegrees(std::atan2(c1(1, 0), c1(0, 0))), m_angleStep);
  // Tilt(a) has sin a at (1, 2) and cos a at (1, 1), so the angle comes back with its sign.
  angles[1] = RoundToStep(ToDegrees(std::atan2(c3(1, 2), c3(1, 1))), m_angleStep);
  angles[2] = RoundToStep(ToDegrees(std::atan2(c5(1, 0), c5(0, 0))), m_angleStep);
  *count = 3;
}

bool MToolOffsetPHS3::ComputeAngles(const MTransform3D& target, double* angles,
                                    int* count) const {
  double phi = 0.0, theta = 0.0, psi = 0.0;
  DecomposeZXZ(HeadTransform(target), phi, theta, psi);
  angles[0] = ToDegrees(ToHalfTurn(phi));
  // Theta is a plain rotation about x, whereas Tilt turns by the negated angle.
  angles[1] = ToDegrees(ToHalfTurn(-theta));
  angles[2] = ToDegrees(ToHalfTurn(psi));
  *count = 3;
  return true;
}

bool MToolOffsetPHS3::FindIndexedAngles(double coneHalfAngle, const MTransform3D& target,
                                        double* angles, int* count, double* score) const {
  const MTransform3D head = HeadTransform(target);
  double exact[3] = {0.0, 0.0, 0.0};
  int n = 0;
  ComputeAngles(target, exact, &n);
  double rounded[3];
  // No neighbouring positions are tried: with a step of 0.1, a tilt of 30.06 becomes 30.1 and is
  // accepted or refused as it stands.
  for (int i = 0; i < 3; ++i) rounded[i] = RoundToStep(exact[i], m_angleStep);
  // The head is rebuilt with its links 2 and 4, so the cone test sees the axis that the rounded
  // angles really give.
  MTransform3D x = Turn(ToRadians(rounded[0]));
  x.PostMultiply(GetComponent(2));
  x.PostMultiply(Tilt(ToRadians(rounded[1])));
  x.PostMultiply(GetComponent(4));
  x.PostMultiply(Turn(ToRadians(rounded[2])));
  if (!IsInsideCone(AxisCosine(x, head), std::cos(ToRadians(coneHalfAngle)))) return false;
  // Outputs are written only after the cone test passes, so a refusal leaves the caller's values
  // alone.
  for (int i = 0; i < 3; ++i) angles[i] = rounded[i];
  *count = 3;
  *score = RollCosine(Multiply(head.Inverse(), x));
  return true;
}

bool MToolOffsetPHS3::GetDirectionCosine(const MTransform3D& target, double* cosine) const {
  *cosine = AxisCosine(GetCompleteTransform(), target);
  return true;
}

bool MToolOffsetPHS3::GetAngleSteps(double* steps, int count) const {
  if (count <= 0) return false;
  for (int i = 0; i < count; ++i) steps[i] = m_angleStep;
  return true;
}

// Works in place on degrees. At tilt 0 both turns share one axis and only their sum counts: 10, 0,
// 20 becomes 30, 0, 0.
void MToolOffsetPHS3::Normalise(double& p, double& q, double& r) const {
  q = Reduce360(q);
  const double half = m_angleStep / 2.0;
  if (half > std::fabs(q) || half > std::fabs(q - 180.0)) {
    p += r;
    r = 0.0;
  } else if (q > 180.0) {
    // A tilt past 180 equals the opposite tilt with both turns moved by half a turn: 10, 200, 20
    // becomes 190, 160, 200.
    q = 360.0 - q;
    p += 180.0;
    r += 180.0;
  }
  p = Reduce360(p);
  r = Reduce360(r);
}

bool MToolOffsetPHS3::AnglesEqual(const double* angles, int count, double tolerance) const {
  // Checked before the three elements are read, so a shorter array is not overrun.
  if (count <= 2) return false;
  double given[3] = {angles[0], angles[1], angles[2]};
  double current[3] = {0.0, 0.0, 0.0};
  int n = 0;
  GetAngles(current, &n);
  Normalise(given[0], given[1], given[2]);
  Normalise(current[0], current[1], current[2]);
  for (int i = 0; i < 3; ++i) {
    if (std::fabs(given[i] - current[i]) > tolerance) return false;
  }
  return true;
}

void MToolOffsetPHS3::ResetAngles() {
  ComponentRef(1).SetIdentity();
  ComponentRef(3).SetIdentity();
  ComponentRef(5).SetIdentity();
  ResetAnglesTail();
}
