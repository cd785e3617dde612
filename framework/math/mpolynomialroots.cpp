#include "framework/math/mpolynomialroots.h"

#include <algorithm>
#include <cmath>

#include "framework/math/lapack.h"
#include "framework/math/mlightarray.h"

namespace {

constexpr double kNegligible = 1e-13;

// The range [first, last] of coefficients that are not negligible; false when none is.
bool TrimmedRange(const MDoubleArray& c, int* first, int* last) {
  double largest = 0.0;
  for (int i = 0; i < c.GetSize(); ++i) largest = std::max(largest, std::fabs(c[i]));
  if (!(largest > 0.0)) return false;
  const double limit = kNegligible * largest;
  int lo = 0;
  while (std::fabs(c[lo]) <= limit) ++lo;
  int hi = c.GetSize() - 1;
  while (std::fabs(c[hi]) <= limit) --hi;
  *first = lo;
  *last = hi;
  return true;
}

// Eigenvalues of the n x n companion matrix of c[first..last] (monic after division by
// c[last]) appended to roots; false when the routine fails.
bool CompanionEigenvalues(const MDoubleArray& c, int first, int last, MArray<MComplex>& roots) {
  const int n = last - first;
  MLightArray<double> a;
  a.SetSize(n * n);
  std::fill(a.GetData(), a.GetData() + n * n, 0.0);
  // Column-major: first row holds -c[last-1-j] / c[last], the subdiagonal ones.
  for (int j = 0; j < n; ++j) a[j * n] = -c[last - 1 - j] / c[last];
  for (int i = 1; i < n; ++i) a[(i - 1) * n + i] = 1.0;
  MLightArray<double> wr, wi, work;
  wr.SetSize(n);
  wi.SetSize(n);
  const int lwork = 4 * n;
  work.SetSize(lwork);
  const char job = 'N';
  const int one = 1;
  int info = 0;
  double dummy = 0.0;
  dgeev_(&job, &job, &n, a.GetData(), &n, wr.GetData(), wi.GetData(), &dummy, &one, &dummy,
         &one, work.GetData(), &lwork, &info, 1, 1);
  if (info != 0) return false;
  for (int i = 0; i < n; ++i) roots.Add(MComplex{wr[i], wi[i]});
  return true;
}

}  // namespace

int FindPolynomialRoots(const MDoubleArray& coefficients, MArray<MComplex>& roots) {
  roots.RemoveAll();
  for (int i = 0; i < coefficients.GetSize(); ++i) {
    if (!std::isfinite(coefficients[i])) return kPolynomialRootsFailed;
  }
  int first = 0, last = 0;
  if (!TrimmedRange(coefficients, &first, &last) || last == 0) return kPolynomialRootsNoDegree;
  if (last > first && !CompanionEigenvalues(coefficients, first, last, roots)) {
    roots.RemoveAll();
    return kPolynomialRootsFailed;
  }
  for (int i = 0; i < first; ++i) roots.Add(MComplex{0.0, 0.0});
  return kPolynomialRootsOk;
}
