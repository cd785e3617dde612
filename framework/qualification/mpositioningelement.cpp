/*
 * Supplies the default behaviour and the shared angle mathematics that the scanner heads build on,
 * and implements the fixed element without axes. Several base setters and queries do nothing or
 * report failure, leaving each kind to override what it supports. The array forms of SetAngles and
 * GetAngles pass through the virtual pointer forms. To find head angles, HeadTransform reduces a
 * target to the head's own rotation; such a matrix can be split by DecomposeZXZ or matched against
 * discrete positions by SearchGrid, which judges candidates with AxisCosine, IsInsideCone and
 * RollCosine.
 */
#include "framework/qualification/mpositioningelement.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <vector>

namespace {

constexpr double kPositioningPi = 3.14159265358979323846;

}  // namespace

MPositioningElement::MPositioningElement(int degreesOfFreedom, int componentCount,
                                         int correctionPosition)
    : MToolOffset(componentCount, correctionPosition), m_degreesOfFreedom(degreesOfFreedom) {
  FixChainLength();
}

MDynObject* MPositioningElement::Clone() const { return ClonePositioningElement(); }

MDynObject* MPositioningElement::CreateNew() const {
  return new (std::nothrow) MPositioningElement(2, 1, 0);
}

// Null when the object itself cannot be allocated; Clone passes that null on, so callers of either
// must check.
MPositioningElement* MPositioningElement::ClonePositioningElement() const {
  return new (std::nothrow) MPositioningElement(*this);
}

// Each class level puts its own version ahead of its parent's data, so reading must follow the
// order of WriteImp. The degrees of freedom and the element kind are not in the stream; they keep
// the values the constructor gave them.
bool MPositioningElement::ReadImp(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  return MToolOffset::ReadImp(filer);
}

bool MPositioningElement::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && MToolOffset::WriteImp(filer);
}

bool MPositioningElement::ReadTaggedGroup(MFilerTagged& filer, const MString& tag,
                                          const MToolOffset& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  // EndGroup stands first so that the group is closed even after a failed read; with ok in front,
  // short-circuiting would leave the filer inside the group.
  return filer.EndGroup() && ok;
}

bool MPositioningElement::ReadTaggedElement(MFilerTagged& filer, const MString& tag,
                                            const MPositioningElement& deflt) {
  if (!filer.BeginGroup(tag)) return false;
  const bool ok = ReadImpTagged(filer, deflt);
  const bool closed = filer.EndGroup();
  // Runs even when the read failed, since some components may already have changed and the
  // complete transform has to agree with them.
  ComputeCompleteTransform();
  return closed && ok;
}

void MPositioningElement::SetAngles(const MArray<double, double>& angles) {
  std::vector<double> values(static_cast<std::size_t>(angles.GetSize()));
  for (int i = 0; i < angles.GetSize(); ++i) values[static_cast<std::size_t>(i)] = angles[i];
  SetAngles(values.data(), angles.GetSize());
}

// The base has no rotation component to hold the angles, so it only drops the qualification.
void MPositioningElement::SetAngles(const double*, int) { ResetQualification(); }

void MPositioningElement::SetMountTransform(const MTransform3D&) {}

void MPositioningElement::SetProbeTransform(const MTransform3D&) {}

void MPositioningElement::GetAngles(MArray<double, double>& angles) const {
  const int n = std::max(m_degreesOfFreedom, 0);
  angles.SetSize(n);
  // At least three slots, the largest angle count of the kinds, so an override has room to write.
  // They start at zero because the base overload writes nothing, and the caller then receives
  // zeros.
  std::vector<double> values(static_cast<std::size_t>(std::max(n, 3)), 0.0);
  int count = 0;
  GetAngles(values.data(), &count);
  for (int i = 0; i < n; ++i) angles[i] = values[static_cast<std::size_t>(i)];
}

void MPositioningElement::GetAngles(double*, int*) const {}

bool MPositioningElement::ComputeAngles(const MTransform3D&, double*, int* count) const {
  *count = 0;
  return false;
}

bool MPositioningElement::FindIndexedAngles(double, const MTransform3D&, double*, int* count,
                                            double* score) const {
  *count = 0;
  *score = 0.0;
  return false;
}

bool MPositioningElement::GetDirectionCosine(const MTransform3D&, double* cosine) const {
  *cosine = 0.0;
  return false;
}

bool MPositioningElement::GetAngleSteps(double*, int) const { return false; }

bool MPositioningElement::AnglesEqual(const double*, int, double) const { return false; }

void MPositioningElement::GetMountDirection(MPoint3D&) const {}

MTransform3D MPositioningElement::GetMountTransform() const { return MTransform3D(); }

MTransform3D MPositioningElement::GetProbeTransform() const { return MTransform3D(); }

void MPositioningElement::ResetAngles() {}

void MPositioningElement::ResetAnglesTail() {
  // The correction must be the identity before the chain is recomputed, or the complete transform
  // would still contain the old one.
  SetCorrectionIdentity();
  ComputeCompleteTransform();
  ClearQualificationFlag();
}

// Strips the static ends off the target. The virtual getters supply each kind's own mount and
// probe; where both are the identity, the target comes back unchanged.
MTransform3D MPositioningElement::HeadTransform(const MTransform3D& target) const {
  MTransform3D d = target;
  d.PreMultiply(GetMountTransform().Inverse());
  d.PostMultiply(GetProbeTransform().Inverse());
  return d;
}

double MPositioningElement::ToRadians(double degrees) { return degrees * kPositioningPi / 180.0; }

double MPositioningElement::ToDegrees(double radians) { return radians * 180.0 / kPositioningPi; }

double MPositioningElement::RoundToStep(double v, double step) {
  const double magnitude = std::trunc(std::fabs(v) / step + 0.5) * step;
  return v < 0 ? -magnitude : magnitude;
}

// floor rounds towards minus infinity, so negative angles come out positive: -90 gives -90 + 360 =
// 270.
double MPositioningElement::Reduce360(double v) { return v - std::floor(v / 360.0) * 360.0; }

// One turn suffices for inputs above -3 pi and up to 3 pi, such as the sum of two atan2 results:
// the equivalent of 340 degrees becomes -20. Exactly -pi becomes pi, so a half turn has a single
// form.
double MPositioningElement::ToHalfTurn(double a) {
  if (a > kPositioningPi) return a - 2.0 * kPositioningPi;
  if (a <= -kPositioningPi) return a + 2.0 * kPositioningPi;
  return a;
}

double MPositioningElement::AxisCosine(const MTransform3D& a, const MTransform3D& b) {
  return a(0, 2) * b(0, 2) + a(1, 2) * b(1, 2) + a(2, 2) * b(2, 2);
}

// Measures the turn about the Z axis from column 0 projected on the XY plane. A short projection
// gives an unreliable direction, so column 1 takes over: in a rotation matrix, a length of at most
// 0.3 for column 0 leaves column 1 at least sqrt(1 - 0.09), about 0.95, long.
double MPositioningElement::RollCosine(const MTransform3D& x) {
  const double h = std::sqrt(x(0, 0) * x(0, 0) + x(1, 0) * x(1, 0));
  if (h > 0.3) return x(0, 0) / h;
  return x(1, 1) / std::sqrt(x(0, 1) * x(0, 1) + x(1, 1) * x(1, 1));
}

// Both arguments are cosines, so a larger q means a smaller angle. The tolerances keep positions
// on the cone's edge: with a half angle of 0, u is 1, yet a perfectly aligned axis may compute as
// slightly less.
bool MPositioningElement::IsInsideCone(double q, double u) {
  if (q >= u || std::fabs(u - q) <= 1e-12) return true;
  if ((q < 0) != (u < 0)) return false;
  const double small = std::min(std::fabs(q), std::fabs(u));
  const double large = std::max(std::fabs(q), std::fabs(u));
  return large <= small * 1.0000000001;
}

MPoint3D MPositioningElement::MountAxis() const {
  const MTransform3D& mount = GetComponent(0);
  MPoint3D axis(mount(0, 2), mount(1, 2), mount(2, 2));
  axis.Normalize();
  return axis;
}

void MPositioningElement::DecomposeZXZ(const MTransform3D& m, double& phi, double& theta,
                                       double& psi) {
  // The bottom row of M is (sin theta sin psi, sin theta cos psi, cos theta), so atan2 yields psi
  // for the solution with sin theta not negative. Undoing psi leaves Rz(phi) Rx(theta), from which
  // the other two angles are read.
  psi = std::atan2(m(2, 0), m(2, 1));
  MTransform3D n = m;
  n.PostMultiply(MTransform3D::ElementaryRotation(-psi, 2));
  phi = std::atan2(n(1, 0), n(0, 0));
  theta = std::atan2(n(2, 1), n(2, 2));
  // Near theta = 0 both Z rotations turn about almost the same axis and only their sum is well
  // determined, so phi takes all of it.
  if (std::fabs(theta) < ToRadians(0.5)) {
    phi += psi;
    psi = 0.0;
  } else if (std::fabs(psi) > ToRadians(90.0)) {
    // Negating theta and moving both Z angles by half a turn describes the same rotation and
    // brings psi within 90 degrees: (10, 30, 120) becomes (-170, -30, -60).
    psi += psi < 0 ? kPositioningPi : -kPositioningPi;
    theta = -theta;
    phi += phi < 0 ? kPositioningPi : -kPositioningPi;
  }
}

bool MPositioningElement::SearchGrid(const Grid& grid, double a0, double b0,
                                     const MTransform3D& head, double coneHalfAngle,
                                     const Candidate& candidate, double* angles, int* count,
                                     double* score) {
  // An unset or damaged target (NaN or infinite elements) has no grid position; its angles
  // must not reach the integer grid indices.
  if (!std::isfinite(a0) || !std::isfinite(b0)) return false;
  // Grid positions are integer multiples of the step, so the range limits compare exactly.
  const double u = std::cos(ToRadians(coneHalfAngle));
  const MTransform3D inverse = head.Inverse();
  const auto index = [&](double degrees) {
    const int k = static_cast<int>(std::trunc(std::fabs(degrees) / grid.step + 0.5));
    return degrees < 0 ? -k : k;
  };
  const int i0 = index(ToDegrees(a0));
  const int j0 = index(ToDegrees(b0));
  const int iLow = static_cast<int>(std::ceil(grid.aLow / grid.step));
  const int iHigh = static_cast<int>(std::floor(grid.aHigh / grid.step));
  double best = -DBL_MAX;
  int bestI = 0;
  int bestJ = 0;
  bool found = false;
  const auto accept = [&](int i, int j) {
    const MTransform3D x = candidate(ToRadians(i * grid.step), ToRadians(j * grid.step));
    if (!IsInsideCone(AxisCosine(x, head), u)) return false;
    // The rotation left between target and candidate; its roll cosine is 1 for a perfect match.
    const double p = RollCosine(Multiply(inverse, x));
    found = true;
    // Strictly greater, so ties keep the first position found, and meeting the start position
    // again in another loop changes nothing.
    if (p > best) {
      best = p;
      bestI = i;
      bestJ = j;
    }
    return true;
  };
  // A row ran out when its upward run of B ended at the range limit.
  const auto row = [&](int i) {
    for (int j = j0; j * grid.step > grid.bLow; --j) {
      if (!accept(i, j)) break;
    }
    for (int j = j0; j * grid.step <= grid.bHigh; ++j) {
      if (!accept(i, j)) return false;
    }
    return true;
  };
  // A start row beyond the limits moves to the nearest allowed one: with step 7.5 and an upper
  // limit of 105, a start of 112 degrees has index 15 and is brought back to 14. The upward loop
  // below then has no rows to visit.
  for (int i = std::min(i0, iHigh); i >= iLow; --i) {
    if (!row(i)) break;
  }
  for (int i = std::max(i0, iLow); i <= iHigh; ++i) {
    if (!row(i)) break;
  }
  if (!found) return false;
  angles[0] = bestI * grid.step;
  angles[1] = bestJ * grid.step;
  *count = 2;
  *score = best;
  return true;
}

MToolOffsetNoDegreesOfFreedom::MToolOffsetNoDegreesOfFreedom() : MPositioningElement(0, 1, 0) {
  SetElementType(kNoDegreesOfFreedom);
}

MDynObject* MToolOffsetNoDegreesOfFreedom::Clone() const { return ClonePositioningElement(); }

MDynObject* MToolOffsetNoDegreesOfFreedom::CreateNew() const {
  return new (std::nothrow) MToolOffsetNoDegreesOfFreedom();
}

MPositioningElement* MToolOffsetNoDegreesOfFreedom::ClonePositioningElement() const {
  return new (std::nothrow) MToolOffsetNoDegreesOfFreedom(*this);
}

bool MToolOffsetNoDegreesOfFreedom::ReadImp(MFiler& filer) {
  if (kClassVersion.Read(filer) != 1) return false;
  const bool ok = MPositioningElement::ReadImp(filer);
  ComputeCompleteTransform();
  return ok;
}

bool MToolOffsetNoDegreesOfFreedom::WriteImp(MFiler& filer) const {
  return kClassVersion.Write(filer) && MPositioningElement::WriteImp(filer);
}

// With no mount component to ask, the direction is the probe's Z axis; unlike MountAxis, this does
// not normalise it.
void MToolOffsetNoDegreesOfFreedom::GetMountDirection(MPoint3D& direction) const {
  const MTransform3D& probe = GetComponent(0);
  direction = MPoint3D(probe(0, 2), probe(1, 2), probe(2, 2));
}

void MToolOffsetNoDegreesOfFreedom::SetFittedMountAndProbe(bool ok, const MTransform3D&,
                                                           const MTransform3D& probe,
                                                           const MGuidVersioned& calMap) {
  MTransform3DArray fitted = GetComponents();
  // Entry 0 is the probe's slot in this kind, the same one SetProbeTransform writes.
  fitted.GetAt(0) = probe;
  SetFittedComponents(ok, fitted, calMap);
}
