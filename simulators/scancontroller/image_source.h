// Where the simulator's images come from: an image source renders the hardware image block of
// each frame into the buffer it is given (one of several that the simulator reuses in turn). The test pattern is a raw block (format 1, "ZUM",
// magic FF FF 00 01) of the current window whose pixels are a diagonal ramp.
#pragma once

#include <cstdint>
#include <vector>

namespace scansim {

struct FrameInfo {
  std::uint32_t imageNumber = 0;
  std::uint32_t triggerNumber = 0;
  std::uint32_t imageMarker = 0;
  std::uint32_t timestamp = 0;
  std::uint8_t channel = 0;  // 0 to 3
  // The window, inclusive.
  std::uint16_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  // The laser power and the exposure in integration lines the controller was set to; 0: never
  // set.
  std::uint16_t laserPower = 0;
  std::uint16_t integrationLines = 0;
  // The controller's dynamic laser power control is on: it sets the laser's power itself.
  bool dlpcEnabled = false;
};

class ImageSource {
 public:
  virtual ~ImageSource() = default;
  // Replaces block's contents by the block of the frame.
  virtual void Render(const FrameInfo& frame, std::vector<std::uint8_t>& block) = 0;
};

class TestPatternSource : public ImageSource {
 public:
  static constexpr std::size_t kHeaderSize = 50;
  void Render(const FrameInfo& frame, std::vector<std::uint8_t>& block) override;
  // The pixel the pattern puts at (column, row) of the window.
  static std::uint8_t Pixel(std::uint32_t column, std::uint32_t row) {
    return static_cast<std::uint8_t>((column + row) & 0xFF);
  }
};

}  // namespace scansim
