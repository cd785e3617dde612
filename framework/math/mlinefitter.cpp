/*
 * Fits lines to points in two steps: an estimate taken from the points, then a conjugate-gradient
 * minimisation of the mean squared distance. The templates LineObjective and FarthestPair serve
 * both dimensions, while the classes pack point and direction into one parameter vector, six
 * values in space and four in the plane. Each fitter is itself the function its minimizer works
 * on, and RefineLine needs a start line whose ends differ unless the direction is fixed.
 */
#include "framework/math/mlinefitter.h"

#include <cfloat>
#include <cmath>

namespace {

MPoint3D Get3(const MVectorDense& x, int off) { return {x[off], x[off + 1], x[off + 2]}; }
MPoint2D Get2(const MVectorDense& x, int off) { return {x[off], x[off + 1]}; }
void Put(MVectorDense& x, int off, const MPoint3D& p) {
  x[off] = p.x;
  x[off + 1] = p.y;
  x[off + 2] = p.z;
}
void Put(MVectorDense& x, int off, const MPoint2D& p) {
  x[off] = p.x;
  x[off + 1] = p.y;
}

// Mean squared distance of the visited points from the line (P, u), the sum divided by the
// number of points n; with a gradient, |u|^2 below DBL_EPSILON is taken as 1e-10.
template <class Fitter, class Point>
double LineObjective(const Fitter& fit, int stride, const Point& P, const Point& u, bool guard,
                     Point* gradP, Point* gradU) {
  const int n = fit.GetPointCount();
  double uu = u.SquaredNorm();
  // A vanishing direction would make the divisions by uu and uu * uu below blow up; only the
  // gradient calls turn the guard on.
  if (guard && uu < DBL_EPSILON) uu = 1e-10;
  double sum = 0.0;
  Point gp, gu;
  // Stride 3 with n = 10 visits points 0, 3, 6 and 9 but the sums are divided by 10. Value and
  // gradient share that factor, so the minimum stays where it is.
  for (int j = 0; j < n; j += stride) {
    const Point d = fit.GetPoint(j) - P;
    const double s = d.Dot(u);
    // Dividing by uu removes the length of u, which therefore need not be a unit vector. With d =
    // (3, 4) and u = (2, 0), s is 6 and the term is 25 - 36 / 4 = 16.
    sum += d.SquaredNorm() - s * s / uu;
    if (gradP != nullptr) {
      gp += d - (s / uu) * u;
      // The common factor -2 / n follows after the loop. For the same d and u the direction term
      // is (6 / 16) * ((12, 16) - (12, 0)) = (0, 6): it is perpendicular to u, because the length
      // of u does not affect the objective.
      gu += (s / (uu * uu)) * (uu * d - s * u);
    }
  }
  if (gradP != nullptr) {
    *gradP = (-2.0 / n) * gp;
    *gradU = (-2.0 / n) * gu;
  }
  return sum / n;
}

// The single-pass farthest pair of the visited points; false with fewer than two points or
// coincident ends.
template <class Fitter, class Point>
bool FarthestPair(const Fitter& fit, Point& a, Point& b) {
  const int n = fit.GetPointCount();
  if (n < 2) return false;
  a = fit.GetPoint(0);
  b = fit.GetPoint(1);
  for (int j = 2; j < n; ++j) {
    const Point& p = fit.GetPoint(j);
    // A point replaces one end when it lies farther from the other end than the present pair is
    // long, so the pair never shrinks. On a line with positions 0, 1, 5, -2 the pairs are (0, 1),
    // (0, 5) and (-2, 5). One pass gives a good start, not necessarily the true maximum.
    const double ab = (a - b).SquaredNorm();
    if ((a - p).SquaredNorm() > ab) {
      b = p;
    } else if ((b - p).SquaredNorm() > ab) {
      a = p;
    }
  }
  // The limit applies to the squared length, so ends closer than about 1.5e-8 count as coincident.
  return (a - b).SquaredNorm() >= DBL_EPSILON;
}

}  // namespace

// ---- MLineFit

double MLineFit::Objective(const MVectorDense& x, bool guard, MVectorDense* gradient) {
  const bool fixedPoint = GetOption(FixedPoint);
  const bool fixedDirection = GetOption(FixedDirection);
  // A fixed part comes from its member and the matching elements of x are ignored, which keeps the
  // layout of x the same with every option.
  const MPoint3D P = fixedPoint ? m_fixedPoint : Get3(x, 0);
  const MPoint3D u = fixedDirection ? m_fixedDirection : Get3(x, 3);
  MPoint3D gp, gu;
  const double value = LineObjective(*this, m_stride, P, u, guard, gradient ? &gp : nullptr,
                                     gradient ? &gu : nullptr);
  if (gradient != nullptr) {
    // Parameters replaced by fixed values do not change the objective.
    Put(*gradient, 0, fixedPoint ? MPoint3D() : gp);
    Put(*gradient, 3, fixedDirection ? MPoint3D() : gu);
  }
  return value;
}

bool MLineFit::Evaluate(const MVectorDense& x, double& value) {
  value = Objective(x, false, nullptr);
  return true;
}

bool MLineFit::EvaluateWithGradient(const MVectorDense& x, double& value,
                                    MVectorDense& gradient) {
  value = Objective(x, true, &gradient);
  return true;
}

// When the refinement fails, line still holds the estimate although the result is false.
bool MLineFit::Fit(MLine3D& line) { return EstimateLine(line) && RefineLine(line); }

bool MLineFit::EstimateLine(MLine3D& line) {
  const int n = GetPointCount();
  const bool fixedPoint = GetOption(FixedPoint);
  const bool fixedDirection = GetOption(FixedDirection);
  if (fixedPoint && fixedDirection) {
    line = MLine3D(m_fixedPoint, m_fixedPoint + m_fixedDirection);
    return true;
  }
  if (fixedPoint) {
    if (n == 0) return false;
    // The farthest point gives the direction its longest lever, so errors in that point turn the
    // line least.
    MPoint3D far = GetPoint(0);
    double best = (far - m_fixedPoint).SquaredNorm();
    for (int j = 1; j < n; ++j) {
      const double d = (GetPoint(j) - m_fixedPoint).SquaredNorm();
      if (d > best) {
        best = d;
        far = GetPoint(j);
      }
    }
    if (best < DBL_EPSILON) return false;
    line = MLine3D(m_fixedPoint, far);
    return true;
  }
  if (fixedDirection) {
    // With the direction given, the best line passes through the centroid, so no search is needed.
    // The weights act only here; the objective does not use them. Positions 0, 2 and 6 with
    // weights 1, 1 and 2 give 14 / 4 = 3.5.
    if (n < 3) return false;
    if (m_weights != nullptr && m_weights->GetSize() < n) return false;
    MPoint3D c;
    double total = 0.0;
    for (int j = 0; j < n; ++j) {
      const double w = m_weights ? (*m_weights)[j] : 1.0;
      c.AddScaled(GetPoint(j), w);
      total += w;
    }
    if (total == 0.0) return false;
    c.Scale(1.0 / total);
    line = MLine3D(c, c + m_fixedDirection);
    return true;
  }
  MPoint3D a, b;
  if (!FarthestPair(*this, a, b)) return false;
  line = MLine3D(a, b);
  return true;
}

bool MLineFit::RefineLine(MLine3D& line) {
  MFletcherReevesF minimizer(*this);
  MVectorDense x(6), gradient(6);
  Put(x, 0, line.P0);
  Put(x, 3, (line.P1 - line.P0).Normalized());
  // Gives the minimizer its start value and gradient. With a fixed direction the search is skipped
  // and m_value stays the value of the incoming line.
  EvaluateWithGradient(x, m_value, gradient);
  const bool fixedDirection = GetOption(FixedDirection);
  if (!fixedDirection &&
      minimizer.Minimize(x, m_value, gradient, 100, 1e-10, 1e-10,
                         MFletcherReevesF::PolakRibiere, 1e-6) != MFletcherReevesF::Converged)
    return false;
  MPoint3D p = GetOption(FixedPoint) ? m_fixedPoint : Get3(x, 0);
  MPoint3D u = Get3(x, 3);
  const double ax = std::fabs(u.x), ay = std::fabs(u.y), az = std::fabs(u.z);
  // u and -u describe the same line, so the component of largest size is made positive. For u =
  // (0.1, -0.9, 0.3) lead is -0.9 and u becomes (-0.1, 0.9, -0.3).
  const double largest = ax >= ay ? u.x : u.y;
  const double lead = az > std::fabs(largest) ? u.z : largest;
  if (lead < 0.0) u.Negate();
  // Comes after the sign change so that a given direction keeps its own sign and length.
  if (fixedDirection) u = m_fixedDirection;
  line = MLine3D(p, p + u);
  return true;
}

// ---- MLine2DFit

MLine2DFit::MLine2DFit(const MArray<MPoint2D>& points, const MIntegerArray* indices)
    : MFitter2D(points, indices) {
  m_minimizer.SetFunction(*this);
}

double MLine2DFit::Objective(const MVectorDense& x, bool guard, MVectorDense* gradient) {
  MPoint2D gp, gu;
  const double value = LineObjective(*this, m_stride, Get2(x, 0), Get2(x, 2), guard,
                                     gradient ? &gp : nullptr, gradient ? &gu : nullptr);
  if (gradient != nullptr) {
    Put(*gradient, 0, gp);
    Put(*gradient, 2, gu);
  }
  return value;
}

bool MLine2DFit::Evaluate(const MVectorDense& x, double& value) {
  value = Objective(x, false, nullptr);
  return true;
}

bool MLine2DFit::EvaluateWithGradient(const MVectorDense& x, double& value,
                                      MVectorDense& gradient) {
  value = Objective(x, true, &gradient);
  return true;
}

bool MLine2DFit::FarthestPairLine(MLine2D& line) {
  MPoint2D a, b;
  if (!FarthestPair(*this, a, b)) return false;
  line = MLine2D(a, b);
  return true;
}

bool MLine2DFit::RegressionLine(MLine2D& line) {
  const int n = m_points->GetSize();
  // Fits y = m x + c by vertical distances, unlike the objective, which uses perpendicular ones.
  // The sums run over m_points directly, without GetPoint or m_stride.
  double sx = 0.0, sy = 0.0, sxy = 0.0, sxx = 0.0;
  for (int j = 0; j < n; ++j) {
    const MPoint2D& p = (*m_points)[j];
    sx += p.x;
    sy += p.y;
    sxy += p.x * p.y;
    sxx += p.x * p.x;
  }
  const double d = n * sxx - sx * sx;
  // d is n squared times the variance of x; it vanishes when the points share one x, where no
  // slope exists.
  if (std::fabs(d) < 1e-10) return false;
  // Points (0, 1), (1, 3), (2, 5) give d = 6, c = (45 - 39) / 6 = 1 and m = (39 - 27) / 6 = 2.
  const double c = (sy * sxx - sxy * sx) / d;
  const double m = (n * sxy - sx * sy) / d;
  line = MLine2D(MPoint2D(0.0, c), MPoint2D(1.0, c + m));
  return true;
}

bool MLine2DFit::RefineLine(MLine2D& line) {
  const MPoint2D d = line.GetP1() - line.GetP0();
  const double length = d.Norm();
  // The negated test refuses a NaN length as well.
  if (!(length > 0.0)) return false;  // coincident start points give no direction
  m_parameters.SetSize(4);
  m_gradient.SetSize(4);
  Put(m_parameters, 0, line.GetP0());
  Put(m_parameters, 2, (1.0 / length) * d);
  EvaluateWithGradient(m_parameters, m_value, m_gradient);
  // Without convergence line keeps its start value, while m_parameters and m_value may already
  // have moved.
  if (m_minimizer.Minimize(m_parameters, m_value, m_gradient, 100, 1e-8, 1e-10,
                           MFletcherReevesF::PolakRibiere, 1e-5) != MFletcherReevesF::Converged)
    return false;
  const MPoint2D p = Get2(m_parameters, 0);
  line = MLine2D(p, p + Get2(m_parameters, 2));
  return true;
}
