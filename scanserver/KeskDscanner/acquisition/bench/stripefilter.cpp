// The per-channel stripe filter on stripes of 1190 points over a noisy moving surface, with
// its small (7) and its large (19) smoothing window: time per stripe; and the time to
// configure a filter at a settings reload, with new and with unchanged windows (the worker
// reconfigures three).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mprofilefilter3d.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

MSpeckle3DSettings Settings(int window) {
  MSpeckle3DSettings s;
  s.Enable = true;
  s.WindowSizeSmooth = window;
  return s;
}

std::unique_ptr<MScanStripePixel> Stripe(LONG number, laserimage::Noise& noise) {
  auto s = std::make_unique<MScanStripePixel>();
  s->SetImageNumber(number);
  for (int x = 0; x < 1190; ++x) {
    MScanPixel p;
    p.SetCoordinate(MPoint2D(x, 300.0 + 0.05 * x + 0.03 * number + 0.2 * noise.Next()));
    s->GetPixels().Add(p);
  }
  return s;
}

void BM_FilterStripe(benchmark::State& state) {
  MSpeckleFilter3D filter;
  filter.Configure(Settings(static_cast<int>(state.range(0))));
  laserimage::Noise noise(1);
  std::vector<std::unique_ptr<MScanStripePixel>> pool;
  for (int i = 0; i < 64; ++i) pool.push_back(Stripe(i, noise));
  LONG number = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto stripe = std::make_unique<MScanStripePixel>(*pool[number % 64]);
    stripe->SetImageNumber(number++);
    state.ResumeTiming();
    std::unique_ptr<MScanStripePixel> out;
    benchmark::DoNotOptimize(filter.FilterStripe(out, std::move(stripe)));
  }
  state.counters["stripes_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A reload with other windows: kernels and tables built again (the history is kept).
void BM_ConfigureNewWindows(benchmark::State& state) {
  MSpeckleFilter3D filter;
  const MSpeckle3DSettings a = Settings(static_cast<int>(state.range(0)));
  MSpeckle3DSettings b = a;
  b.Degree = 1;
  bool flip = false;
  for (auto _ : state) filter.Configure((flip = !flip) ? a : b);
}

// A reload with the same windows, as most reloads are.
void BM_ConfigureSameWindows(benchmark::State& state) {
  MSpeckleFilter3D filter;
  const MSpeckle3DSettings settings = Settings(static_cast<int>(state.range(0)));
  filter.Configure(settings);
  for (auto _ : state) filter.Configure(settings);
}

// A new filter's first configuration, which also sets up its 3000-frame history.
void BM_ConfigureNewFilter(benchmark::State& state) {
  const MSpeckle3DSettings settings = Settings(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    MSpeckleFilter3D filter;
    filter.Configure(settings);
    benchmark::DoNotOptimize(&filter);
  }
}

}  // namespace

BENCHMARK(BM_FilterStripe)->Arg(7)->Arg(19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigureNewWindows)->Arg(7)->Arg(19)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigureSameWindows)->Arg(7)->Arg(19)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConfigureNewFilter)->Arg(7)->Arg(19)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
