// B-spline basis evaluation per point: the allocation-free evaluator against MBSpline, which
// allocates its table for every call.
#include <benchmark/benchmark.h>

#include "framework/math/mevaluatorbspline.h"

namespace {

// Times one basis evaluation per round at a moving parameter, for orders 4 and 6, on equal
// splines. The first and last knots occur order times each: order 4 with 20 intervals gives 3 + 21
// + 3 = 27 knots.
MBSpline MakeSpline(int order, int intervals) {
  MDoubleArray knots;
  for (int i = 0; i < order - 1; ++i) knots.Add(0.0);
  for (int i = 0; i <= intervals; ++i) knots.Add(static_cast<double>(i) / intervals);
  for (int i = 0; i < order - 1; ++i) knots.Add(1.0);
  return MBSpline(order, knots);
}

void BM_MBSplineBasis(benchmark::State& state) {
  const MBSpline s = MakeSpline(static_cast<int>(state.range(0)), 20);
  double values[32];
  double u = 0.0;
  for (auto _ : state) {
    // The small step carries u through all the spans, and the wrap keeps it below the last knot,
    // 1.
    u += 0.000731;
    if (u >= 1.0) u -= 1.0;
    s.ComputeBasisFunctions(values, u, s.FindSpan(u), 0);
    benchmark::DoNotOptimize(values[0]);
  }
}

void BM_EvaluatorBasis(benchmark::State& state) {
  const MBSpline s = MakeSpline(static_cast<int>(state.range(0)), 20);
  // Built once outside the loop, so its setup is not timed.
  MEvaluatorBSpline e(s);
  double values[32];
  double u = 0.0;
  for (auto _ : state) {
    u += 0.000731;
    if (u >= 1.0) u -= 1.0;
    e.ComputeBasisFunctions(values, u, s.FindSpan(u), 0);
    benchmark::DoNotOptimize(values[0]);
  }
}

BENCHMARK(BM_MBSplineBasis)->Arg(4)->Arg(6);
BENCHMARK(BM_EvaluatorBasis)->Arg(4)->Arg(6);

}  // namespace

BENCHMARK_MAIN();
