// Laser-line extraction of whole frames in the capture thread's layout (each column one buffer
// line), on the benchmark's 1280 x 1024 frames and on the scene's sphere and step as the
// controller simulator renders them (1024 columns of 1280 rows): the column-based interpolator
// and the image-based one (multiple peak detection and reflection filter, the road's path with
// the laser profile's default), both with the built-in processing settings, and the image-based
// one's multiple peak detection alone (without the reflection filter). Beside them the
// plain limits on the same frames: a pass of our own that takes each column's brightest byte
// and the centre of gravity around it, and memcpy of the frame. Reports frames/s, per-frame
// p50 and p99, points per frame and heap allocations per frame (counted by a hook on operator
// new).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"
#include "harness/scene/scene_road.h"

// The counting operator new takes its memory from malloc; GCC cannot see that the matching
// operator delete gives it back to free.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> g_allocations{0};
}

void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kFrames = 4;

// "benchmark": the benchmark's frames; "sphere", "step": the scene's frames at four times of
// the sweep where the object is in view.
const std::vector<MScanImage>& Frames(const std::string& set) {
  static std::map<std::string, std::vector<MScanImage>> sets;
  std::vector<MScanImage>& frames = sets[set];
  if (!frames.empty()) return frames;
  if (set == "benchmark") {
    for (int i = 0; i < kFrames; ++i) frames.push_back(laserimage::BenchmarkFrame(i));
    return frames;
  }
  const auto s = std::make_shared<scene::Scene>(*scene::Scene::Named(set));
  scene::SceneImageSource source(s);
  std::vector<std::uint8_t> block;
  for (int i = 0; i < kFrames; ++i) {
    frames.emplace_back();
    const double t = s->duration() * (0.35 + 0.1 * i);
    scene::RenderScanImage(source, *s, static_cast<std::uint32_t>(i + 1), t, block, frames.back());
  }
  return frames;
}

// Per-frame times, percentiles and allocations of a benchmark loop.
class FrameStats {
 public:
  explicit FrameStats(benchmark::State& state) : m_state(state) { m_times.reserve(1 << 20); }
  template <class F>
  void Run(const std::vector<MScanImage>& frames, F&& extract) {
    for (int i = 0; i < 8; ++i) extract(frames[i % kFrames]);  // warm-up: storage reaches its size
    long allocations = 0;
    int i = 0;
    for (auto _ : m_state) {
      const MScanImage& frame = frames[i++ % kFrames];
      const long before = g_allocations.load(std::memory_order_relaxed);
      const auto start = std::chrono::steady_clock::now();
      extract(frame);
      const auto end = std::chrono::steady_clock::now();
      allocations += g_allocations.load(std::memory_order_relaxed) - before;
      if (m_times.size() < m_times.capacity()) m_times.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    std::sort(m_times.begin(), m_times.end());
    auto at = [&](double q) { return m_times.empty() ? 0.0 : m_times[static_cast<std::size_t>(q * (m_times.size() - 1))]; };
    m_state.counters["p50_us"] = at(0.50);
    m_state.counters["p99_us"] = at(0.99);
    m_state.counters["allocs_per_frame"] = static_cast<double>(allocations) / std::max<long>(1, m_state.iterations());
    m_state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(m_state.iterations()), benchmark::Counter::kIsRate);
  }

 private:
  benchmark::State& m_state;
  std::vector<double> m_times;
};

void Interpolate(benchmark::State& state, MImageInterpolator& ip, const std::string& set) {
  ip.SetSettings(GetDefaultProcessingSettings().GetInterpolatorSettings());
  MScanStripePixel output;
  ip.SetOutput(&output);
  long points = 0;
  FrameStats(state).Run(Frames(set), [&](const MScanImage& frame) {
    ip.SetScanImage(const_cast<MScanImage*>(&frame));
    ip.Execute();
    points += output.GetPixels().GetSize();
  });
  state.counters["points"] = static_cast<double>(points) / std::max<benchmark::IterationCount>(1, state.iterations() + 8);
}

void BM_ColumnBased(benchmark::State& state, const std::string& set) {
  MColumnInterpolatorWeighedAverage wa;
  wa.SetRowMargin(0);
  MImageInterpolatorColumnBased ip;
  ip.SetColumnInterpolator(&wa);
  wa.SetOwner(&ip);
  Interpolate(state, ip, set);
}

void BM_ImageBased(benchmark::State& state, const std::string& set) {
  MImageInterpolatorImageBased ip;
  Interpolate(state, ip, set);
}

// The image-based path without the reflection filter: multiple peak detection over every
// column the image-based interpolator examines, into the thread's peak store.
void BM_ImageBasedDetectionOnly(benchmark::State& state, const std::string& set) {
  MMultiplePeakDetection detection(
      GetDefaultProcessingSettings().GetInterpolatorSettings().GetMultiplePeakDetectionSettings());
  long peaks = 0;
  FrameStats(state).Run(Frames(set), [&](const MScanImage& frame) {
    GetPeakStore().SetSize(0);
    BYTE* origin = nullptr;
    LONG columnStep = 0;
    LONG rowStride = 0;
    const_cast<MImage&>(frame.Image).GetPixelBuffer(&origin, &columnStep, &rowStride);
    for (int c = 2; c <= frame.Image.GetColumns() - 3; ++c) {
      detection.SetColumn(origin + static_cast<std::ptrdiff_t>(c) * columnStep, &frame, c,
                          rowStride, frame.Image.GetRows());
      detection.Detect();
      peaks += detection.GetFoundList().GetSize();
    }
  });
  state.counters["peaks"] =
      static_cast<double>(peaks) / std::max<benchmark::IterationCount>(1, state.iterations() + 8);
}

// The plain limit: for every column its brightest row (the first of equals) and the centre of
// gravity of the rows within 4 of it.
void BM_ByteMaximumCentroid(benchmark::State& state, const std::string& set) {
  const std::vector<MScanImage>& frames = Frames(set);
  std::vector<double> rows(static_cast<std::size_t>(frames[0].Image.GetColumns()));
  FrameStats(state).Run(frames, [&](const MScanImage& frame) {
    const MImage& image = frame.Image;
    const int height = image.GetRows();
    for (int c = 0; c < image.GetColumns(); ++c) {
      const BYTE* p = image.GetPixelAddress(0, c);  // row stride 1 in this layout
      BYTE top = 0;
      for (int r = 0; r < height; ++r) top = std::max(top, p[r]);
      const int best = static_cast<int>(static_cast<const BYTE*>(std::memchr(p, top, height)) - p);
      double sum = 0;
      double moment = 0;
      for (int r = std::max(0, best - 4); r <= std::min(height - 1, best + 4); ++r) {
        sum += p[r];
        moment += r * static_cast<double>(p[r]);
      }
      rows[c] = moment / sum;
    }
    benchmark::DoNotOptimize(rows.data());
  });
}

void BM_Memcpy(benchmark::State& state, const std::string& set) {
  const std::vector<MScanImage>& frames = Frames(set);
  std::vector<BYTE> target(static_cast<std::size_t>(frames[0].Image.GetPixelCount()));
  FrameStats(state).Run(frames, [&](const MScanImage& frame) {
    std::memcpy(target.data(), frame.Image.GetPixels(), target.size());
    benchmark::DoNotOptimize(target.data());
  });
}

}  // namespace

#define EXTRACTION_BENCHMARK(function)                                                      \
  BENCHMARK_CAPTURE(function, benchmark, std::string("benchmark"))->Unit(benchmark::kMicrosecond); \
  BENCHMARK_CAPTURE(function, sphere, std::string("sphere"))->Unit(benchmark::kMicrosecond);       \
  BENCHMARK_CAPTURE(function, step, std::string("step"))->Unit(benchmark::kMicrosecond)

EXTRACTION_BENCHMARK(BM_ColumnBased);
EXTRACTION_BENCHMARK(BM_ImageBased);
EXTRACTION_BENCHMARK(BM_ImageBasedDetectionOnly);
EXTRACTION_BENCHMARK(BM_ByteMaximumCentroid);
EXTRACTION_BENCHMARK(BM_Memcpy);

BENCHMARK_MAIN();
