// The test pattern image source.
#include "simulators/scancontroller/image_source.h"

namespace scansim {
namespace {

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

}  // namespace

void TestPatternSource::Render(const FrameInfo& frame, std::vector<std::uint8_t>& block) {
  std::uint32_t width = frame.x2 >= frame.x1 ? frame.x2 - frame.x1 + 1u : 0;
  std::uint32_t height = frame.y2 >= frame.y1 ? frame.y2 - frame.y1 + 1u : 0;
  std::size_t total = kHeaderSize + std::size_t{width} * height;
  // The pixels depend on the window only: they are drawn again only when it changes.
  Window window{frame.x1, frame.y1, frame.x2, frame.y2};
  bool redraw = block.size() != total || !(window == m_drawn);
  m_drawn = window;
  block.resize(total);
  std::uint8_t* b = block.data();
  b[0] = 'Z';
  b[1] = 'U';
  b[2] = 'M';
  b[3] = 20;
  Put32(b + 4, static_cast<std::uint32_t>(total));
  Put32(b + 8, frame.imageNumber);
  Put32(b + 12, frame.timestamp);
  Put32(b + 16, 0);
  b[20] = 0xFF;
  b[21] = 0xFF;
  b[22] = 0x00;
  b[23] = 0x01;
  Put16(b + 24, 24);
  Put32(b + 26, 0);
  Put32(b + 30, frame.imageNumber);
  Put32(b + 34, frame.triggerNumber);
  Put16(b + 38, static_cast<std::uint16_t>((frame.channel & 3u) << 14 | (frame.x1 & 0x3FFF)));
  Put16(b + 40, frame.y1);
  Put16(b + 42, frame.x2);
  Put16(b + 44, frame.y2);
  Put32(b + 46, frame.imageMarker);
  if (!redraw) return;
  for (std::uint32_t row = 0; row < height; ++row) {
    std::uint8_t* line = b + kHeaderSize + std::size_t{row} * width;
    for (std::uint32_t column = 0; column < width; ++column) line[column] = Pixel(column, row);
  }
}

}  // namespace scansim
