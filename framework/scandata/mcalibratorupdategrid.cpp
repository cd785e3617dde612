/*
 * Moves grid nodes by a coordinate search whose objective is updated in steps instead of being
 * computed afresh. Run prepares the evaluator and calls Optimise at sampling steps 4, 2 and 1;
 * each sweep hands every coordinate to LineSearch, whose trials go through ValueAt and are kept by
 * AcceptTrial. Between trials the nodes, the evaluator's geometry and the point index describe the
 * same state. The index holds only multiples of m_samplingStep, so IndexSamples must follow a
 * change of step. Prepare has to run before nodes move, because ApplyMapShiftCorrection relies on
 * the pixel it finds.
 */
#include "framework/scandata/mcalibratorupdategrid.h"

#include <algorithm>
#include <cmath>

#include "framework/math/debugprintf.h"
#include "framework/math/mstatistics.h"
#include "framework/math/mtimer.h"

namespace {

// Both the first step of each variable and the limit Optimise puts on it: an accepted 0.01 is
// doubled to 0.02, then cut back to 0.01.
constexpr double kInitialStep = 0.01;

double Distance(const MPoint2D& a, const MPoint2D& b) { return (a - b).Norm(); }

}  // namespace

void MCalibratorUpdateGrid::Set(const MCalibrationMap* map, MCalibrationMapGrid* grid) {
  Set(map ? &map->GetPerspective() : nullptr, grid);
}

void MCalibratorUpdateGrid::Set(const MPerspective* perspective, MCalibrationMapGrid* grid) {
  m_perspective = perspective;
  m_grid = grid;
  m_evaluator.Set(perspective, grid, 0);
  m_prepared = false;
  m_done = false;
}

void MCalibratorUpdateGrid::SetPoints(const MArray<MPoint2D>& source, const MArray<MPoint2D>& target) {
  m_source = source;
  m_target = target;
  m_count = std::min(source.GetSize(), target.GetSize());
  m_prepared = false;
}

int MCalibratorUpdateGrid::GetDimension() { return m_grid ? 2 * m_grid->GetPointCount() : 0; }

// The order, line by line with x before y, has to match WriteVariables and the m_nodes list of
// Optimise: variable 7 is the y of node 3.
void MCalibratorUpdateGrid::ReadVariables(MVectorDense& x) const {
  x.SetSize(2 * m_grid->GetPointCount());
  int k = 0;
  const MGridLines& lines = m_grid->GetGrid();
  for (int i = 0; i < lines.GetSize(); ++i) {
    const MGridLine& line = lines.GetAt(i);
    for (int j = 0; j < line.GetSize(); ++j) {
      x[k++] = line[j].x;
      x[k++] = line[j].y;
    }
  }
}

void MCalibratorUpdateGrid::WriteVariables(const MVectorDense& x) {
  int k = 0;
  MGridLines& lines = m_grid->GetGrid();
  for (int i = 0; i < lines.GetSize(); ++i) {
    MGridLine& line = lines.GetAt(i);
    for (int j = 0; j < line.GetSize(); ++j) {
      line[j].x = x[k++];
      line[j].y = x[k++];
    }
  }
  // Locate works on geometry derived from the nodes and would use the old shapes without this.
  m_evaluator.RebuildGeometry();
}

bool MCalibratorUpdateGrid::Evaluate(const MVectorDense& x, double& value) {
  if (!m_grid || x.GetSize() != GetDimension()) return false;
  if (!m_prepared) Prepare();
  WriteVariables(x);
  double sum = 0.0;
  int located = 0;
  const MGridQuads& quads = m_evaluator.GetQuads();
  for (int a = 0; a < m_count; a += m_samplingStep) {
    // Locate overwrites its argument with the converted position, so it gets a copy and m_source
    // stays intact for later trials.
    m_converted[a] = m_source[a];
    m_flags[a] = m_evaluator.Locate(m_converted[a]);
    m_quadOf[a] = m_flags[a] ? FlatQuad(quads.GetLastRow(), quads.GetLastQuad()) : -1;
    if (m_flags[a]) {
      sum += (m_converted[a] - m_target[a]).SquaredNorm();
      ++located;
    }
  }
  value = located < 2 ? sum : sum / located;
  return true;
}

double MCalibratorUpdateGrid::Statistics() {
  const int saved = m_samplingStep;
  // All points are located, but the loop below adds only those of the saved step, so the sigmas of
  // different stages cover different points.
  m_samplingStep = 1;
  double value = 0.0;
  Evaluate(m_x, value);
  m_samplingStep = saved;
  MStatistics statistics;
  for (int a = 0; a < m_count; a += saved) {
    if (m_flags[a]) statistics.Add(Distance(m_converted[a], m_target[a]));
  }
  statistics.Compute();
  return statistics.GetSigma();
}

// As Evaluate with variable i at value, from the indexed state: the same sum in the same order.
bool MCalibratorUpdateGrid::ValueAt(int i, double value, double& f) {
  if (!m_grid) return false;
  SetNode(i, value);
  LocateTrialPoints();
  // The node returns to m_x[i] before the caller decides, so LineSearch must leave m_x alone until
  // its trials are over. TrialValue needs only m_trial, not the geometry.
  SetNode(i, m_x[i]);
  m_trialVariable = i;
  m_trialValue = value;
  f = TrialValue();
  return true;
}

void MCalibratorUpdateGrid::SetNode(int i, double value) {
  const Node& node = m_nodes[i / 2];
  MPoint2D& p = m_grid->GetGrid().GetAt(node.line)[node.point];
  (i % 2 == 0 ? p.x : p.y) = value;
  m_aroundCount =
      m_evaluator.RebuildGeometryAround(node.line, node.point, m_aroundRows, m_aroundQuads);
}

// Quadrilaterals away from the node keep their geometry, and they tile the plane with the ones
// around it, so a point changes only when it lies in one of those: the ones located there, and
// unlocated ones within their boxes (a point is only located inside its quadrilateral's box).
void MCalibratorUpdateGrid::LocateTrialPoints() {
  m_trial.clear();
  // An empty box, maximum below minimum: with no quadrilateral around the node, no unlocated point
  // passes the test below.
  double minX = 0.0, maxX = -1.0, minY = 0.0, maxY = -1.0;
  for (int k = 0; k < m_aroundCount; ++k) {
    for (int a : m_pointsIn[FlatQuad(m_aroundRows[k], m_aroundQuads[k])]) m_trial.emplace_back(a);
    const MQuad& q = m_evaluator.GetQuads().GetQuad(m_aroundRows[k], m_aroundQuads[k]);
    if (k == 0) {
      minX = q.minX, maxX = q.maxX, minY = q.minY, maxY = q.maxY;
    } else {
      minX = std::min(minX, q.minX), maxX = std::max(maxX, q.maxX);
      minY = std::min(minY, q.minY), maxY = std::max(maxY, q.maxY);
    }
  }
  for (int a : m_unlocated) {
    const MPoint2D& p = m_source[a];
    if (p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY) m_trial.emplace_back(a);
  }
  // TrialValue meets the samples in rising order and takes these entries one by one. The index
  // lists are unordered, since Unindex moves their last element.
  std::sort(m_trial.begin(), m_trial.end(),
            [](const TrialPoint& l, const TrialPoint& r) { return l.point < r.point; });
  const MGridQuads& quads = m_evaluator.GetQuads();
  for (TrialPoint& t : m_trial) {
    t.converted = m_source[t.point];
    t.located = m_evaluator.Locate(t.converted);
    t.quad = t.located ? FlatQuad(quads.GetLastRow(), quads.GetLastQuad()) : -1;
  }
}

double MCalibratorUpdateGrid::TrialValue() const {
  int located = m_located;
  // A point gained adds 1 and a point lost takes 1 off: 100 located, 2 lost and 1 gained give 99.
  for (const TrialPoint& t : m_trial) located += int{t.located} - int{m_flags[t.point]};
  double sum = 0.0;
  std::size_t next = 0;
  for (int a = 0, k = 0; a < m_count; a += m_samplingStep, ++k) {
    if (next < m_trial.size() && m_trial[next].point == a) {
      const TrialPoint& t = m_trial[next++];
      if (t.located) sum += (t.converted - m_target[a]).SquaredNorm();
    } else {
      sum += m_contribution[k];  // 0.0 for an unlocated point, which leaves the sum unchanged
    }
  }
  return located < 2 ? sum : sum / located;
}

void MCalibratorUpdateGrid::AcceptTrial() {
  // ValueAt has put the node back, so the accepted value is set again.
  SetNode(m_trialVariable, m_trialValue);
  for (const TrialPoint& t : m_trial) {
    // Unindex finds the list through the old flag and quadrilateral, so it runs before they are
    // overwritten, and Index after.
    Unindex(t.point);
    m_converted[t.point] = t.converted;
    m_flags[t.point] = t.located;
    m_quadOf[t.point] = t.quad;
    Index(t.point);
  }
}

void MCalibratorUpdateGrid::Index(int a) {
  const int k = a / m_samplingStep;
  if (m_flags[a]) {
    m_contribution[k] = (m_converted[a] - m_target[a]).SquaredNorm();
    m_pointsIn[m_quadOf[a]].push_back(a);
    ++m_located;
  } else {
    m_contribution[k] = 0.0;
    m_unlocated.push_back(a);
  }
}

void MCalibratorUpdateGrid::Unindex(int a) {
  // The last entry takes the place of the removed one. The point must be in its list, as the
  // result of find is used directly.
  std::vector<int>& list = m_flags[a] ? m_pointsIn[m_quadOf[a]] : m_unlocated;
  *std::find(list.begin(), list.end(), a) = list.back();
  list.pop_back();
  if (m_flags[a]) --m_located;
}

void MCalibratorUpdateGrid::IndexSamples() {
  m_pointsIn.assign(static_cast<std::size_t>(m_rowFirst.back()), {});
  m_unlocated.clear();
  // Rounded up: 10 points at step 4 are sampled at 0, 4 and 8, which takes 3 slots.
  const int sampled = (m_count + m_samplingStep - 1) / m_samplingStep;
  m_contribution.assign(static_cast<std::size_t>(sampled), 0.0);
  m_located = 0;
  m_trial.clear();
  for (int a = 0; a < m_count; a += m_samplingStep) Index(a);
}

// Returns the accepted move, which the caller adds to m_x, or 0 with the node where it was. It
// tries s, then a second point, then the minimum of the parabola through them, and accepts only a
// value strictly below m_f. The step keeps its sign, so the next sweep first tries the direction
// that helped.
double MCalibratorUpdateGrid::LineSearch(int i) {
  const double s = m_steps[i];
  const double xi = m_x[i];
  if (s == 0.0) return 0.0;
  double f1 = 0.0;
  if (!ValueAt(i, xi + s, f1)) return 0.0;
  if (f1 < m_f) {
    AcceptTrial();
    m_f = f1;
    m_steps[i] = 2.0 * s;
    return s;
  }
  // A rise turns the search round; an equal value makes it look further the same way.
  const double d = f1 > m_f ? -s : 2.0 * s;
  double f2 = 0.0;
  if (!ValueAt(i, xi + d, f2)) return 0.0;
  if (f2 < m_f) {
    AcceptTrial();
    m_f = f2;
    m_steps[i] = 2.0 * d;
    return d;
  }
  // The parabola a t^2 + b t + f through (0, f), (s, f1), (d, f2).
  const double q1 = (f1 - m_f) / s;
  // With s = 0.01, d = -0.01, f = 1, f1 = 1.3 and f2 = 1.1: q1 = 30, q2 = -10, a = 2000, b = 10
  // and t = -0.0025, where the parabola is 0.9875.
  const double q2 = (f2 - m_f) / d;
  const double a = (q1 - q2) / (s - d);
  // Too flat to have a usable minimum; the negated test also catches NaN.
  if (!(std::fabs(a) >= 1e-10)) return 0.0;
  const double b = q1 - a * s;
  const double lo = std::min({0.0, s, d});
  const double hi = std::max({0.0, s, d});
  const double t = std::min(std::max(-b / (2.0 * a), lo), hi);
  if (t == 0.0) {
    m_steps[i] = s / 2.0;
    return 0.0;
  }
  double f3 = 0.0;
  if (!ValueAt(i, xi + t, f3)) return 0.0;
  if (f3 < m_f) {
    AcceptTrial();
    m_f = f3;
    m_steps[i] = t;
    return t;
  }
  m_steps[i] = s / 2.0;
  return 0.0;
}

double MCalibratorUpdateGrid::Optimise(int iterations) {
  m_nodes.clear();
  const MGridLines& lines = m_grid->GetGrid();
  for (int i = 0; i < lines.GetSize(); ++i) {
    for (int j = 0; j < lines.GetAt(i).GetSize(); ++j) m_nodes.push_back({i, j});
  }
  ReadVariables(m_x);
  m_steps.SetSize(m_x.GetSize());
  m_steps.SetAll(kInitialStep);
  Evaluate(m_x, m_f);
  IndexSamples();
  for (int k = 0; k < iterations; ++k) {
    const MVectorDense remembered = m_x;
    const double before = m_sigma;
    for (int i = 0; i < m_x.GetSize(); ++i) {
      m_x[i] += LineSearch(i);
      m_steps[i] = std::min(std::max(m_steps[i], -kInitialStep), kInitialStep);
    }
    m_sigma = Statistics();
    IndexSamples();
    // From the third sweep on, a gain below about 5 % ends the stage: after 0.0100, a sigma of
    // 0.0096 stops and 0.0090 goes on. If sigma rose, the last sweep is dropped.
    if (before * 0.95 <= m_sigma + 1e-6 && k > 1) {
      if (m_sigma > before) {
        m_x = remembered;
        m_sigma = before;
      }
      break;
    }
  }
  // After a dropped sweep the nodes still hold its values; this brings them back to m_x.
  WriteVariables(m_x);
  return m_sigma;
}

void MCalibratorUpdateGrid::Prepare() {
  if (!m_evaluator.IsBuilt()) m_evaluator.Build();
  m_converted.SetSize(m_count);
  m_flags.SetSize(m_count);
  m_quadOf.assign(static_cast<std::size_t>(m_count), -1);
  const MGridQuads& quads = m_evaluator.GetQuads();
  // Running totals with one entry more than there are rows: rows of 3 and 2 quadrilaterals give 0,
  // 3, 5, and the last is the total IndexSamples uses.
  m_rowFirst.assign(1, 0);
  for (int r = 0; r < quads.GetRowCount(); ++r) {
    m_rowFirst.push_back(m_rowFirst.back() + quads.GetQuadCount(r));
  }
  for (int a = 0; a < m_count; ++a) m_flags[a] = false;
  MCalibrationGridInverse inverse(m_perspective, m_grid);
  MPoint2D origin(0.0, 0.0);
  // Invert replaces the origin with its pixel; x = -1 marks that none was found.
  m_referencePixel = inverse.Invert(origin) ? origin : MPoint2D(-1.0, 0.0);
  m_prepared = true;
}

bool MCalibratorUpdateGrid::Run() {
  DebugPrintf(_T("********************* BEGIN ********************\n"));
  MPerformanceTimer timer;
  timer.Start();
  if (!m_grid) return true;
  if (!m_prepared) Prepare();
  ReadVariables(m_x);
  m_initialSigma = m_sigma = Statistics();
  // With n = 10 the stages run at most 20, 10 and 5 sweeps; the max below leaves one for the last
  // stage when n is 1.
  const int n = m_iterations;
  m_samplingStep = 4;
  Optimise(2 * n);
  m_samplingStep = 2;
  Optimise(n);
  m_samplingStep = 1;
  Optimise(std::max(n / 2, 1));
  DebugPrintf(_T("Total: %lld ms\n"), static_cast<long long>(timer.GetElapsedMs()));
  m_done = true;
  DebugPrintf(_T("\n********************* END ********************\n"));
  return true;
}

void MCalibratorUpdateGrid::ApplyMapShiftCorrection() {
  if (m_referencePixel.x == -1.0 || !m_grid) return;
  MPoint3D shift;
  if (!m_evaluator.IsBuilt() && !m_evaluator.Build()) return;
  // This pixel met the origin before the update, so what it converts to now is the shift itself.
  if (!m_evaluator.Convert(m_referencePixel, shift, kNoTemperature, 0)) return;
  MGridLines& xz = m_grid->GetXZ();
  for (int i = 0; i < xz.GetSize(); ++i) {
    MGridLine& line = xz.GetAt(i);
    for (int j = 0; j < line.GetSize(); ++j) line[j] -= MPoint2D(shift.x, shift.z);
  }
  DebugPrintf(_T("Map shift [%.1f %.1f] mu (corrected)\n"), shift.x * 1000.0, shift.z * 1000.0);
}
