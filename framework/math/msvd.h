// Singular value decomposition A = U diag(S) V^T of an m x n matrix through LAPACK's DGESVD,
// thin form: U is m x k, S holds k values in descending order, V is n x k (k = min(m, n)).
// The work area, of the size DGESVD asks for the shape, is allocated at the first Decompose and
// kept while the shape stays.
#pragma once

#include "framework/math/mmatrix.h"

class MSingularValueDecomposition {
 public:
  MSingularValueDecomposition(int m, int n);
  explicit MSingularValueDecomposition(const MMatrixDense& a);
  MSingularValueDecomposition(const MSingularValueDecomposition&) = delete;
  MSingularValueDecomposition& operator=(const MSingularValueDecomposition&) = delete;
  virtual ~MSingularValueDecomposition() = default;

  // Element (i, j) of A, the matrix to decompose.
  virtual double GetElement(int i, int j) const { return m_a.GetElement(i, j); }
  virtual double& ElementRef(int i, int j) { return m_a.ElementRef(i, j); }

  // A new shape: A (elements undefined), U, S and V resized; the work area follows at the
  // next Decompose.
  void SetSize(int m, int n);
  int GetRows() const { return m_m; }
  int GetCols() const { return m_n; }
  MMatrixDense& GetMatrix() { return m_a; }
  const MMatrixDense& GetMatrix() const { return m_a; }
  const MMatrixDense& GetU() const { return m_u; }
  const MVectorDense& GetS() const { return m_s; }
  const MMatrixDense& GetV() const { return m_v; }

  // Computes U, S and V of A. False for an empty matrix, one holding an infinity or a NaN, a
  // failed allocation or a DGESVD failure; U, S and V then keep their previous contents.
  bool Decompose();
  // Least-squares solution x (sized to n elements) of A x = b (m elements) from the factors; singular
  // values not above S[0] / threshold are dropped (all above 0.0 used with the largest double).
  bool Solve(const MVectorDense& b, MVectorDense& x, double threshold) const;
  // S[0] / S[k - 1]; the largest double when S[k - 1] is 0.0.
  double GetConditionNumber() const;
  // Largest |A(i, j) - sum over l of U(i, l) S[l] V(j, l)|.
  double GetReconstructionError() const;

 private:
  void AllocateWorkArea();

  int m_m;
  int m_n;
  MMatrixDense m_a;
  MMatrixDense m_u;
  MVectorDense m_s;
  MMatrixDense m_v;
  // LAPACK work area for the shape (m_workRows, m_workCols).
  MMatrixDense m_copy;   // m x n, destroyed by DGESVD
  MMatrixDense m_uArea;  // m x k; swapped into U after a successful call
  MMatrixDense m_vtArea; // n x n, leading dimension n
  MVectorDense m_sArea;  // n
  MVectorDense m_work;
  int m_workSize = 0;
  int m_workRows = -1;
  int m_workCols = -1;
};
