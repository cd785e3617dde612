// Loading scanner calibration files: the current form against a legacy file whose grid is
// converted into a calibration map on the way (a one-time cost per load, meant to stay well
// below a second per channel).
#include <benchmark/benchmark.h>

#include "../tests/calibrationfile_testfiles.h"

namespace {

using namespace calibfile_test;

void Load(benchmark::State& state, const Bytes& file) {
  for (auto _ : state) {
    MQuorinScanner scanner(1);
    if (!ReadInto(file, scanner)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(scanner.GetChannelCount());
  }
}

void BM_LoadCurrent(benchmark::State& state) { Load(state, BytesOf(DistinctScanner(3))); }
void BM_LoadLegacyOneChannel(benchmark::State& state) { Load(state, LegacyFile(11, 1)); }
void BM_LoadLegacyThreeChannels(benchmark::State& state) { Load(state, LegacyFile(11, 3)); }

BENCHMARK(BM_LoadCurrent);
BENCHMARK(BM_LoadLegacyOneChannel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadLegacyThreeChannels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
