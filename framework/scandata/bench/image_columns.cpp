// Column walk over a 1280 x 1024 image in each of its eight views: MImage::GetColumn for every
// logical column against a straight strided loop over the same view of a plain buffer.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/math/marray.h"
#include "framework/scandata/mimage.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

// View index 0..7: bit 2 the organisation, bit 1 Mirror H, bit 0 Mirror V.
MImage MakeImage(int view) {
  MImage image;
  image.SetFormat(kWidth, kHeight, (view >> 2) & 1, ((view >> 1) & 1) != 0, (view & 1) != 0);
  std::vector<BYTE> pixels(static_cast<std::size_t>(kWidth) * kHeight);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<BYTE>(i * 7);
  image.SetPixels(pixels.data());
  return image;
}

void SetViewLabel(benchmark::State& state, const MImage& image) {
  state.SetLabel(std::string("org ") + std::to_string(image.GetOrganisation()) +
                 (image.GetMirrorH() ? " H" : " -") + (image.GetMirrorV() ? "V" : "-"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kWidth * kHeight);
}

void BM_ImageGetColumn(benchmark::State& state) {
  const MImage image = MakeImage(static_cast<int>(state.range(0)));
  MArray<BYTE> column;
  for (auto _ : state) {
    for (int c = 0; c < image.GetColumns(); ++c) {
      image.GetColumn(column, c);
      benchmark::DoNotOptimize(column.ElementAt(0));
    }
    benchmark::ClobberMemory();
  }
  SetViewLabel(state, image);
}

// The peer: the same view walked with one pointer step per pixel into a plain array.
void BM_StridedLoop(benchmark::State& state) {
  const MImage image = MakeImage(static_cast<int>(state.range(0)));
  const BYTE* pixels = image.GetPixels();
  const std::ptrdiff_t origin = image.GetBottomLeftPixel();
  const std::ptrdiff_t columnStep = image.GetColumnIncrement();
  const std::ptrdiff_t rowStep = image.GetRowIncrement();
  const int rows = image.GetRows();
  std::vector<BYTE> column(static_cast<std::size_t>(rows));
  for (auto _ : state) {
    for (int c = 0; c < image.GetColumns(); ++c) {
      std::ptrdiff_t offset = origin + c * columnStep;
      for (int r = 0; r < rows; ++r, offset += rowStep) column[static_cast<std::size_t>(r)] = pixels[offset];
      benchmark::DoNotOptimize(column.data());
    }
    benchmark::ClobberMemory();
  }
  SetViewLabel(state, image);
}

BENCHMARK(BM_ImageGetColumn)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StridedLoop)->DenseRange(0, 7)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
