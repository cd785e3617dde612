// Laser-line extraction on 1280 x 1024 frames in the capture thread's layout: the column-based
// and the image-based interpolator with the built-in settings document, beside a naive
// per-column argmax with a 3-point centroid on the same frames. Reports frames/s, per-frame
// p50 and p99, and heap allocations per frame (counted by a hook on operator new).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimageinterpolator.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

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

constexpr int kColumns = 1280;
constexpr int kFrames = 4;

const std::vector<MScanImage>& Frames() {
  static const std::vector<MScanImage> frames = [] {
    std::vector<MScanImage> v;
    for (int i = 0; i < kFrames; ++i) v.push_back(laserimage::BenchmarkFrame(i));
    return v;
  }();
  return frames;
}

// Per-frame times, percentiles and allocations of a benchmark loop.
class FrameStats {
 public:
  explicit FrameStats(benchmark::State& state) : m_state(state) { m_times.reserve(1 << 20); }
  template <class F>
  void Run(F&& extract) {
    const std::vector<MScanImage>& frames = Frames();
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

void BM_ColumnBased(benchmark::State& state) {
  const MInterpolatorSettings settings = GetDefaultProcessingSettings().GetInterpolatorSettings();
  MColumnInterpolatorWeighedAverage wa;
  wa.SetRowMargin(0);
  MImageInterpolatorColumnBased ip;
  ip.SetColumnInterpolator(&wa);
  wa.SetOwner(&ip);
  ip.SetSettings(settings);
  MScanStripePixel output;
  ip.SetOutput(&output);
  int points = 0;
  FrameStats(state).Run([&](const MScanImage& frame) {
    ip.SetScanImage(const_cast<MScanImage*>(&frame));
    ip.Execute();
    points = output.GetPixels().GetSize();
  });
  state.counters["points"] = points;
}

void BM_ImageBased(benchmark::State& state) {
  const MInterpolatorSettings settings = GetDefaultProcessingSettings().GetInterpolatorSettings();
  MImageInterpolatorImageBased ip;
  ip.SetSettings(settings);
  MScanStripePixel output;
  ip.SetOutput(&output);
  int points = 0;
  FrameStats(state).Run([&](const MScanImage& frame) {
    ip.SetScanImage(const_cast<MScanImage*>(&frame));
    ip.Execute();
    points = output.GetPixels().GetSize();
  });
  state.counters["points"] = points;
}

// The peer: for every column the brightest row and the centroid of it and its two neighbours.
void BM_NaiveArgmaxCentroid(benchmark::State& state) {
  std::vector<double> rows(kColumns);
  FrameStats(state).Run([&](const MScanImage& frame) {
    const MImage& image = frame.Image;
    const int columns = image.GetColumns();
    const int height = image.GetRows();
    const std::ptrdiff_t stride = image.GetRowIncrement();
    for (int c = 0; c < columns; ++c) {
      const BYTE* p = image.GetPixelAddress(0, c);
      int best = 1;
      for (int r = 2; r < height - 1; ++r) {
        if (p[r * stride] > p[best * stride]) best = r;
      }
      const double a = p[(best - 1) * stride];
      const double b = p[best * stride];
      const double d = p[(best + 1) * stride];
      rows[c] = best + (d - a) / (a + b + d);
    }
    benchmark::DoNotOptimize(rows.data());
  });
}

}  // namespace

BENCHMARK(BM_ColumnBased)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ImageBased)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_NaiveArgmaxCentroid)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

BENCHMARK_MAIN();
