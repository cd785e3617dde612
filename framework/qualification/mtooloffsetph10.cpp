/*
 * Models a head with two indexed angles as a chain of three transforms: mount, head rotation and
 * probe. The angles are held as component 1, which SetAngles builds from degrees and GetAngles
 * turns back into degrees, rounded to the angle step. For a target pose the head part is isolated
 * first, then Decompose splits it into exact angles or into the start point of a grid search.
 * Reading takes the current record and three older layouts, which end snapped to the grid and with
 * their qualification reset.
 */
#include <cmath>
#include <new>

#include "framework/qualification/mpositioningelement.h"

namespace {

constexpr double kPh10Pi = 3.14159265358979323846;

}  // namespace

MToolOffsetPH10::MToolOffsetPH10() : MPositioningElement(2, 3, 1) {
  SetElementType(kPH10);
  SetStatic(1, false);
}

MDynObject* MToolOffsetPH10::Clone() const { return ClonePositioningElement(); }

MDynObject* MToolOffsetPH10::CreateNew() const { return new (std::nothrow) MToolOffsetPH10(); }

MPositioningElement* MToolOffsetPH10::ClonePositioningElement() const {
  return new (std::nothrow) MToolOffsetPH10(*this);
}

bool MToolOffsetPH10::ReadImp(MFiler& filer) {
  const BYTE version = kClassVersion.Read(filer);
  if (version == 4) return MPositioningElement::ReadImp(filer);
  if (version >= 1 && version <= 3) return ReadLegacy(filer, version);
  return false;
}

// The &= chain does not short-circuit, so the reads go on after a failure and the components are
// still set. A false result can therefore come with a changed element.
bool MToolOffsetPH10::ReadLegacy(MFiler& filer, BYTE version) {
  bool ok = MToolOffset::ReadImp(filer);
  MTransform3D mount;
  MTransform3D head;
  MTransform3D probe;
  ok &= mount.ReadBinary(filer);
  ok &= head.ReadBinary(filer);
  ok &= probe.ReadBinary(filer);
  bool flag = false;
  ok &= filer.ReadBool(&flag);
  if (version == 1) {
    MTransform3D unused;
    ok &= unused.ReadBinary(filer);
  } else if (version == 2) {
    MGuid fitMap;
    ok &= fitMap.ReadBinary(filer);
  } else {
    MGuidVersioned fitMap;
    ok &= fitMap.ReadBinary(filer);
  }
  // The fit fields read do not survive: setting the components resets the fit.
  SetMountTransform(mount);
  SetComponent(2, probe);
  // The stored rotation goes in raw only so that GetAngles can round it; SetAngles then rebuilds
  // it on the grid. A head stored at 31 and 44 degrees ends at 30 and 45.
  ComponentRef(1) = head;
  double angles[2] = {0.0, 0.0};
  int count = 0;
  GetAngles(angles, &count);
  SetAngles(angles, count);
  ResetQualification();
  return ok;
}

bool MToolOffsetPH10::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && MPositioningElement::WriteImp(filer);
}

// Rz(b) times Ry(-a), in radians. Row 2 depends on a alone and column 1 on b alone, which is what
// GetAngles relies on.
MTransform3D MToolOffsetPH10::HeadRotation(double a, double b) {
  const double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  MTransform3D r;
  r(0, 0) = cb * ca;
  r(0, 1) = -sb;
  r(0, 2) = -cb * sa;
  r(1, 0) = sb * ca;
  r(1, 1) = cb;
  r(1, 2) = -sb * sa;
  r(2, 0) = sa;
  r(2, 1) = 0.0;
  r(2, 2) = ca;
  return r;
}

void MToolOffsetPH10::SetAngles(const double* angles, int count) {
  ComponentRef(1) = HeadRotation(ToRadians(angles[0]), ToRadians(angles[1]));
  MPositioningElement::SetAngles(angles, count);
}

void MToolOffsetPH10::GetAngles(double* angles, int* count) const {
  const MTransform3D& r = GetComponent(1);
  angles[0] = RoundToStep(ToDegrees(std::atan2(r(2, 0), r(2, 2))), kAngleStep);
  angles[1] = RoundToStep(ToDegrees(std::atan2(-r(0, 1), r(1, 1))), kAngleStep);
  *count = 2;
}

// Splits m into Rz(b) * Ry(-a) * Rz(c). The last row yields psi; undoing it leaves a matrix from
// which phi and theta can be read.
void MToolOffsetPH10::Decompose(const MTransform3D& m, double& a, double& b, double& c) {
  double psi = std::atan2(m(2, 1), -m(2, 0));
  MTransform3D n = m;
  n.PostMultiply(MTransform3D::ElementaryRotation(-psi, 2));
  double phi = std::atan2(-n(0, 1), n(1, 1));
  double theta = std::atan2(-n(2, 0), n(2, 2));
  // Below half a 7.5 degree step the two rolls turn about nearly the same axis, so their sum goes
  // into b.
  if (std::fabs(theta) < ToRadians(3.75)) {
    b = phi + psi;
    c = 0.0;
  } else {
    // Negating theta and moving both rolls by half a turn gives the same rotation, with a
    // positive. Rolls 30 and 40 with theta 20 become -150 and -140 with a = 20.
    if (theta > 0) {
      psi += psi < 0 ? kPh10Pi : -kPh10Pi;
      theta = -theta;
      phi += phi < 0 ? kPh10Pi : -kPh10Pi;
    }
    b = phi;
    c = psi;
  }
  a = ToHalfTurn(-theta);
  b = ToHalfTurn(b);
  c = ToHalfTurn(c);
}

bool MToolOffsetPH10::ComputeAngles(const MTransform3D& target, double* angles,
                                    int* count) const {
  double a = 0.0, b = 0.0, c = 0.0;
  // The roll c is dropped, as the head has no third axis to take it up.
  Decompose(HeadTransform(target), a, b, c);
  angles[0] = ToDegrees(a);
  angles[1] = ToDegrees(b);
  *count = 2;
  return true;
}

bool MToolOffsetPH10::FindIndexedAngles(double coneHalfAngle, const MTransform3D& target,
                                        double* angles, int* count, double* score) const {
  const MTransform3D head = HeadTransform(target);
  double a0 = 0.0, b0 = 0.0, c0 = 0.0;
  Decompose(head, a0, b0, c0);
  const Grid grid{kAngleStep, 0.0, kMaxA, -180.0, 180.0};
  // The grid limits are degrees, while a0 and b0 are radians.
  return SearchGrid(grid, a0, b0, head, coneHalfAngle, &HeadRotation, angles, count, score);
}

bool MToolOffsetPH10::GetDirectionCosine(const MTransform3D& target, double* cosine) const {
  *cosine = AxisCosine(GetComponent(1), HeadTransform(target));
  return true;
}

bool MToolOffsetPH10::GetAngleSteps(double* steps, int count) const {
  if (count < 1) return false;
  for (int i = 0; i < count; ++i) steps[i] = i < 2 ? kAngleStep : 1.0;
  return true;
}

bool MToolOffsetPH10::AnglesEqual(const double* angles, int count, double tolerance) const {
  if (count <= 1) return false;
  double current[2] = {0.0, 0.0};
  int n = 0;
  GetAngles(current, &n);
  for (int i = 0; i < 2; ++i) {
    // Folding to one turn makes -90 and 270 compare equal.
    if (std::fabs(Reduce360(angles[i]) - Reduce360(current[i])) > tolerance) return false;
  }
  return true;
}

void MToolOffsetPH10::ResetAngles() {
  ComponentRef(1).SetIdentity();
  ResetAnglesTail();
}

void MToolOffsetPH10::SetFittedMountAndProbe(bool ok, const MTransform3D& mount,
                                             const MTransform3D& probe,
                                             const MGuidVersioned& calMap) {
  // Starting from the present components carries the head rotation through unchanged.
  MTransform3DArray fitted = GetComponents();
  fitted.GetAt(0) = mount;
  fitted.GetAt(2) = probe;
  SetFittedComponents(ok, fitted, calMap);
}
