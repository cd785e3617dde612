// PNG streams built from the format's layout (chunks, zlib data, check sums), not by the
// encoder under test.
#pragma once

#include <cstdint>
#include <vector>

namespace gdi_test {

// An 8-bit PNG of colour type 2 (RGB, 3 bytes a pixel) or 6 (RGBA, 4 bytes), rows top first.
std::vector<std::uint8_t> HandMadePng(int width, int height, int colourType,
                                      const std::vector<std::uint8_t>& pixels);

}  // namespace gdi_test
