/*
 * Tests how the scanner moves: its speed against a limit, and whether successive poses keep to a
 * straight line without tilting. The speed tests look at the current stripe alone. The
 * straightness test keeps a ring of earlier poses and judges no line or orientation until it is
 * full. From then on a pose is first measured against the line and orientation taken from earlier
 * ones, and only after passing may it replace the oldest entry and cause a new fit.
 */
#include "api/QuorinApi/platequalification/mfilterstripemotion.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "framework/core/itemstatus.h"
#include "framework/math/mlinefitter.h"

namespace {

// The speed of the stripe's pose; false for an invalid velocity status.
bool PoseSpeed(const MScanStripe2D& stripe, double& speed) {
  const MPositionInfo& pose = stripe.GetPositionInfo();
  if (!IsStatusValid(pose.GetDerivativesStatus())) return false;
  speed = pose.GetVelocity().Norm();
  return true;
}

}  // namespace

void MFilterStripeMoveMinSpeed::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  double speed = 0.0;
  code = 0;
  accepted = false;
  if (!PoseSpeed(stripe, speed)) return;
  // A speed equal to the limit passes, here and in the maximum test.
  accepted = !(speed < m_minimum);
  if (!accepted) code = m_code;
}

void MFilterStripeMoveMaxSpeed::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  double speed = 0.0;
  code = 0;
  accepted = false;
  if (!PoseSpeed(stripe, speed)) return;
  accepted = !(speed > m_maximum);
  if (!accepted) code = m_code;
}

MFilterStripeMoveStraightness::MFilterStripeMoveStraightness(DWORD lineCode,
                                                             DWORD orientationCode,
                                                             ULONG historySize,
                                                             double separation,
                                                             double maximumDeviation,
                                                             double orientationTolerance)
    : m_lineCode(lineCode), m_orientationCode(orientationCode), m_historySize(historySize),
      m_separation(separation), m_maximumDeviation(maximumDeviation),
      m_orientationTolerance(orientationTolerance) {
  m_positions.SetCapacity(static_cast<int>(historySize));
  m_rotations.SetCapacity(static_cast<int>(historySize));
}

void MFilterStripeMoveStraightness::Reset() {
  m_positions.Clear();
  m_rotations.Clear();
  m_ring = 0;
}

// The points come from the latest fit, and the first fit is made only when the history fills.
void MFilterStripeMoveStraightness::GetLine(MPoint3D& p0, MPoint3D& p1) const {
  p0 = m_p0;
  p1 = m_p1;
}

MTransform3D MFilterStripeMoveStraightness::GetReferenceOrientation() const {
  return MTransform3D(m_reference, MPoint3D());
}

void MFilterStripeMoveStraightness::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  code = 0;
  accepted = false;
  const MPositionInfo& pose = stripe.GetPositionInfo();
  if (!IsStatusValid(pose.GetMachineLocationStatus())) return;
  const MTransform3D& location = pose.GetMachineLocation();
  const MPoint3D p = location.GetTranslation();
  MMatrixDense r(3, 3);
  location.GetRotation(r);
  const int n = m_positions.GetSize();
  if (n == static_cast<int>(m_historySize)) {
    const MPoint3D d = p - m_p0;
    const MPoint3D u = m_p1 - m_p0;
    const double uu = u.SquaredNorm();
    double squared = d.SquaredNorm();
    // Squared distance from the line by Pythagoras: d = (3,4,0) and u = (10,0,0) give 25 - 900/100
    // = 16, so 4 off the line. If the line's two points coincide, the distance to the first is
    // used instead, avoiding a division by zero.
    if (uu >= DBL_MIN) squared -= d.Dot(u) * d.Dot(u) / uu;
    // Rounding can leave a tiny negative value for a pose on the line, and its root would be NaN.
    if (squared < 0.0) squared = 0.0;
    if (std::sqrt(squared) > m_maximumDeviation) {
      code = m_lineCode;
      return;
    }
    double dot = 0.0;
    // The product of the two matrices' third rows is the cosine of the angle between them. The
    // tolerance therefore bounds 1 - cos, not an angle: 0.01 allows about 8 degrees. A turn that
    // leaves this row unchanged does not count.
    for (int k = 0; k < 3; ++k) dot += m_reference(2, k) * r(2, k);
    if (std::fabs(dot - 1.0) > m_orientationTolerance) {
      code = m_orientationCode;
      return;
    }
  }
  // Starting at infinity makes the first pose enter the empty history.
  double nearest = std::numeric_limits<double>::infinity();
  for (int i = 0; i < n; ++i) {
    const double s = (p - m_positions[i]).SquaredNorm();
    if (s < nearest) nearest = s;
  }
  // A pose close to a stored one is accepted without being stored, so lingering in one place does
  // not crowd out the history. A failed fit rejects with code 0.
  if (nearest > m_separation && !AddToHistory(p, r)) return;
  accepted = true;
}

// Returns true without fitting while the history is still filling; from the pose that completes
// it, every addition refits the line.
bool MFilterStripeMoveStraightness::AddToHistory(const MPoint3D& p, const MMatrixDense& r) {
  const int size = static_cast<int>(m_historySize);
  const bool wasFull = m_positions.GetSize() == size;
  if (!wasFull) {
    m_positions.Add(p);
    m_rotations.Add(r);
    if (m_positions.GetSize() < size) return true;
  } else {
    // The ring index names the oldest entry once the history is full.
    m_positions[m_ring] = p;
    m_rotations[m_ring] = r;
  }
  MLineFit fit(m_positions);
  MLine3D line;
  if (!fit.EstimateLine(line)) return false;
  // Kept before refining, so if the refinement fails the next stripe is judged against this
  // estimate.
  m_p0 = line.P0;
  m_p1 = line.P1;
  if (!fit.RefineLine(line)) return false;
  m_p0 = line.P0;
  m_p1 = line.P1;
  m_reference = m_rotations[(m_ring + size - 1) % size];
  // Advances only after both fits succeed, so in a full history the next stored pose overwrites
  // one whose fit failed.
  if (wasFull) m_ring = (m_ring + 1) % size;
  return true;
}
