// Writes hardware image blocks as the scanner controller sends them: format 1 raw or chunked
// (chunk header version 1 or 2) and format 0 chunked, from a window and its rows of pixels.
// Chunks are the runs of pixels above a threshold, cut to the format's longest run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "simulators/scancontroller/image_source.h"

namespace scansim {

enum class BlockLayout {
  Raw1,        // FF FF 00 01
  Raw2,        // FF FF 00 02
  Chunked1,    // FF FF 80 01, 6-byte chunk headers
  Chunked2,    // FF FF 80 02, 8-byte chunk headers with a per-row value
  Chunked0,    // format 0, 5-byte chunk headers
};

// One run of pixels on a sensor row (columns and rows absolute).
struct BlockChunk {
  std::uint16_t row = 0;
  std::uint16_t column = 0;
  std::vector<std::uint8_t> pixels;
  std::uint16_t rowValue = 1;  // version 2 only
  std::uint8_t tail = 0;       // h, 0..15 (format 1)
  std::int8_t offset = 0;      // s, -16..15 (format 1)
};

class ImageBlockEncoder {
 public:
  static constexpr std::size_t kHeader0 = 16 + 29;
  static constexpr std::size_t kHeader1 = 50;
  static constexpr std::size_t kTail0 = 33;

  // The format 1 headers for the frame (window inclusive) and the layout's magic.
  static void WriteHeader1(const FrameInfo& frame, BlockLayout layout, std::uint32_t total,
                           std::uint8_t* block);
  // A raw format 1 block of the window's pixels (row by row, width x height bytes).
  static void EncodeRaw(const FrameInfo& frame, BlockLayout layout, const std::uint8_t* pixels,
                        std::vector<std::uint8_t>& block);
  // A chunked block of the given chunks in the order given. Format 0 takes the frame's window
  // as inclusive too and writes its ends as x2 + 1 and y2 + 1; padding bytes (0..31) go before
  // its hardware header, and kTail0 zero bytes end the chunk list.
  static void EncodeChunks(const FrameInfo& frame, BlockLayout layout,
                           const std::vector<BlockChunk>& chunks, std::vector<std::uint8_t>& block,
                           std::size_t padding = 0);
  // The runs of pixels above threshold in each row of the window's pixels, at most maxRun long
  // (63 for format 0, 2047 for format 1); rowValue becomes row + 1.
  static std::vector<BlockChunk> ChunksOf(const FrameInfo& frame, const std::uint8_t* pixels,
                                          std::uint8_t threshold, std::size_t maxRun);
};

}  // namespace scansim
