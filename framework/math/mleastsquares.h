// Linear least squares A x = b through one singular value decomposition of A, reused for any
// number of right-hand sides until a coefficient is taken writable.
#pragma once

#include <cfloat>

#include "framework/math/msvd.h"

class MLinearLSQ {
 public:
  // m equations, n solution values; A and b zeroed, threshold the largest double.
  MLinearLSQ(int m, int n);
  // A copy of the system matrix and of the right-hand side (b has A's row count).
  MLinearLSQ(const MMatrixDense& a, const MVectorDense& b);
  MLinearLSQ(const MLinearLSQ&) = delete;
  MLinearLSQ& operator=(const MLinearLSQ&) = delete;
  virtual ~MLinearLSQ() = default;

  virtual double GetCoefficient(int i, int j) const { return m_svd.GetElement(i, j); }
  // A(i, j) writable; the next Solve decomposes again.
  virtual double& CoefficientRef(int i, int j) {
    m_decomposed = false;
    return m_svd.ElementRef(i, j);
  }
  // b[i] writable; the decomposition stays valid.
  virtual double& RhsRef(int i) { return m_b.ElementAt(i); }
  virtual double GetRhs(int i) const { return m_b.GetAt(i); }

  // New shape m x n: A and b reallocated and zeroed when the shape changes.
  void SetSize(int m, int n);
  int GetRows() const { return m_m; }
  int GetCols() const { return m_n; }
  MVectorDense& GetRhs() { return m_b; }

  // Ratio between the largest singular value and the smallest one used; the largest double
  // (the default) uses every singular value above 0.0.
  void SetThreshold(double threshold) { m_threshold = threshold; }
  double GetThreshold() const { return m_threshold; }

  // Decomposes A when needed, then solves for the held b; false on any failure.
  bool Solve(MVectorDense& x);
  // Decomposes A when needed, then solves for the given b with the given ratio.
  bool Solve(MVectorDense& x, const MVectorDense& b, double threshold);
  // Solve(x); r = A x - b (m elements).
  bool SolveWithResidual(MVectorDense& x, MVectorDense& r);
  // sum = |A x - b|^2 for the solution x.
  bool ResidualSquaredSum(MVectorDense& x, double& sum);
  double GetConditionNumber() const { return m_svd.GetConditionNumber(); }
  // The min(m, n) singular values, in decreasing order, after a successful Solve.
  const MVectorDense& GetSingularValues() const { return m_svd.GetS(); }
  const MSingularValueDecomposition& GetDecomposition() const { return m_svd; }

 private:
  bool EnsureDecomposed();

  int m_m;
  int m_n;
  MSingularValueDecomposition m_svd;
  MVectorDense m_b;
  double m_threshold = DBL_MAX;
  bool m_decomposed = false;
};
