/*
 * Solves A x = b in the least squares sense, decomposing A on the first request and keeping the
 * result. Both forms of Solve pass through EnsureDecomposed, and the residual methods build on
 * Solve with the held b. Exceptions met while decomposing or solving are turned into false.
 */
#include "framework/math/mleastsquares.h"

#include "framework/core/mexception.h"

MLinearLSQ::MLinearLSQ(int m, int n) : m_m(m), m_n(n), m_svd(m, n), m_b(m) {
  m_svd.GetMatrix().SetZero();
  m_b.SetZero();
}

MLinearLSQ::MLinearLSQ(const MMatrixDense& a, const MVectorDense& b)
    : m_m(a.GetRows()), m_n(a.GetCols()), m_svd(a), m_b(b) {}

void MLinearLSQ::SetSize(int m, int n) {
  // An unchanged shape keeps coefficients, right-hand side and decomposition; nothing is zeroed.
  if (m == m_m && n == m_n) return;
  m_decomposed = false;
  m_svd.SetSize(m, n);
  m_svd.GetMatrix().SetZero();
  m_b.SetSize(m);
  m_b.SetZero();
  m_m = m;
  m_n = n;
  m_decomposed = false;
}

bool MLinearLSQ::EnsureDecomposed() {
  if (m_decomposed) return true;
  try {
    // A failed attempt leaves the flag false, so the next Solve tries again.
    m_decomposed = m_svd.Decompose();
  } catch (const MException&) {
    m_decomposed = false;
  }
  return m_decomposed;
}

bool MLinearLSQ::Solve(MVectorDense& x) { return Solve(x, m_b, m_threshold); }

bool MLinearLSQ::Solve(MVectorDense& x, const MVectorDense& b, double threshold) {
  if (!EnsureDecomposed()) return false;
  try {
    return m_svd.Solve(b, x, threshold);
  } catch (const MException&) {
    return false;
  }
}

bool MLinearLSQ::SolveWithResidual(MVectorDense& x, MVectorDense& r) {
  if (!Solve(x)) return false;
  try {
    // Relies on the matrix still holding A after the decomposition.
    r = m_svd.GetMatrix().MultiplyVector(x);
    r -= m_b;
    return true;
  } catch (const MException&) {
    return false;
  }
}

bool MLinearLSQ::ResidualSquaredSum(MVectorDense& x, double& sum) {
  MVectorDense r;
  if (!SolveWithResidual(x, r)) return false;
  sum = r.SquaredNorm();
  return true;
}
