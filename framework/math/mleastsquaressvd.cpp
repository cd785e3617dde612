/*
 * Checks shape and values of the system, asks LAPACK for its work sizes, then solves in place. The
 * solution replaces the right-hand sides in b, and singular is assigned only on success.
 */
#include "framework/math/mleastsquaressvd.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>
#include <vector>

#include "framework/core/mexception.h"
#include "framework/math/lapack.h"

namespace {

// Elements (i, j) for i below rows, of a column-major block with leading dimension ld.
bool AllFinite(const double* data, int ld, int rows, int cols) {
  for (int j = 0; j < cols; ++j) {
    const double* column = data + static_cast<std::size_t>(j) * ld;
    for (int i = 0; i < rows; ++i) {
      if (!std::isfinite(column[i])) return false;
    }
  }
  return true;
}

}  // namespace

bool SolveLeastSquaresSvd(MMatrixDense& a, MMatrixDense& b, double threshold,
                          MVectorDense& singular) {
  const int m = a.GetRows();
  const int n = a.GetCols();
  const int nrhs = b.GetCols();
  const int ldb = std::max(m, n);
  if (m == 0 || n == 0 || nrhs == 0 || b.GetRows() != ldb) return false;
  // Only the first m rows of b are input: with m = 3 and n = 5, rows 3 and 4 are just room for the
  // solution and may hold anything.
  if (!AllFinite(a.GetData(), m, m, n) || !AllFinite(b.GetData(), ldb, m, nrhs)) return false;
  // A threshold of 1e6 gives 1e-6, so with S[0] = 50 singular values up to 5e-5 count as zero.
  const double rcond = threshold == DBL_MAX ? 0.0 : 1.0 / threshold;
  try {
    MVectorDense s(std::min(m, n));
    int rank = 0;
    int info = 0;
    // A work length of -1 makes the first call a size query, which writes workSize and iworkSize
    // without solving.
    int lwork = -1;
    double workSize = 0.0;
    int iworkSize = 0;
    dgelsd_(&m, &n, &nrhs, a.GetData(), &m, b.GetData(), &ldb, s.GetData(), &rcond, &rank,
            &workSize, &lwork, &iworkSize, &info);
    if (info != 0) return false;
    lwork = static_cast<int>(workSize);
    std::vector<double> work(static_cast<std::size_t>(std::max(lwork, 1)));
    std::vector<int> iwork(static_cast<std::size_t>(std::max(iworkSize, 1)));
    dgelsd_(&m, &n, &nrhs, a.GetData(), &m, b.GetData(), &ldb, s.GetData(), &rcond, &rank,
            work.data(), &lwork, iwork.data(), &info);
    if (info != 0) return false;
    singular = std::move(s);
    return true;
  } catch (const MException&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
