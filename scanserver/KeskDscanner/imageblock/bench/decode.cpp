// Decoding 1280 x 1024 hardware image blocks (raw, and chunked with a laser line of short runs
// or with whole rows in runs of 1 to 64 pixels) against a plain memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "scanserver/KeskDscanner/imageblock/imageblock.h"
#include "simulators/scancontroller/image_block_encoder.h"

namespace {

using scansim::BlockLayout;
using scansim::ImageBlockEncoder;

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;

// 0 raw, 1 chunked v1 laser line, 2 chunked v2 laser line, 3 chunked v2 whole rows, 4 format 0
// laser line.
std::vector<std::uint8_t> Block(int kind) {
  scansim::FrameInfo f;
  f.x2 = kWidth - 1;
  f.y2 = kHeight - 1;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, 0);
  for (int r = 0; r < kHeight; ++r) {
    std::uint8_t* line = pixels.data() + static_cast<std::size_t>(r) * kWidth;
    if (kind == 3) {
      for (int c = 0; c < kWidth; ++c) line[c] = static_cast<std::uint8_t>(1 + (c * 7 + r) % 250);
    } else {
      const int centre = 400 + r / 4;
      for (int c = centre - 6; c <= centre + 6; ++c) line[c] = static_cast<std::uint8_t>(250 - 15 * std::abs(c - centre));
    }
  }
  std::vector<std::uint8_t> block;
  if (kind == 0) {
    ImageBlockEncoder::EncodeRaw(f, BlockLayout::Raw1, pixels.data(), block);
  } else {
    const BlockLayout layout = kind == 1 ? BlockLayout::Chunked1 : kind == 4 ? BlockLayout::Chunked0 : BlockLayout::Chunked2;
    const std::size_t run = kind == 3 ? 64 : kind == 4 ? 63 : 2047;
    ImageBlockEncoder::EncodeChunks(f, layout, ImageBlockEncoder::ChunksOf(f, pixels.data(), 0, run), block);
  }
  return block;
}

void BM_Decode(benchmark::State& state) {
  const std::vector<std::uint8_t> block = Block(static_cast<int>(state.range(0)));
  MScanImageEx image;
  for (auto _ : state) {
    if (DecodeImageBlock(block.data(), block.size(), {0, 0, 0xFFFF, 0xFFFF}, &image) != 0) {
      state.SkipWithError("decode failed");
      break;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
  state.counters["block_bytes"] = static_cast<double>(block.size());
}

void BM_Memcpy(benchmark::State& state) {
  const std::vector<std::uint8_t> block = Block(static_cast<int>(state.range(0)));
  std::vector<std::uint8_t> out(block.size());
  for (auto _ : state) {
    std::memcpy(out.data(), block.data(), block.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block.size()));
}

}  // namespace

BENCHMARK(BM_Decode)->ArgName("kind")->DenseRange(0, 4);
BENCHMARK(BM_Memcpy)->ArgName("kind")->DenseRange(0, 4);
BENCHMARK_MAIN();
