// Pixel -> millimetre conversion of 2000-pixel stripes through a grid map, with the number of
// allocations per stripe (operator new is counted), and the grid calibrator on a realistic grid
// against one full evaluation of its objective.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "framework/scandata/mcalibrationgridevaluator.h"
#include "framework/scandata/mcalibratorupdategrid.h"

namespace {

std::atomic<long long> g_allocations{0};

MPoint2D Truth(const MPoint2D& g) { return MPoint2D(2.0 * g.x + 1.0, 3.0 * g.y + 0.5 * g.x + 100.0); }

// lines x points nodes over the plane x in [x0, x0 + (points - 1) hx], y in [y0, ...].
MCalibrationMapGrid MakeGrid(int lines, int points, double x0, double hx, double y0, double hy) {
  MCalibrationMapGrid grid;
  MGridLines g, xz;
  for (int i = 0; i < lines; ++i) {
    MGridLine lg, lx;
    for (int j = 0; j < points; ++j) {
      const MPoint2D p(x0 + j * hx, y0 + i * hy);
      lg.Add(p);
      lx.Add(Truth(p));
    }
    g.Add(lg);
    xz.Add(lx);
  }
  grid.SetGrid(g);
  grid.SetXZ(xz);
  grid.SetSteps(2.0 * hx, 3.0 * hy);
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-1000.0, -1000.0), MPoint2D(1000.0, 1000.0)), 0);
  grid.SetLoaded(true);
  return grid;
}

// (x, z) = (10 u / v, 200 / v).
MPerspective MakePerspective() {
  MPerspective p;
  p.SetElement(0, 0, 10.0);
  p.SetElement(2, 2, 200.0);
  p.SetElement(3, 1, 1.0);
  return p;
}

void BM_GridConvertStripe(benchmark::State& state) {
  // Pixels u in [-640, 640], v in [100, 200]: plane x in [-64, 64], z in [1, 2].
  const MCalibrationMapGrid grid = MakeGrid(41, 161, -80.0, 1.0, 0.9, 0.03);
  const MPerspective perspective = MakePerspective();
  MCalibrationGridEvaluator evaluator(&perspective, &grid, 0);
  evaluator.Build();
  MScanStripePixel pixels;
  pixels.SetTemperature(25.0);
  for (int k = 0; k < 2000; ++k) {
    const double u = -640.0 + 0.64 * k;
    pixels.GetPixels().Add(MScanPixel(MPoint2D(u, 150.0 + 40.0 * std::sin(u / 200.0)), 100.0f, 1.0f, 0, 0));
  }
  MScanStripe2D stripe;
  evaluator.ConvertStripe(pixels, stripe, 1);  // warm-up sizes the output
  long long allocations = 0;
  int converted = 0;
  for (auto _ : state) {
    const long long before = g_allocations.load(std::memory_order_relaxed);
    converted = evaluator.ConvertStripe(pixels, stripe, 1);
    allocations += g_allocations.load(std::memory_order_relaxed) - before;
    benchmark::DoNotOptimize(stripe);
  }
  state.SetItemsProcessed(state.iterations() * 2000);
  state.counters["converted"] = converted;
  state.counters["allocs_per_stripe"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_GridConvertStripe);

void BM_GridCalibratorUpdate(benchmark::State& state) {
  // 26 x 26 nodes; 5000 measured pairs; inner nodes moved off by a few micrometres.
  const MCalibrationMapGrid truth = MakeGrid(26, 26, -25.0, 2.0, 1.0, 0.2);
  const MPerspective perspective = MakePerspective();
  MArray<MPoint2D> source, target;
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 50; ++b) {
      const MPoint2D p(-24.9 + 0.498 * a, 1.02 + 0.0995 * b);
      source.Add(p);
      target.Add(Truth(p));
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    MCalibrationMapGrid grid = truth;
    for (int i = 1; i < 25; ++i) {
      for (int j = 1; j < 25; ++j) grid.GetGrid().GetAt(i)[j] += MPoint2D(0.003 * ((i + j) % 3 - 1), 0.002 * ((i * j) % 2));
    }
    MCalibratorUpdateGrid calibrator;
    calibrator.Set(&perspective, &grid);
    calibrator.SetPoints(source, target);
    state.ResumeTiming();
    calibrator.Run();
    state.counters["sigma_before_um"] = calibrator.GetInitialSigma() * 1000.0;
    state.counters["sigma_after_um"] = calibrator.GetSigma() * 1000.0;
  }
}
BENCHMARK(BM_GridCalibratorUpdate)->Unit(benchmark::kMillisecond)->Iterations(1);

// The plain limit of one trial before trials were evaluated around their node: one evaluation
// of the objective on every pair of the same input.
void BM_GridCalibratorFullEvaluation(benchmark::State& state) {
  MCalibrationMapGrid grid = MakeGrid(26, 26, -25.0, 2.0, 1.0, 0.2);
  const MPerspective perspective = MakePerspective();
  MArray<MPoint2D> source, target;
  for (int a = 0; a < 100; ++a) {
    for (int b = 0; b < 50; ++b) {
      const MPoint2D p(-24.9 + 0.498 * a, 1.02 + 0.0995 * b);
      source.Add(p);
      target.Add(Truth(p));
    }
  }
  MCalibratorUpdateGrid calibrator;
  calibrator.Set(&perspective, &grid);
  calibrator.SetPoints(source, target);
  MVectorDense x(calibrator.GetDimension());
  for (int i = 0, k = 0; i < 26; ++i) {
    for (int j = 0; j < 26; ++j) {
      x[k++] = grid.GetGrid().GetAt(i)[j].x;
      x[k++] = grid.GetGrid().GetAt(i)[j].y;
    }
  }
  double value = 0.0;
  for (auto _ : state) {
    if (!calibrator.Evaluate(x, value)) state.SkipWithError("evaluation failed");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_GridCalibratorFullEvaluation)->Unit(benchmark::kMicrosecond);

}  // namespace

// The counting allocator pairs malloc with free; GCC cannot see that through the replacement.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
