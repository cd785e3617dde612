// The hand-over of one frame through the image buffer (capture takes a free image and hands it
// over filled, conversion takes it and gives it back) against the plain limit: the same four
// lock-protected pointer moves on a fixed array.
#include <benchmark/benchmark.h>

#include <mutex>

#include "scanserver/KeskDscanner/acquisition/mimagebuffer.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/fakescanner.h"

namespace {

void BM_HandOver(benchmark::State& state) {
  fake::ImageClass imageClass;
  MImageBuffer buffer;
  if (!buffer.InitialiseImageList(1280, 1024)) {
    state.SkipWithError("no pool");
    return;
  }
  // The conversion thread lags by a few frames, as it does at speed.
  const int lag = static_cast<int>(state.range(0));
  for (int i = 0; i < lag; ++i) {
    DICoMScannerImage* image = nullptr;
    buffer.GetImageToStore(&image);
    buffer.ReturnImageToStore(&image);
  }
  for (auto _ : state) {
    DICoMScannerImage* image = nullptr;
    buffer.GetImageToStore(&image);
    buffer.ReturnImageToStore(&image);
    buffer.GetOldestImageToConvert(&image);
    buffer.ReturnImageToConvert(&image);
  }
  state.SetItemsProcessed(state.iterations());
  buffer.Clear();
}

void BM_LockedPointerMoves(benchmark::State& state) {
  std::recursive_mutex lock;
  void* slots[160] = {};
  int store = 0;
  int unconsumed = 0;
  void* held = nullptr;
  for (auto _ : state) {
    for (int step = 0; step < 4; ++step) {
      std::lock_guard<std::recursive_mutex> guard(lock);
      int& index = step % 2 == 0 ? store : unconsumed;
      std::swap(held, slots[index]);
      index = index + 1 == 160 ? 0 : index + 1;
    }
    benchmark::DoNotOptimize(held);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace

BENCHMARK(BM_HandOver)->ArgName("lag")->Arg(0)->Arg(8);
BENCHMARK(BM_LockedPointerMoves);
BENCHMARK_MAIN();
