/*
 * Assembles a PNG byte by byte: signature, IHDR, one IDAT with the zlib-packed rows, and IEND,
 * with zlib doing the compression and check sums.
 */
#include "platform/ui/gdi/tests/support/pictures.h"

#include <zlib.h>

namespace gdi_test {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first, as PNG stores integers: 258 becomes 0, 0, 1, 2.
void Put32BE(Bytes* b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b->push_back(static_cast<std::uint8_t>(v >> s));
}

void Chunk(Bytes* png, const char* type, const Bytes& data) {
  // The length counts the data alone, while the check sum below also covers the four type letters.
  Put32BE(png, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png->insert(png->end(), body.begin(), body.end());
  Put32BE(png, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

Bytes HandMadePng(int width, int height, int colourType, const Bytes& pixels) {
  Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  Put32BE(&header, static_cast<std::uint32_t>(width));
  Put32BE(&header, static_cast<std::uint32_t>(height));
  // Depth 8, the colour type, deflate, filter method 0, no interlace.
  header.insert(header.end(), {8, static_cast<std::uint8_t>(colourType), 0, 0, 0});
  Chunk(&png, "IHDR", header);
  const std::size_t rowBytes = static_cast<std::size_t>(width) * (colourType == 6 ? 4 : 3);
  Bytes raw;
  for (int y = 0; y < height; ++y) {
    // Each row starts with its filter type, so a row takes rowBytes + 1 bytes.
    raw.push_back(0);  // no filter
    raw.insert(raw.end(), pixels.begin() + y * rowBytes, pixels.begin() + (y + 1) * rowBytes);
  }
  // Starts as an upper bound for the buffer; compress replaces it with the real size.
  uLongf size = compressBound(raw.size());
  Bytes packed(size);
  compress(packed.data(), &size, raw.data(), raw.size());
  packed.resize(size);
  Chunk(&png, "IDAT", packed);
  Chunk(&png, "IEND", {});
  return png;
}

}  // namespace gdi_test
