/*
 * Judges stripes by what they add to a coverage picture and hands that picture to a receiver as an
 * array of cells. The band and plate filters accumulate: they accept a stripe only if it adds to a
 * cell, and a refused one leaves the cells alone and sends no report. The nominal-depth filter
 * instead works its single cell out afresh from the current stripe. Cells are changed before the
 * report, so the receiver reads the new state during the call.
 */
#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

#include "framework/core/itemstatus.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The depths of the field-of-view outline's vertices (the corners of its box); false when the
// stripe has no field of view.
bool OutlineDepths(const MScanStripe2D& stripe, double depths[4]) {
  // A box whose minimum exceeds its maximum counts as no field of view. Its y is the depth axis,
  // compared with the points' z.
  const MFieldOfView& fov = stripe.GetFieldOfView();
  if (fov.Min.x > fov.Max.x || fov.Min.y > fov.Max.y) return false;
  depths[0] = depths[1] = fov.Min.y;
  depths[2] = depths[3] = fov.Max.y;
  return true;
}

// The range is checked before the cast because converting an out-of-range double or a NaN to an
// integer is undefined. The -1 falls under the caller's test for a negative band, so such a stripe
// is refused.
LONG ToIndex(double v) {
  return std::isfinite(v) && v >= INT_MIN && v <= INT_MAX ? static_cast<LONG>(v) : -1;
}

}  // namespace

MFilterStripeFovCoverage::MFilterStripeFovCoverage(IFilterStripeCoverageProgress* receiver,
                                                   double angle, LONG cells,
                                                   ULONG stripesPerCell, Comparison comparison)
    : m_stripesPerCell(stripesPerCell), m_sinAngle(std::sin(angle)), m_comparison(comparison),
      m_receiver(receiver) {
  m_cells.SetSize(cells);
  m_stored.SetSize(cells);
  for (int i = 0; i < cells; ++i) m_cells[i] = 0.0f;
}

void MFilterStripeFovCoverage::Report() {
  if (m_receiver) m_receiver->OnProgressUpdate(this, m_cells);
}

void MFilterStripeFovCoverage::Reset() {
  for (int i = 0; i < m_cells.GetSize(); ++i) m_cells[i] = 0.0f;
  Report();
}

void MFilterStripeFovCoverage::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  code = 0;
  accepted = false;
  const int n = stripe.GetSize();
  if (n < 2) return;
  const MPoint3D& first = stripe[0].GetCoordinate();
  const MPoint3D& last = stripe[n - 1].GetCoordinate();
  const double depth = 0.5 * (first.z + last.z) - 0.5 * (first.x + last.x) * m_sinAngle;
  double depths[4];
  if (!OutlineDepths(stripe, depths)) return;
  const double zMin = depths[0], zMax = depths[2];
  // With 10 cells over depths 100 to 200, a depth of 135 gives 3.5 and so band 3. Flooring keeps a
  // depth of 95 (-0.5) out of band 0, and a depth of exactly 200 gives 10, which is refused.
  const LONG band = ToIndex(std::floor((depth - zMin) / (zMax - zMin) * m_cells.GetSize()));
  if (band < 0 || band >= m_cells.GetSize()) return;
  const float cell = m_cells[band];
  const float product = static_cast<float>(m_stripesPerCell) * cell;
  // The cell holds a fraction, so the stripe count is recovered by rounding: 4 stripes per cell
  // and a cell of 0.5 give 2 taken. Rounding absorbs the float error of the repeated additions.
  const LONG taken = static_cast<LONG>(std::copysign(std::trunc(std::fabs(product) + 0.5f), product));
  if (taken >= static_cast<LONG>(m_stripesPerCell)) return;
  if (m_stripesPerCell > 1 && m_comparison != nullptr) {
    // Reset leaves the stored stripes in place; the test for a non-empty cell keeps one from
    // before the reset out of the comparison.
    if (cell > 0.0f && m_comparison(m_stored[band], stripe) == 0.0) return;
    m_stored[band] = stripe;
  }
  m_cells[band] += 1.0f / static_cast<float>(m_stripesPerCell);
  Report();
  accepted = true;
}

// Shared by all instances and read from another thread, hence atomic. Relaxed order is enough
// because no other data is published along with the value.
std::atomic<double> MFilterStripePositionInFov::s_halfDepth{50.0};

MFilterStripePositionInFov::MFilterStripePositionInFov(DWORD code,
                                                       IFilterStripeCoverageProgress* receiver,
                                                       const MPoint2D& nominal,
                                                       double tolerance)
    : m_code(code), m_receiver(receiver), m_nominal(nominal), m_tolerance(tolerance) {
  m_cell.SetSize(1);
  m_cell[0] = 0.0f;
}

double MFilterStripePositionInFov::ToFovUnits(double value) {
  return value / s_halfDepth.load(std::memory_order_relaxed);
}

void MFilterStripePositionInFov::Report() {
  if (m_receiver) m_receiver->OnProgressUpdate(this, m_cell);
}

// An empty stripe sets the cell to 0 and reports it, while a stripe without a field of view leaves
// the cell as it was and reports nothing. Both reject with code 0; only a depth out of tolerance
// gives the filter's code.
void MFilterStripePositionInFov::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  code = 0;
  accepted = false;
  const int n = stripe.GetSize();
  if (n == 0) {
    m_cell[0] = 0.0f;
    Report();
    return;
  }
  double depths[4];
  if (!OutlineDepths(stripe, depths)) return;
  double mean = 0.0;
  for (double d : depths) mean += d / 4.0;
  // Finds the nearest outline depths on either side of the mean. Corners at 100, 100, 200 and 200
  // have a mean of 150 and give 100 and 200, so the half depth is 50 and a nominal y of 0.2 puts
  // the target at 160.
  double lower = -DBL_MAX, upper = DBL_MAX;
  for (double d : depths) {
    if (d <= mean && d > lower) {
      lower = d;
    } else if (d >= mean && d < upper) {
      upper = d;
    }
  }
  const double half = (upper - lower) / 2.0;
  s_halfDepth.store(half, std::memory_order_relaxed);
  const double target = (upper + lower) / 2.0 + m_nominal.y * half;
  const double deviation = std::fabs(stripe[n / 2].GetCoordinate().z - target);
  if (deviation > m_tolerance) {
    m_cell[0] = 0.0f;
    Report();
    code = m_code;
    return;
  }
  // The deviation is at most the tolerance here, so the root's argument does not go negative. A
  // deviation of 3 with a tolerance of 4 shows as 0.5. The tolerance is in the points' own depth
  // units; only the nominal is scaled by the half depth.
  m_cell[0] = static_cast<float>(std::sqrt(1.0 - deviation / m_tolerance));
  Report();
  accepted = true;
}

// The cell count must be at least 1: it divides the length, and the first valid stripe writes cell
// 0 without a check.
MFilterStripePlateCoverage::MFilterStripePlateCoverage(IFilterStripeCoverageProgress* receiver,
                                                       double length, LONG cells)
    : m_start(kNaN, kNaN, kNaN), m_far(kNaN, kNaN, kNaN), m_cellLength(length / cells),
      m_cellCount(cells), m_receiver(receiver) {
  m_cells.SetSize(cells);
  for (int i = 0; i < cells; ++i) m_cells[i] = 0.0f;
}

void MFilterStripePlateCoverage::Report() {
  if (m_receiver) m_receiver->OnProgressUpdate(this, m_cells);
}

void MFilterStripePlateCoverage::Reset() {
  m_start = m_far = MPoint3D(kNaN, kNaN, kNaN);
  m_count = 0;
  for (int i = 0; i < m_cellCount; ++i) m_cells[i] = 0.0f;
  Report();
}

// Distance is unsigned, so Filter finds the side of the start itself. Before the first stripe the
// start is NaN, the comparison fails and INT_MAX comes back, which Filter does not use in that
// case.
LONG MFilterStripePlateCoverage::CellsFromStart(const MPoint3D& p) const {
  const double cells = std::floor(std::fabs((p - m_start).Norm() / m_cellLength));
  return cells < static_cast<double>(INT_MAX) ? static_cast<LONG>(cells) : INT_MAX;
}

void MFilterStripePlateCoverage::Filter(MScanStripe2D& stripe, DWORD& code, bool& accepted) {
  code = 0;
  accepted = false;
  const MPositionInfo& pose = stripe.GetPositionInfo();
  if (!IsStatusValid(pose.GetMachineLocationStatus())) return;
  const MPoint3D p = pose.GetMachineLocation().GetTranslation();
  const LONG k = CellsFromStart(p);
  if (m_count == 0) {
    m_start = m_far = p;
    m_cells[0] = 1.0f;
  } else if (m_count == 1) {
    // The second accepted position fixes the direction of movement, so it must have left the
    // start's cell.
    if (k == 0 || k >= m_cellCount) return;
    m_far = p;
    m_cells[k] = 1.0f;
  } else if ((m_far - m_start).Dot(p - m_start) <= 0.0) {
    if (k == 0 || k >= m_cellCount) return;
    // Refused before anything moves when a covered cell would be pushed out.
    for (LONG i = m_cellCount - k; i < m_cellCount; ++i) {
      if (m_cells[i] != 0.0f) return;
    }
    // Runs downward so that each source cell is read before it is overwritten.
    for (LONG i = m_cellCount - 1; i >= k; --i) m_cells[i] = m_cells[i - k];
    for (LONG i = 0; i < k; ++i) m_cells[i] = 0.0f;
    m_start = p;
    m_cells[0] = 1.0f;
  } else {
    if (k >= m_cellCount || m_cells[k] != 0.0f) return;
    // The far position moves only outward, so the direction is taken over the longest span
    // reached.
    if (k > CellsFromStart(m_far)) m_far = p;
    m_cells[k] = 1.0f;
  }
  ++m_count;
  Report();
  accepted = true;
}
