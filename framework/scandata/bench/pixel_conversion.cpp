// Pixel to millimetre conversion of 2000-pixel stripes through the whole chain: a B-spline
// map (order 4 x 3 corrections on 9 x 6 and 7 x 5 control nodes), line-of-sight correction,
// temperature compensation, reference transform and the field-of-view check. Counts the
// allocations made while converting.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>

#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mscanpixel.h"
#include "framework/scandata/mscanstripe2d.h"
#include "framework/scandata/mscanstripepixel.h"

namespace {

std::atomic<long long> g_allocations{0};

}  // namespace

// The replaced allocation functions pair malloc with free by design.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  // Relaxed order is enough because the value is just a tally; no other data is published through
  // it.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would be taken for exhausted memory here, so a zero-byte
  // request asks for one byte.
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Goes through the scalar form, so an array allocation is counted once.
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

MCalibrationMap BenchMap() {
  MCalibrationMap map;
  MPerspective p;
  p.SetFromParameters(MPoint2D(640, -500), 0.02, 100, -1000);
  map.SetPerspective(p);
  map.SetFieldOfViewUV(0, 0, 1280, 1024);
  map.SetPinhole(MPoint3D(0, 250, 0));
  MMapping2D xz(4, 3, 9, 6);
  MPoint2DArray points;
  // One value per control node: 9 x 6 = 54 here and 7 x 5 = 35 for the y mapping below.
  for (int i = 0; i < 54; ++i) points.Add(MPoint2D(0.01 * std::sin(i), 0.02 * std::cos(i)));
  xz.SetControlPoints(points);
  map.SetXZMapping(xz);
  MMapping1D y(4, 3, 7, 5);
  MDoubleArray values;
  for (int i = 0; i < 35; ++i) values.Add(0.05 * std::sin(0.3 * i));
  y.SetControlPoints(values);
  map.SetYMapping(y);
  MParametersCompensatorTemperature t;
  t(0, 0) = 1e-5;
  t(0, 3) = 0.002;
  t(2, 2) = 2e-5;
  // The benchmark's pixels carry 34.5, which is 13.5 above this reference, so the temperature
  // difference is not zero.
  t.SetReferenceTemperature(21.0);
  map.SetTemperature(t);
  MTransform3D ref = MTransform3D::RotationXYZ(0.01, 0.02, -0.03);
  ref.SetTranslation(1, 2, 3);
  map.SetRefSystem(ref);
  map.SetFieldOfView(MFieldOfView(MPoint2D(-150, 40), MPoint2D(150, 260)));
  return map;
}

void BM_ConvertStripe2000(benchmark::State& state) {
  const MCalibrationMap map = BenchMap();
  MCalibrationEvaluator evaluator(&map);
  MScanStripePixel pixels;
  pixels.SetTemperature(34.5);
  for (int i = 0; i < 2000; ++i) {
    // Runs from (0, 300) to (1279.36, 699.8), inside the 1280 x 1024 pixel field of BenchMap().
    MScanPixel px(MPoint2D(0.64 * i, 300 + 0.2 * i), 100, 1, 1, 0);
    px.SetRelativeCaptureTime(1e-6 * i);
    pixels.GetPixels().Add(px);
  }
  MScanStripe2D stripe;
  // This untimed conversion lets the stripe reach its size before the allocation count starts. It
  // also checks that all 2000 pixels convert, which the rates below take for granted.
  // SkipWithError does not leave the function, hence the return.
  if (evaluator.ConvertStripe(pixels, stripe, kFovCheckRectangle) != 2000) {
    state.SkipWithError("not every pixel converted");
    return;
  }
  const long long before = g_allocations.load();
  for (auto _ : state) {
    benchmark::DoNotOptimize(evaluator.ConvertStripe(pixels, stripe, kFovCheckRectangle));
    benchmark::ClobberMemory();
  }
  // Taken before the counters are filled, since inserting them may allocate too. The figure is the
  // total over all iterations, not per stripe.
  const long long allocations = g_allocations.load() - before;
  state.SetItemsProcessed(state.iterations() * 2000);
  state.counters["allocations"] = static_cast<double>(allocations);
  state.counters["points/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 2000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ConvertStripe2000);

}  // namespace

BENCHMARK_MAIN();
