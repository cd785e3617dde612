// The test pattern image source.
#include "simulators/scancontroller/image_source.h"

#include "simulators/scancontroller/image_block_encoder.h"

namespace scansim {

// Sizes the caller's buffer for the current window, has ImageBlockEncoder write the header and
// fills in the ramp row by row. Every byte is overwritten, so a reused buffer needs no clearing.
// Column 200 of row 100 gets 300 & 0xFF = 44.
void TestPatternSource::Render(const FrameInfo& frame, std::vector<std::uint8_t>& block) {
  std::uint32_t width = frame.x2 >= frame.x1 ? frame.x2 - frame.x1 + 1u : 0;
  std::uint32_t height = frame.y2 >= frame.y1 ? frame.y2 - frame.y1 + 1u : 0;
  std::size_t total = kHeaderSize + std::size_t{width} * height;
  block.resize(total);
  ImageBlockEncoder::WriteHeader1(frame, BlockLayout::Raw1, static_cast<std::uint32_t>(total), block.data());
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* line = block.data() + kHeaderSize + std::size_t{row} * width;
    for (std::uint32_t column = 0; column < width; ++column) line[column] = Pixel(column, row);
  }
}

}  // namespace scansim
