/*
 * Models a two-angle wrist as a chain of five transforms: mount, roll, arm, tilt and probe. The
 * first angle is the tilt in component 3 and the second the roll in component 1, so angle order is
 * the reverse of chain order. m_flipRoll sets the sense of the roll and also its range, so it must
 * be the same when angles are set, read back, computed or searched. The flag is stored after the
 * base data in both the binary and the tagged form.
 */
#include <cmath>
#include <new>

#include "framework/qualification/mpositioningelement.h"

namespace {

constexpr double kWristPi = 3.14159265358979323846;

MTransform3D WristTilt(double a) { return MTransform3D::ElementaryRotation(-a, 0); }

}  // namespace

MToolOffsetWrist::MToolOffsetWrist() : MPositioningElement(2, 5, 1) {
  SetElementType(kWrist);
  SetStatic(1, false);
  SetStatic(3, false);
}

MDynObject* MToolOffsetWrist::Clone() const { return ClonePositioningElement(); }

MDynObject* MToolOffsetWrist::CreateNew() const { return new (std::nothrow) MToolOffsetWrist(); }

MPositioningElement* MToolOffsetWrist::ClonePositioningElement() const {
  return new (std::nothrow) MToolOffsetWrist(*this);
}

bool MToolOffsetWrist::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version != 1 && version != 2) return false;
  bool ok = MPositioningElement::ReadImp(filer);
  // A version 1 record ends with the base data, so reading a flag there would consume bytes that
  // belong to whatever follows.
  if (version == 2) ok &= filer.ReadBool(&m_flipRoll);
  return ok;
}

bool MToolOffsetWrist::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && MPositioningElement::WriteImp(filer) &&
         filer.WriteBool(m_flipRoll);
}

bool MToolOffsetWrist::WriteTagged(MFilerTagged& filer, const MString& tag) const {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = WriteImpTagged(filer) && filer.WriteBool(_T("Flip Roll"), m_flipRoll);
  // EndGroup comes first in the expression so that the group is closed even when writing its
  // content failed.
  return filer.EndGroup() && ok;
}

bool MToolOffsetWrist::ReadTaggedElement(MFilerTagged& filer, const MString& tag,
                                         const MPositioningElement& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  bool ok = ReadImpTagged(filer, deflt);
  // A missing entry reads as false, the sense used before any flip.
  ok &= filer.ReadBool(_T("Flip Roll"), &m_flipRoll, false);
  const bool closed = filer.EndGroup();
  // Run after the group is read, so the complete transform matches the components just loaded.
  ComputeCompleteTransform();
  return closed && ok;
}

MTransform3D MToolOffsetWrist::Roll(double b) const {
  return MTransform3D::ElementaryRotation(m_flipRoll ? b : -b, 2);
}

void MToolOffsetWrist::SetAngles(const double* angles, int count) {
  ComponentRef(3) = WristTilt(ToRadians(angles[0]));
  ComponentRef(1) = Roll(ToRadians(angles[1]));
  MPositioningElement::SetAngles(angles, count);
}

void MToolOffsetWrist::GetAngles(double* angles, int* count) const {
  const MTransform3D& roll = GetComponent(1);
  const MTransform3D& tilt = GetComponent(3);
  const double a = ToDegrees(std::atan2(tilt(1, 2), tilt(1, 1)));
  double b = 0.0;
  // Each sense needs its own matrix entry: Rz(b) has sin b at (1, 0), Rz(-b) has it at (0, 1).
  // With the flip, an atan2 result of -60 is reported as 300.
  if (m_flipRoll) {
    b = ToDegrees(std::atan2(roll(1, 0), roll(0, 0)));
    if (b < 0) b += 360.0;
  } else {
    b = ToDegrees(std::atan2(roll(0, 1), roll(0, 0)));
  }
  angles[0] = RoundToStep(a, 1.0);
  angles[1] = RoundToStep(b, 1.0);
  *count = 2;
}

bool MToolOffsetWrist::ComputeAngles(const MTransform3D& target, double* angles,
                                     int* count) const {
  double phi = 0.0, theta = 0.0, psi = 0.0;
  DecomposeZXZ(HeadTransform(target), phi, theta, psi);
  angles[0] = ToDegrees(ToHalfTurn(-theta));
  double b = ToDegrees(ToHalfTurn(-phi));
  // Turns -phi into the flipped roll in the range above 0 up to 360. A phi of 30 gives 30, a phi
  // of -60 gives 300, and a phi of 0 gives 360.
  if (m_flipRoll) b = b < 0 ? -b : 360.0 - b;
  angles[1] = b;
  *count = 2;
  return true;
}

bool MToolOffsetWrist::FindIndexedAngles(double coneHalfAngle, const MTransform3D& target,
                                         double* angles, int* count, double* score) const {
  const MTransform3D head = HeadTransform(target);
  double phi = 0.0, theta = 0.0, psi = 0.0;
  DecomposeZXZ(head, phi, theta, psi);
  const double a0 = ToHalfTurn(-theta);
  double b0 = ToHalfTurn(-phi);
  // Unlike the PH10 grid, tilt runs to both sides of zero, in steps of one degree.
  Grid grid{1.0, -kMaxA, kMaxA, -180.0, 180.0};
  if (m_flipRoll) {
    // The start angle and the grid limits have to move together; otherwise a start of 250 degrees
    // would lie outside a grid that ends at 180.
    b0 = b0 < 0 ? -b0 : 2.0 * kWristPi - b0;
    grid.bLow = 0.0;
    grid.bHigh = 360.0;
  }
  const MTransform3D& arm = GetComponent(2);
  // Takes radians and multiplies in chain order, with the arm between roll and tilt so that any
  // rotation in it counts.
  const auto candidate = [&](double a, double b) {
    MTransform3D x = Roll(b);
    x.PostMultiply(arm);
    x.PostMultiply(WristTilt(a));
    return x;
  };
  return SearchGrid(grid, a0, b0, head, coneHalfAngle, candidate, angles, count, score);
}

bool MToolOffsetWrist::GetDirectionCosine(const MTransform3D& target, double* cosine) const {
  *cosine = AxisCosine(GetCompleteTransform(), target);
  return true;
}

bool MToolOffsetWrist::GetAngleSteps(double* steps, int count) const {
  if (count <= 0) return false;
  for (int i = 0; i < count; ++i) steps[i] = 1.0;
  return true;
}

bool MToolOffsetWrist::AnglesEqual(const double* angles, int count, double tolerance) const {
  if (count <= 1) return false;
  double current[2] = {0.0, 0.0};
  int n = 0;
  GetAngles(current, &n);
  for (int i = 0; i < 2; ++i) {
    // Both sides are reduced, since GetAngles may give -110 where the caller passes 250.
    if (std::fabs(Reduce360(angles[i]) - Reduce360(current[i])) > tolerance) return false;
  }
  return true;
}

void MToolOffsetWrist::ResetAngles() {
  ComponentRef(1).SetIdentity();
  ComponentRef(3).SetIdentity();
  ResetAnglesTail();
}
