/*
 * Filter fetches a stripe's status and pose and leaves the decision to FilterPosition, which tests
 * a usable pose against the fitted line and the reference orientation once the window is full. A
 * pose that has moved far enough from the stored ones goes to AddSample, which treats the full
 * window as a ring and refits the line. Reset empties the window, so the line and turn tests pause
 * until it has filled again.
 */
#include "framework/math/mstripefilter.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "framework/core/tracing.h"
#include "framework/math/mlinefitter.h"

namespace {

const MFlowClassRegistration kRegistration(_T("MFilterStripeMoveStraightness"));

const MMatrixDense& Identity3() {
  static const MMatrixDense identity = MMatrixDense::Identity(3);
  return identity;
}

// Only the top four bits decide: 0x00000005 and 0x10000005 are usable, 0x80000000 is not.
bool IsUsableStatus(DWORD status) {
  const DWORD severity = status & 0xF0000000u;
  return severity == 0 || severity == 0x10000000u;
}

}  // namespace

namespace mstripefilter {

MFilterStripeMoveStraightness::MFilterStripeMoveStraightness(LONG farCode, LONG turnCode,
                                                             ULONG windowSize, double minMove,
                                                             double maxDistance, double maxTurn)
    : m_farCode(farCode),
      m_turnCode(turnCode),
      m_windowSize(windowSize),
      m_minMove(minMove),
      m_maxDistance(maxDistance),
      m_maxTurn(maxTurn),
      m_reference(MMatrixDense::Identity(3)) {
  const int capacity = static_cast<int>(std::min<ULONG>(windowSize, INT_MAX));
  m_positions.SetCapacity(capacity);
  m_rotations.SetCapacity(capacity);
}

void MFilterStripeMoveStraightness::Filter(const MScanStripe2D& stripe, LONG& code,
                                           bool& passed) {
  DWORD status = 0;
  MTransform3D pose;
  GetStripePosition(stripe, status, pose);
  FilterPosition(status, pose, code, passed);
}

void MFilterStripeMoveStraightness::FilterPosition(DWORD status, const MTransform3D& pose,
                                                   LONG& code, bool& passed) {
  code = 0;
  passed = false;
  if (!IsUsableStatus(status)) return;
  const MPoint3D p = pose.GetTranslation();
  MMatrixDense r(3, 3);
  pose.GetRotation(r);
  const int n = static_cast<int>(std::min<ULONG>(m_windowSize, INT_MAX));
  if (m_positions.GetSize() >= n) {
    if (m_line.Distance(p) > m_maxDistance) {
      code = m_farCode;
      return;
    }
    // The product is the identity when both orientations agree. For two rotations an angle t apart
    // the norm is 2 sqrt(2) |sin(t / 2)|, about 0.141 at 0.1 rad.
    const MMatrixDense turn = m_reference * r.Transposed() - Identity3();
    if (turn.NormFrobenius() > m_maxTurn) {
      code = m_turnCode;
      return;
    }
  }
  double dmin2 = HUGE_VAL;
  for (int i = 0; i < m_positions.GetSize(); ++i) {
    const double d2 = (m_positions[i] - p).SquaredNorm();
    if (d2 < dmin2) dmin2 = d2;
  }
  // A stripe close to a stored position passes without being stored, which keeps the window's
  // positions apart for the line fit. With minMove 4.0 a distance of 2.0 still counts as close. An
  // empty window leaves HUGE_VAL here, so its first sample goes on to AddSample.
  if (dmin2 <= m_minMove) {
    passed = true;
    return;
  }
  passed = AddSample(p, r);
}

// While the window fills, samples are appended; the sample that fills it is not written a
// second time, so the first line goes through N distinct positions and the next sample
// replaces the oldest (slot 0).
bool MFilterStripeMoveStraightness::AddSample(const MPoint3D& p, const MMatrixDense& r) {
  const int n = static_cast<int>(std::min<ULONG>(m_windowSize, INT_MAX));
  if (n < 1) return false;  // no window to fill
  const bool wasFull = m_positions.GetSize() >= n;
  if (!wasFull) {
    m_positions.Add(p);
    m_rotations.Add(r);
  }
  if (m_positions.GetSize() < n) return true;
  if (wasFull) {
    m_positions[m_ring] = p;
    m_rotations[m_ring] = r;
  }
  MLineFit fit(m_positions);
  MLine3D line;
  // A failed fit refuses the stripe while its code stays 0, and keeps the old line, reference and
  // m_ring.
  if (!fit.Fit(line)) return false;
  m_line = line;
  m_reference = m_rotations[(m_ring + n - 1) % n];
  if (wasFull) m_ring = (m_ring + 1) % n;
  return true;
}

void MFilterStripeMoveStraightness::Reset() {
  m_positions.RemoveAll();
  m_rotations.RemoveAll();
  m_ring = 0;
}

void MFilterStripeMoveStraightness::GetReferencePose(MTransform3D& pose) const {
  pose.SetIdentity();
  pose.SetRotation(m_reference);
}

}  // namespace mstripefilter
