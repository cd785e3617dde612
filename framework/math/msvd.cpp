/*
 * Decompose runs DGESVD on a copy of A in a private work area and moves the results into U, S and
 * V only after success. Solve, GetConditionNumber and GetReconstructionError read those factors,
 * so they need a successful Decompose first. A itself is preserved, which lets
 * GetReconstructionError compare it with the product of the factors.
 */
#include "framework/math/msvd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "framework/core/mexception.h"
#include "framework/math/debugprintf.h"
#include "framework/math/lapack.h"

MSingularValueDecomposition::MSingularValueDecomposition(int m, int n)
    : m_m(m), m_n(n), m_a(m, n), m_u(m, std::min(m, n)), m_s(std::min(m, n)),
      m_v(n, std::min(m, n)) {}

MSingularValueDecomposition::MSingularValueDecomposition(const MMatrixDense& a)
    : MSingularValueDecomposition(a.GetRows(), a.GetCols()) {
  m_a = a;
}

void MSingularValueDecomposition::SetSize(int m, int n) {
  // The shape stays 0 x 0 until every resize has succeeded; if one throws, Decompose sees an empty
  // matrix and returns false.
  m_m = m_n = 0;
  m_a.SetSize(m, n);
  m_u.SetSize(m, std::min(m, n));
  m_s.SetSize(std::min(m, n));
  m_v.SetSize(n, std::min(m, n));
  m_m = m;
  m_n = n;
}

void MSingularValueDecomposition::AllocateWorkArea() {
  // Marked as matching no shape until the end, so an allocation that throws halfway is repeated by
  // the next Decompose.
  m_workRows = m_workCols = -1;
  const int k = std::min(m_m, m_n);
  m_copy.SetSize(m_m, m_n);
  m_uArea.SetSize(m_m, k);
  m_vtArea.SetSize(m_n, m_n);
  m_sArea.SetSize(m_n);
  // DGESVD's own answer for the shape (lwork -1 asks without computing), at least the
  // documented minimum.
  const int minimum = std::max(3 * k + std::max(m_m, m_n), 5 * k);
  const char job = 'S';
  const int query = -1;
  double optimal = 0.0;
  int info = 1;
  dgesvd_(&job, &job, &m_m, &m_n, m_copy.GetData(), &m_m, m_sArea.GetData(), m_uArea.GetData(),
          &m_m, m_vtArea.GetData(), &m_n, &optimal, &query, &info, 1, 1);
  m_workSize = std::max(minimum, info == 0 ? static_cast<int>(optimal) : minimum);
  m_work.SetSize(m_workSize);
  m_workRows = m_m;
  m_workCols = m_n;
}

bool MSingularValueDecomposition::Decompose() {
  if (m_m == 0 || m_n == 0) return false;
  try {
    if (m_workRows != m_m || m_workCols != m_n) AllocateWorkArea();
    const double* a = m_a.GetData();
    // DGESVD does not return on an infinity or a NaN.
    if (!std::all_of(a, a + m_a.GetStorageSize(), [](double e) { return std::isfinite(e); })) {
      return false;
    }
    std::copy(a, a + m_a.GetStorageSize(), m_copy.GetData());
    const int k = std::min(m_m, m_n);
    const char job = 'S';
    // Starts as a failure, so a call that never sets it is not taken for a success.
    int info = 1;
    try {
      dgesvd_(&job, &job, &m_m, &m_n, m_copy.GetData(), &m_m, m_sArea.GetData(),
              m_uArea.GetData(), &m_m, m_vtArea.GetData(), &m_n, m_work.GetData(), &m_workSize,
              &info, 1, 1);
    } catch (...) {
      DebugPrintf(_T("Error\n"));
      info = 1;
    }
    if (info != 0) return false;
    // Both matrices are m x k, so the swap hands U over without copying; the old U becomes scratch
    // space for the next call.
    std::swap(m_u, m_uArea);
    for (int l = 0; l < k; ++l) m_s.ElementAt(l) = m_sArea.GetAt(l);
    for (int j = 0; j < m_n; ++j) {
      for (int l = 0; l < k; ++l) m_v.ElementRef(j, l) = m_vtArea.GetElement(l, j);
    }
    return true;
  } catch (const MException&) {
    return false;
  }
}

bool MSingularValueDecomposition::Solve(const MVectorDense& b, MVectorDense& x,
                                        double threshold) const {
  const int k = m_s.GetSize();
  MVectorDense t = m_u.MultiplyTransposedVector(b);
  const double smax = m_s.MaxElement();
  // With S = {10, 1, 0.001} and threshold 1000 the cutoff is 0.01: the third component becomes 0.0
  // and the others are divided by their singular values. The strict comparison also keeps a zero
  // singular value out of the division.
  const double cutoff = threshold == DBL_MAX ? 0.0 : smax / threshold;
  for (int l = 0; l < k; ++l) {
    t.ElementAt(l) = m_s.GetAt(l) > cutoff ? t.GetAt(l) / m_s.GetAt(l) : 0.0;
  }
  const MVectorDense w = m_v.MultiplyVector(t);
  if (x.GetSize() != w.GetSize()) x.SetSize(w.GetSize());
  for (int j = 0; j < x.GetSize(); ++j) x.ElementAt(j) = w.GetAt(j);
  return true;
}

double MSingularValueDecomposition::GetConditionNumber() const {
  const int k = m_s.GetSize();
  // The descending order makes the first and last values the extremes, so S = {10, 2} gives 5.
  if (k == 0 || m_s.GetAt(k - 1) == 0.0) return DBL_MAX;
  return m_s.GetAt(0) / m_s.GetAt(k - 1);
}

double MSingularValueDecomposition::GetReconstructionError() const {
  double largest = 0.0;
  for (int i = 0; i < m_m; ++i) {
    for (int j = 0; j < m_n; ++j) {
      double sum = 0.0;
      for (int l = 0; l < m_s.GetSize(); ++l) {
        sum += m_u.GetElement(i, l) * m_s.GetAt(l) * m_v.GetElement(j, l);
      }
      largest = std::max(largest, std::fabs(m_a.GetElement(i, j) - sum));
    }
  }
  return largest;
}
