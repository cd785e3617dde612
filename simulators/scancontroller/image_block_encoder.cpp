// The hardware image block writer.
#include "simulators/scancontroller/image_block_encoder.h"

#include <algorithm>
#include <cstring>

namespace scansim {
namespace {

// Builds image blocks in memory: a fixed header, then either a plain copy of the window's pixels
// or a list of chunks, with 16- and 32-bit numbers stored high byte first. ChunksOf turns rows of
// pixels into runs, and EncodeChunks packs such runs behind room kept for the header. The header
// goes in last there, because it carries the block's total size. No state is kept between calls.
void Put32(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v >> 8);
  p[1] = static_cast<std::uint8_t>(v);
}

void Append16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v >> 8));
  b.push_back(static_cast<std::uint8_t>(v));
}

// Both window ends count, so x1 = 0 and x2 = 1279 give 1280; an end before its start gives 0
// instead of wrapping to a huge unsigned width.
std::uint32_t FrameWidth(const FrameInfo& f) { return f.x2 >= f.x1 ? f.x2 - f.x1 + 1u : 0; }
std::uint32_t Height(const FrameInfo& f) { return f.y2 >= f.y1 ? f.y2 - f.y1 + 1u : 0; }

void AppendChunk1(std::vector<std::uint8_t>& b, const BlockChunk& c, bool version2) {
  Append16(b, c.row & 0x7FF);
  // The tail sits above the 11 column bits: tail 5 with column 100 gives 5 * 2048 + 100 = 10340.
  Append16(b, static_cast<std::uint16_t>((c.tail & 0x0F) << 11 | (c.column & 0x7FF)));
  if (version2) Append16(b, c.rowValue);
  // The cast and mask keep the offset's low five bits in two's complement, so -3 becomes 29; with
  // 10 pixels the word is 29 * 2048 + 10 = 59402. The count has only 11 bits, so a run must not
  // exceed 2047 pixels.
  const auto s = static_cast<std::uint16_t>(static_cast<std::uint8_t>(c.offset) & 0x1F);
  Append16(b, static_cast<std::uint16_t>(s << 11 | (c.pixels.size() & 0x7FF)));
  b.insert(b.end(), c.pixels.begin(), c.pixels.end());
}

void AppendChunk0(std::vector<std::uint8_t>& b, const BlockChunk& c) {
  Append16(b, c.row & 0x7FFF);
  Append16(b, c.column & 0x7FFF);
  // The count is a single byte, so the run must be cut to the format's limit before it gets here.
  b.push_back(static_cast<std::uint8_t>(c.pixels.size()));
  b.insert(b.end(), c.pixels.begin(), c.pixels.end());
}

void WriteHeader0(const FrameInfo& f, std::uint32_t total, std::size_t padding, std::uint8_t* b) {
  b[0] = 'Z';
  b[1] = 'U';
  b[2] = 'M';
  b[3] = 16;
  Put32(b + 4, total);
  Put32(b + 8, f.imageNumber);
  Put32(b + 12, f.timestamp);
  std::uint8_t* h = b + 16 + padding;
  Put32(h, 0xFFFF0000u);
  h[4] = 24;
  Put32(h + 5, 0);
  Put32(h + 9, f.imageNumber);
  Put32(h + 13, f.triggerNumber);
  Put16(h + 17, f.x1);
  Put16(h + 19, f.y1);
  // This format stores exclusive ends: an inclusive x2 of 1279 is written as 1280.
  Put16(h + 21, static_cast<std::uint16_t>(f.x2 + 1));
  Put16(h + 23, static_cast<std::uint16_t>(f.y2 + 1));
  Put32(h + 25, f.imageMarker);
}

}  // namespace

// Fills all 50 header bytes, so the caller must supply at least that many but need not clear them
// first.
void ImageBlockEncoder::WriteHeader1(const FrameInfo& f, BlockLayout layout, std::uint32_t total,
                                     std::uint8_t* b) {
  b[0] = 'Z';
  b[1] = 'U';
  b[2] = 'M';
  b[3] = 20;
  Put32(b + 4, total);
  Put32(b + 8, f.imageNumber);
  Put32(b + 12, f.timestamp);
  Put32(b + 16, 0);
  b[20] = 0xFF;
  b[21] = 0xFF;
  b[22] = layout == BlockLayout::Chunked1 || layout == BlockLayout::Chunked2 ? 0x80 : 0x00;
  b[23] = layout == BlockLayout::Raw2 || layout == BlockLayout::Chunked2 ? 0x02 : 0x01;
  Put16(b + 24, 24);
  Put32(b + 26, 0);
  Put32(b + 30, f.imageNumber);
  Put32(b + 34, f.triggerNumber);
  // The channel takes the top two bits and x1 the lower 14: channel 2 with x1 = 100 gives 32768 +
  // 100 = 32868.
  Put16(b + 38, static_cast<std::uint16_t>((f.channel & 3u) << 14 | (f.x1 & 0x3FFF)));
  Put16(b + 40, f.y1);
  Put16(b + 42, f.x2);
  Put16(b + 44, f.y2);
  Put32(b + 46, f.imageMarker);
}

void ImageBlockEncoder::EncodeRaw(const FrameInfo& frame, BlockLayout layout, const std::uint8_t* pixels,
                                  std::vector<std::uint8_t>& block) {
  const std::size_t size = std::size_t{FrameWidth(frame)} * Height(frame);
  block.resize(kHeader1 + size);
  WriteHeader1(frame, layout, static_cast<std::uint32_t>(block.size()), block.data());
  // An empty window yields a block of the header alone, and pixels is then not read.
  if (size != 0) std::memcpy(block.data() + kHeader1, pixels, size);
}

void ImageBlockEncoder::EncodeChunks(const FrameInfo& frame, BlockLayout layout,
                                     const std::vector<BlockChunk>& chunks,
                                     std::vector<std::uint8_t>& block, std::size_t padding) {
  const bool format0 = layout == BlockLayout::Chunked0;
  const std::size_t header = format0 ? kHeader0 + padding : kHeader1;
  block.assign(header, 0);
  for (const BlockChunk& c : chunks) {
    if (format0) {
      AppendChunk0(block, c);
    } else {
      AppendChunk1(block, c, layout == BlockLayout::Chunked2);
    }
  }
  // Format 0 readers look 32 bytes ahead of each chunk: the list ends with a zero header and
  // enough zeros after the last chunk for that look-ahead.
  if (format0) block.insert(block.end(), kTail0, 0);
  // The size is known only now and includes the tail: format 0 with no padding and one chunk of 10
  // pixels makes 45 + 5 + 10 + 33 = 93 bytes.
  const auto total = static_cast<std::uint32_t>(block.size());
  if (format0) {
    WriteHeader0(frame, total, padding, block.data());
  } else {
    WriteHeader1(frame, layout, total, block.data());
  }
}

std::vector<BlockChunk> ImageBlockEncoder::ChunksOf(const FrameInfo& frame, const std::uint8_t* pixels,
                                                    std::uint8_t threshold, std::size_t maxRun) {
  std::vector<BlockChunk> chunks;
  const std::uint32_t width = FrameWidth(frame);
  for (std::uint32_t r = 0; r < Height(frame); ++r) {
    const std::uint8_t* line = pixels + std::size_t{r} * width;
    // The loop header has no step: a dark pixel advances c by one, a run by its length. maxRun
    // must be at least 1, since a run of zero pixels would leave c where it is.
    for (std::uint32_t c = 0; c < width;) {
      if (line[c] <= threshold) {
        ++c;
        continue;
      }
      // A run longer than maxRun goes on in the next chunk: 150 bright pixels with maxRun 63
      // become chunks of 63, 63 and 24 at adjoining columns.
      BlockChunk chunk;
      chunk.row = static_cast<std::uint16_t>(frame.y1 + r);
      chunk.column = static_cast<std::uint16_t>(frame.x1 + c);
      chunk.rowValue = static_cast<std::uint16_t>(chunk.row + 1);
      while (c < width && line[c] > threshold && chunk.pixels.size() < maxRun) chunk.pixels.push_back(line[c++]);
      chunks.push_back(std::move(chunk));
    }
  }
  return chunks;
}

}  // namespace scansim
