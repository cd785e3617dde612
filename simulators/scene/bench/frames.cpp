// The scene's frames as the controller simulator streams them (1280 x 1024, the sphere's laser
// line), against the test pattern drawn anew (the simulator's other source) and memcpy of the
// same bytes: the scene must render faster than the scanner's frame rate.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "simulators/scene/scene_image_source.h"

namespace {

scansim::FrameInfo Info(std::uint32_t number) {
  scansim::FrameInfo info;
  info.imageNumber = number;
  info.timestamp = number * 10000;  // 100 frames a second
  info.x2 = 1279;
  info.y2 = 1023;
  info.dlpcEnabled = true;  // the laser regulated, so the frames show its line
  return info;
}

void BM_SceneFrame(benchmark::State& state) {
  scene::SceneImageSource source(std::make_shared<scene::Scene>(*scene::Scene::Named("sphere")));
  std::vector<std::uint8_t> block;
  std::uint32_t n = 0;
  for (auto _ : state) {
    source.Render(Info(++n % 200), block);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond);

void BM_SceneLaserLine(benchmark::State& state) {
  const scene::Scene s = *scene::Scene::Named("sphere");
  std::uint32_t n = 0;
  for (auto _ : state) benchmark::DoNotOptimize(s.LaserLine((++n % 200) * 0.01));
}
BENCHMARK(BM_SceneLaserLine)->Unit(benchmark::kMillisecond);

void BM_TestPatternFrame(benchmark::State& state) {
  scansim::TestPatternSource source;
  std::vector<std::uint8_t> block;
  std::uint32_t n = 0;
  for (auto _ : state) {
    scansim::FrameInfo info = Info(++n);
    info.x2 = static_cast<std::uint16_t>(1279 - n % 2);  // a new window: drawn anew each time
    source.Render(info, block);
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * block.size()));
}
BENCHMARK(BM_TestPatternFrame)->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state) {
  std::vector<std::uint8_t> from(1280 * 1024 + 50, 7), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::DoNotOptimize(to.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * from.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
