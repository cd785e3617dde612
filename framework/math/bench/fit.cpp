// Line fits (estimate and conjugate-gradient refinement) for 10, 50 and 200 points, and the
// plane's distance statistics over the same sets.
#include <benchmark/benchmark.h>

#include <cmath>

#include "framework/math/mlinefitter.h"
#include "framework/math/mplane.h"
#include "framework/math/mstatistics.h"

namespace {

// Times the fits and the statistics on straight lines with a small sine error instead of random
// noise, so every run sees the same input. The points are made before the timed loop, but the
// fitters are constructed inside it, so their construction counts in the figures.
MArray<MPoint3D> NoisyLine(int n) {
  MArray<MPoint3D> pts;
  for (int i = 0; i < n; ++i) {
    const double s = i * 0.5;
    const double e = 0.01 * std::sin(i * 1.7);
    pts.Add(MPoint3D(1 + 0.8 * s + e, 2 - 0.3 * s - e, 0.5 * s + 0.5 * e));
  }
  return pts;
}

void BM_LineFit3D(benchmark::State& state) {
  const MArray<MPoint3D> pts = NoisyLine(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MLineFit fit(pts);
    MLine3D line;
    benchmark::DoNotOptimize(fit.Fit(line));
  }
}

void BM_LineFit2D(benchmark::State& state) {
  MArray<MPoint2D> pts;
  // The points advance by 0.5 in x and 0.25 in y, a slope of 0.5, with an error of at most 0.01 in
  // y.
  for (int i = 0; i < state.range(0); ++i)
    pts.Add(MPoint2D(i * 0.5, 1 + 0.25 * i + 0.01 * std::sin(i * 1.7)));
  for (auto _ : state) {
    MLine2DFit fit(pts);
    MLine2D line;
    // Supplies the line that RefineLine() starts from, so it has to come first; the figure covers
    // both steps.
    fit.RegressionLine(line);
    benchmark::DoNotOptimize(fit.RefineLine(line));
  }
}

void BM_PlaneDistanceStatistics(benchmark::State& state) {
  const MArray<MPoint3D> pts = NoisyLine(static_cast<int>(state.range(0)));
  const MPlane plane(MPoint3D(0, 0, 0), MPoint3D(0.1, 0.2, 1));
  MStatistics stats;
  for (auto _ : state) {
    plane.DistanceStatistics(pts, stats);
    benchmark::DoNotOptimize(stats.GetSigma());
  }
}

BENCHMARK(BM_LineFit3D)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineFit2D)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneDistanceStatistics)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
