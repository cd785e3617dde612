/*
 * Minimises a function of n variables by a chain of one-dimensional searches. Minimize runs the
 * outer loop: it hands LineMinimise a direction, moves x by the step that comes back and builds
 * the next direction from the new gradient. LineMinimise stores the start point and the unit
 * direction in members, and Bracket and Brent then reach the objective through Evaluate(t), which
 * reads those members. That line state must be set before either of them runs, so one object can
 * serve only one search at a time.
 */
#include "framework/math/mminimizer.h"

#include <cmath>

namespace {

constexpr double kGolden = 0.38196601125010515;
// Compared with a squared length, so directions shorter than about 7e-16 count as zero.
constexpr double kTinySquaredLength = 4.930380657631324e-31;
constexpr int kBracketTrials = 40;
constexpr int kBrentIterations = 200;

}  // namespace

void MFletcherReevesF::SetFunction(IFunctionNWithDeriv& objective) {
  m_objective = &objective;
  m_n = objective.GetDimension();
}

void MFletcherReevesF::SizeWorkVectors(int n) {
  // The six vectors are sized together, so the size of m_x0 speaks for them all.
  if (m_x0.GetSize() == n) return;
  for (MVectorDense* v : {&m_x0, &m_d, &m_g, &m_gPrevious, &m_h, &m_trial}) v->SetSize(n);
}

void MFletcherReevesF::SetStepLimits(double initial, double minimum) {
  m_initialStep = initial;
  m_minimumStep = minimum;
}

bool MFletcherReevesF::Evaluate(double t, double& value) {
  for (int k = 0; k < m_trial.GetSize(); ++k) {
    m_trial.ElementAt(k) = m_x0.GetAt(k) + t * m_d.GetAt(k);
  }
  return m_objective->Evaluate(m_trial, value);
}

bool MFletcherReevesF::Bracket(double& a, double& b, double& c, double& fa, double& fb,
                               double& fc) {
  a = 0.0;
  fa = m_f0;
  b = m_initialStep;
  if (!Evaluate(b, fb)) return false;
  // The swap makes a to b point downhill, which may turn the search towards negative t. With a
  // first step of 1 the trial points c are 2, 4, 8 going forward, or -1, -3, -7 after a swap.
  if (fa < fb) {
    std::swap(a, b);
    std::swap(fa, fb);
  }
  c = b + (b - a);
  for (int trial = 1;; ++trial) {
    if (!Evaluate(c, fc)) return false;
    if (fc >= fb) return true;
    if (trial == kBracketTrials) return false;
    a = b;
    fa = fb;
    b = c;
    fb = fc;
    c = b + 2.0 * (b - a);
  }
}

bool MFletcherReevesF::Brent(double a, double b, double c, double fa, double fb, double fc,
                             double tol, double eps, double& xmin, double& fmin) {
  const bool between = (a < b && b < c) || (c < b && b < a);
  if (!between || fb > fa || fb > fc) return false;
  // A bracket found backwards arrives in descending order, such as 1, 0, -1; the interval tests
  // below need a < c.
  if (c < a) {
    std::swap(a, c);
    std::swap(fa, fc);
  }
  // x is the best point so far; w and v are earlier points that supply the parabola through three
  // values.
  double x = b, w = b, v = b;
  double fx = fb, fw = fb, fv = fb;
  double e = 0.0;
  for (int iteration = 0;; ++iteration) {
    const double tol1 = tol * std::fabs(x) + eps;
    const double tol2 = 2.0 * tol1;
    if (c - a <= 4.0 * (tol * std::max(std::fabs(a), std::fabs(c)) + eps)) {
      xmin = x;
      fmin = fx;
      return true;
    }
    if (iteration == kBrentIterations) return false;
    double dd = 0.0;
    bool parabolic = false;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double q = (x - v) * (fx - fw);
      double p = (x - v) * q - (x - w) * r;
      q = 2.0 * (q - r);
      if (q > 0.0) p = -p;
      q = std::fabs(q);
      // A parabolic step must stay inside (a, c) and be shorter than half of e. With q at 0 the
      // first test reads |p| >= 0 and rejects, which keeps the division below off zero.
      const bool rejected =
          std::fabs(p) >= std::fabs(0.5 * q * e) || p <= q * (a - x) || p >= q * (c - x);
      if (!rejected) {
        parabolic = true;
        e = 0.0;
        dd = p / q;
        const double u = x + dd;
        if (u - a < tol2 || c - u < tol2) dd = c - x < x - a ? -tol1 : tol1;
      }
    }
    if (!parabolic) {
      // Golden section into the longer side: with a = 0, x = 1, c = 4, e is 3 and the next point
      // is about 2.146.
      e = c - x < x - a ? a - x : c - x;
      dd = kGolden * e;
    }
    double u;
    // Moves of less than tol1 are widened to tol1, so that the new value can be told from fx.
    if (std::fabs(dd) >= tol1) {
      u = x + dd;
    } else {
      u = dd > 0.0 ? x + tol1 : x - tol1;
    }
    double fu;
    if (!Evaluate(u, fu)) return false;
    if (fu <= fx) {
      if (u < x) {
        c = x;
        fc = fx;
      } else {
        a = x;
        fa = fx;
      }
      v = w;
      fv = fw;
      w = x;
      fw = fx;
      x = u;
      fx = fu;
    } else {
      if (u < x) {
        a = u;
        fa = fu;
      } else {
        c = u;
        fc = fu;
      }
      if (fu <= fw || w == x) {
        v = w;
        fv = fw;
        w = u;
        fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u;
        fv = fu;
      }
    }
  }
}

bool MFletcherReevesF::LineMinimise(const MVectorDense& x, double fx,
                                    const MVectorDense& /*gradient*/, const MVectorDense& h,
                                    double& step, double& fmin, double tolerance) {
  SizeWorkVectors(x.GetSize());
  m_x0.CopyValues(x);
  m_f0 = fx;
  const double squaredLength = h.SquaredNorm();
  // The zero step leaves fmin equal to f, which Minimize then reports as Converged for
  // non-negative tolerances.
  if (squaredLength < kTinySquaredLength) {
    step = 0.0;
    fmin = fx;
    return true;
  }
  m_d.CopyValues(h);
  m_d /= std::sqrt(squaredLength);
  double a, b, c, fa, fb, fc;
  if (!Bracket(a, b, c, fa, fb, fc)) return false;
  return Brent(a, b, c, fa, fb, fc, tolerance, m_absTolerance, step, fmin);
}

int MFletcherReevesF::Minimize(MVectorDense& x, double& f, MVectorDense& gradient,
                               int maxIterations, double ftol, double eps, int method,
                               double lineTolerance) {
  m_n = m_objective->GetDimension();
  SizeWorkVectors(m_n);
  for (int k = 0; k < m_n; ++k) {
    m_g.ElementAt(k) = -gradient.GetAt(k);
    m_h.ElementAt(k) = -gradient.GetAt(k);
  }
  m_initialStep = 1.0;
  const double lineTol = lineTolerance == -1.0 ? ftol : lineTolerance;
  if (maxIterations == 0) return IterationLimit;
  for (int i = 1;; ++i) {
    double step = 0.0;
    double fmin = 0.0;
    if (!LineMinimise(x, f, gradient, m_h, step, fmin, lineTol)) return Failed;
    // This returns before the last step is applied, so x, f and gradient still belong to the same
    // point.
    if (2.0 * std::fabs(fmin - f) <= ftol * (std::fabs(fmin) + std::fabs(f)) + eps) {
      return Converged;
    }
    m_initialStep = std::max(std::fabs(step), m_minimumStep);
    // The step is a distance along the unit direction: for m_h = (3, 4) and step 10 the factor is
    // 2 and x moves by (6, 8).
    x.AddScaled(m_h, step / m_h.Norm());
    if (!m_objective->EvaluateWithGradient(x, f, gradient)) return Failed;
    m_gPrevious.CopyValues(m_g);
    for (int k = 0; k < m_n; ++k) m_g.ElementAt(k) = -gradient.GetAt(k);
    const double gg = m_g.Dot(m_g);
    const double gpgp = m_gPrevious.Dot(m_gPrevious);
    switch (method) {
      case SteepestDescent:
        m_h.CopyValues(m_g);
        break;
      case FletcherReeves:
        m_h *= gg / gpgp;
        m_h += m_g;
        break;
      case PolakRibiere:
        m_h *= (gg - m_gPrevious.Dot(m_g)) / gpgp;
        m_h += m_g;
        break;
      default:
        m_h.SetUnit(i % m_n, 1.0);
        break;
    }
    // Every 2n iterations the direction restarts from steepest descent, whatever the method.
    if (i % (2 * m_n) == 0) m_h.CopyValues(m_g);
    if (i == maxIterations) return IterationLimit;
  }
}
