// The run-length compressor on a 1280 x 1024 laser frame, with the identity table and with
// the lossy quantisation of the scanner images, against memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimagecompressorrle.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

// Rendered once, on the first call, and shared by both benchmarks, which fetch it before their
// timed loops.
const MScanImage& Frame() {
  static const MScanImage image = [] {
    laserimage::Frame f;
    f.columns = 1280;
    f.rows = 1024;
    f.background = 12;
    f.noise = 3.0;
    laserimage::Line line;
    line.row0 = 400;
    line.slope = 0.2;
    f.lines.push_back(line);
    return laserimage::Render(f);
  }();
  return image;
}

// The 13 levels of the scanner images' lossy compression.
void Quantise(MImageCompressorRLE& c) {
  // Each range collapses to one value and 0 stays as it is, which makes 13 levels from 12 entries.
  // The background of 12, for example, lies in 4 to 25 and becomes 4, as do its noisy neighbours,
  // so runs grow longer.
  const struct {
    int first, last, value;
  } levels[] = {{1, 3, 1},       {4, 25, 4},      {26, 46, 26},    {47, 67, 47},    {68, 110, 68},
                {111, 152, 111}, {153, 195, 153}, {196, 214, 196}, {215, 233, 215}, {234, 250, 234},
                {251, 253, 251}, {254, 255, 255}};
  for (const auto& l : levels) c.SetRange(static_cast<BYTE>(l.value), l.first, l.last);
}

void BM_Compress(benchmark::State& state) {
  const MImage& image = Frame().Image;
  MImageCompressorRLE compressor;
  if (state.range(0)) Quantise(compressor);
  int size = 0;
  for (auto _ : state) {
    // The source is set again on every pass, so the time covers SetSource as well as
    // GetCompressed.
    compressor.SetSource(image.GetPixels(), image.GetPixelCount());
    size = compressor.GetCompressed().GetSize();
  }
  state.SetBytesProcessed(state.iterations() * image.GetPixelCount());
  // Compressed size over raw size: below 1 the frame has shrunk.
  state.counters["ratio"] = static_cast<double>(size) / image.GetPixelCount();
}

void BM_Memcpy(benchmark::State& state) {
  const MImage& image = Frame().Image;
  std::vector<BYTE> out(image.GetPixelCount());
  for (auto _ : state) {
    std::memcpy(out.data(), image.GetPixels(), out.size());
    // Makes the compiler treat the copy as used, so that it cannot drop it.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * image.GetPixelCount());
}

}  // namespace

// Argument 0 keeps the identity table, 1 applies the quantisation.
BENCHMARK(BM_Compress)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
