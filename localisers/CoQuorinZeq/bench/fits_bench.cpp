// The pivot and sphere fits on 90, 1,000 and 10,000 poses about a known pivot, beside the same
// least-squares systems solved by LAPACK's divide-and-conquer driver (dgelsd) called directly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "framework/math/lapack.h"
#include "localisers/CoQuorinZeq/mprobetipfitter.h"
#include "localisers/CoQuorinZeq/tests/zeqposes.h"

namespace {

// Both the fitter and the LAPACK benchmarks build their poses from this tip and pivot, so each
// pair is timed on matching input.
const zeq_test::Vec kBenchTip{1.0, -2.0, 120.0};
const zeq_test::Vec kBenchPivot{300.0, 50.0, -40.0};

// Solves the m x 6 column-major system in place; the solution in b's first six entries.
void Dgelsd(std::vector<double>& a, std::vector<double>& b, int m) {
  // b has leading dimension m and takes back six unknowns, so m must be at least 6; the smallest
  // systems here have 270 rows (pivot) and 90 rows (sphere).
  const int n = 6, nrhs = 1;
  // A negative rcond makes dgelsd judge the rank by machine precision.
  const double rcond = -1.0;
  int rank = 0, info = 0, lwork = -1;
  double s[6], query = 0.0;
  int iquery = 0;
  // With lwork at -1 this call only reports the workspace sizes, in query and iquery. The second
  // call solves and overwrites both a and b.
  dgelsd_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, s, &rcond, &rank, &query, &lwork, &iquery, &info);
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<size_t>(lwork));
  std::vector<int> iwork(static_cast<size_t>(std::max(iquery, 1)));
  dgelsd_(&m, &n, &nrhs, a.data(), &m, b.data(), &m, s, &rcond, &rank, work.data(), &lwork, iwork.data(), &info);
}

// Each pose gives three rows of R * tip - q = mean - t, where t is the pose's translation and q is
// the pivot measured from the mean translation. The tip takes columns 0 to 2 and q takes columns 3
// to 5.
void PivotSystem(const std::vector<MTransform3D>& poses, std::vector<double>& a, std::vector<double>& b) {
  const int n = static_cast<int>(poses.size()), m = 3 * n;
  // The zeros matter: a row writes only one of the last three columns, and the previous solve has
  // overwritten a.
  a.assign(static_cast<size_t>(6 * m), 0.0);
  b.assign(static_cast<size_t>(m), 0.0);
  double mean[3] = {};
  for (const auto& p : poses) {
    for (int k = 0; k < 3; ++k) mean[k] += p(k, 3) / n;
  }
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int row = 3 * i + j;
      // Column-major: with 90 poses m is 270, so pose 2, axis 1, column 2 lands at 7 + 2 * 270 =
      // 547.
      for (int k = 0; k < 3; ++k) a[static_cast<size_t>(row + k * m)] = poses[static_cast<size_t>(i)](j, k);
      a[static_cast<size_t>(row + (3 + j) * m)] = -1.0;
      b[static_cast<size_t>(row)] = mean[j] - poses[static_cast<size_t>(i)](j, 3);
    }
  }
}

void BM_PivotFit(benchmark::State& state) {
  const auto poses = zeq_test::PivotPoses(kBenchTip, kBenchPivot, static_cast<int>(state.range(0)), 0.01);
  for (auto _ : state) {
    // A new fitter in each iteration, so adding the poses is timed too and none carry over.
    MProbeTipFitter fitter;
    for (const auto& p : poses) fitter.AddPose(p);
    fitter.FitPivot();
    benchmark::DoNotOptimize(fitter.tipOffset[2]);
  }
}

void BM_PivotLapack(benchmark::State& state) {
  const auto poses = zeq_test::PivotPoses(kBenchTip, kBenchPivot, static_cast<int>(state.range(0)), 0.01);
  std::vector<double> a, b;
  for (auto _ : state) {
    PivotSystem(poses, a, b);
    Dgelsd(a, b, 3 * static_cast<int>(poses.size()));
    benchmark::DoNotOptimize(b[2]);
  }
}

void BM_SphereFit(benchmark::State& state) {
  const auto poses = zeq_test::SpherePoses(kBenchTip, kBenchPivot, 15.7, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MProbeTipFitter fitter;
    for (const auto& p : poses) fitter.AddPose(p);
    fitter.sphereRadius = 15.7;
    fitter.FitSphere();
    benchmark::DoNotOptimize(fitter.tipOffset[2]);
  }
}

// The same work through dgelsd: the pivot system, then ten n x 6 Gauss-Newton systems.
void BM_SphereLapack(benchmark::State& state) {
  const auto poses = zeq_test::SpherePoses(kBenchTip, kBenchPivot, 15.7, static_cast<int>(state.range(0)));
  const int n = static_cast<int>(poses.size());
  std::vector<double> a, b;
  for (auto _ : state) {
    PivotSystem(poses, a, b);
    Dgelsd(a, b, 3 * n);
    double p[3] = {b[0], b[1], b[2]}, c[3] = {b[3], b[4], b[5]};
    for (int step = 0; step < 10; ++step) {
      a.assign(static_cast<size_t>(6 * n), 0.0);
      b.assign(static_cast<size_t>(n), 0.0);
      for (int i = 0; i < n; ++i) {
        const MTransform3D& r = poses[static_cast<size_t>(i)];
        double v[3];
        for (int j = 0; j < 3; ++j) v[j] = r(j, 0) * p[0] + r(j, 1) * p[1] + r(j, 2) * p[2] + r(j, 3) - c[j];
        for (int k = 0; k < 3; ++k) {
          // Derivatives of the residual |v|^2 - 15.7^2: 2 * R^T * v by the tip, -2 * v by the
          // centre.
          a[static_cast<size_t>(i + k * n)] = 2.0 * (r(0, k) * v[0] + r(1, k) * v[1] + r(2, k) * v[2]);
          a[static_cast<size_t>(i + (3 + k) * n)] = -2.0 * v[k];
        }
        // A length of 15.8 gives 249.64 - 246.49 = 3.15.
        b[static_cast<size_t>(i)] = v[0] * v[0] + v[1] * v[1] + v[2] * v[2] - 15.7 * 15.7;
      }
      Dgelsd(a, b, n);
      for (int k = 0; k < 3; ++k) {
        // The system solved is J * delta = residual, so the Gauss-Newton step is subtracted.
        p[k] -= b[static_cast<size_t>(k)];
        c[k] -= b[static_cast<size_t>(3 + k)];
      }
    }
    benchmark::DoNotOptimize(p[2]);
  }
}

BENCHMARK(BM_PivotFit)->Arg(90)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PivotLapack)->Arg(90)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereFit)->Arg(90)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SphereLapack)->Arg(90)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
