// Singular value decomposition through MSingularValueDecomposition against a direct DGESVD
// call with the same arguments and the work area DGESVD asks for (the direct call also copies
// A, which DGESVD destroys), from the small matrices of the filters' tables to long fits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "framework/math/lapack.h"
#include "framework/math/msvd.h"

namespace {

MMatrixDense Random(int m, int n) {
  std::mt19937 gen(42);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  MMatrixDense a(m, n);
  for (int k = 0; k < m * n; ++k) a.GetData()[k] = dist(gen);
  return a;
}

void BM_Framework(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  MSingularValueDecomposition svd(Random(m, n));
  for (auto _ : state) {
    if (!svd.Decompose()) state.SkipWithError("Decompose failed");
    benchmark::DoNotOptimize(svd.GetS().GetData());
  }
}

void BM_DirectDgesvd(benchmark::State& state) {
  const int m = static_cast<int>(state.range(0));
  const int n = static_cast<int>(state.range(1));
  const MMatrixDense a = Random(m, n);
  const int k = std::min(m, n);
  std::vector<double> copy(static_cast<size_t>(m) * n), s(n), u(static_cast<size_t>(m) * k),
      vt(static_cast<size_t>(n) * n);
  const char job = 'S';
  // The work area DGESVD asks for, queried once.
  int lwork = -1;
  double optimal = 0.0;
  int query = 1;
  dgesvd_(&job, &job, &m, &n, copy.data(), &m, s.data(), u.data(), &m, vt.data(), &n, &optimal,
          &lwork, &query, 1, 1);
  lwork = static_cast<int>(optimal);
  std::vector<double> work(static_cast<size_t>(lwork));
  for (auto _ : state) {
    std::copy(a.GetData(), a.GetData() + m * n, copy.data());
    int info = 1;
    dgesvd_(&job, &job, &m, &n, copy.data(), &m, s.data(), u.data(), &m, vt.data(), &n,
            work.data(), &lwork, &info, 1, 1);
    if (info != 0) state.SkipWithError("dgesvd failed");
    benchmark::DoNotOptimize(s.data());
  }
}

}  // namespace

// The minimum over repetitions is the figure least disturbed by other load on the machine.
double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

BENCHMARK(BM_Framework)->Args({3, 3})->Args({9, 3})->Args({49, 6})->Args({200, 20})->Args({2000, 6})->ComputeStatistics("min", Minimum);
BENCHMARK(BM_DirectDgesvd)->Args({3, 3})->Args({9, 3})->Args({49, 6})->Args({200, 20})->Args({2000, 6})->ComputeStatistics("min", Minimum);

BENCHMARK_MAIN();
