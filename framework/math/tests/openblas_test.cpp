// BLAS and LAPACK run on the caller's thread unless OPENBLAS_NUM_THREADS asks for more, and give
// the same results under every OpenBLAS core type (the list file runs this under several).
#include <gtest/gtest.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "framework/math/lapack.h"
#include "framework/math/mleastsquaressvd.h"
#include "framework/math/msvd.h"

namespace {

int AvailableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

TEST(OpenBlas, ThreadCountFollowsTheEnvironment) {
  const char* requested = std::getenv("OPENBLAS_NUM_THREADS");
  const int asked = lapack_detail::RequestedOpenBlasThreads();
  if (asked == 0) {
    EXPECT_EQ(openblas_get_num_threads(), 1) << "OPENBLAS_NUM_THREADS=" << (requested ? requested : "");
  } else {
    EXPECT_EQ(openblas_get_num_threads(), std::min(asked, AvailableCores()));
  }
}

TEST(OpenBlas, RequestedThreadCounts) {
  struct Row {
    const char* value;  // nullptr: unset
    int threads;
  } rows[] = {{nullptr, 0}, {"", 0}, {"0", 0}, {"-2", 0}, {"x", 0}, {"3x", 0}, {"1", 1}, {"4", 4}};
  const char* saved = std::getenv("OPENBLAS_NUM_THREADS");
  const std::string kept = saved ? saved : "";
  for (const Row& r : rows) {
    if (r.value) {
      setenv("OPENBLAS_NUM_THREADS", r.value, 1);
    } else {
      unsetenv("OPENBLAS_NUM_THREADS");
    }
    EXPECT_EQ(lapack_detail::RequestedOpenBlasThreads(), r.threads) << (r.value ? r.value : "unset");
  }
  if (saved) {
    setenv("OPENBLAS_NUM_THREADS", kept.c_str(), 1);
  } else {
    unsetenv("OPENBLAS_NUM_THREADS");
  }
}

// A 2000 x 6 matrix with known singular values: orthonormal columns of a cosine basis scaled by
// 6 .. 1, so that every kernel has enough rows to block.
MMatrixDense ScaledCosines(int rows, int cols) {
  MMatrixDense a(rows, cols);
  for (int j = 0; j < cols; ++j) {
    const double norm = std::sqrt((j == 0 ? 1.0 : 2.0) / rows);
    for (int i = 0; i < rows; ++i) {
      a.ElementRef(i, j) = (cols - j) * norm * std::cos(M_PI * j * (i + 0.5) / rows);
    }
  }
  return a;
}

TEST(OpenBlas, KnownSingularValuesAndSolutions) {
  MSingularValueDecomposition svd(ScaledCosines(2000, 6));
  ASSERT_TRUE(svd.Decompose());
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(svd.GetS().GetAt(j), 6.0 - j, 1e-12) << j;
  EXPECT_LT(svd.GetReconstructionError(), 1e-12);

  // b = A x for x = (1 .. 6): the least-squares solution is x itself.
  MMatrixDense a = ScaledCosines(2000, 6);
  MMatrixDense b(2000, 1);
  for (int i = 0; i < 2000; ++i) {
    double sum = 0.0;
    for (int j = 0; j < 6; ++j) sum += a.GetElement(i, j) * (j + 1);
    b.ElementRef(i, 0) = sum;
  }
  MVectorDense singular;
  ASSERT_TRUE(SolveLeastSquaresSvd(a, b, 1e4, singular));
  for (int j = 0; j < 6; ++j) EXPECT_NEAR(b.GetElement(j, 0), j + 1.0, 1e-12) << j;
}

}  // namespace
