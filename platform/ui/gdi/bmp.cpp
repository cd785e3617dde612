/*
 * Decodes an uncompressed or colour-masked BMP held in memory into a Surface of 32-bit pixels. It
 * walks the headers, masks and colour table in order, checking each against the size before
 * reading it, and checks the extent of the pixel data before creating the surface. The caller's
 * surface and end offset are written only on success; a failure returns a message and leaves both
 * untouched.
 */
#include "platform/ui/gdi/bmp.h"

#include <bit>
#include <vector>

namespace platform::gdi {

namespace {

// Read byte by byte as little-endian, so the pointer needs no alignment. The caller checks the
// bounds.
std::uint32_t U16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint32_t kRgb = 0, kBitfields = 3;

// A channel's value from a masked pixel, scaled to 0..255.
std::uint32_t Channel(std::uint32_t value, std::uint32_t mask) {
  if (mask == 0) return 0;
  const int shift = std::countr_zero(mask);
  const std::uint32_t max = mask >> shift;
  // Rounds to nearest. For mask 0x7C00 the shift is 10 and max 31, so a stored 16 gives (4080 +
  // 15) / 31 = 132.
  return (((value & mask) >> shift) * 255 + max / 2) / max;
}

}  // namespace

ImageResult DecodeBmp(const std::uint8_t* data, std::size_t size, Surface* out, bool keepAlpha,
                      std::size_t* pixelEnd) {
  std::size_t header = 0;  // start of the information header
  std::size_t bitsOffset = 0;
  // Without the "BM" signature the data is taken to start at the information header, as bitmap
  // resources do.
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') {
    if (size < 14) return {false, "truncated file header"};
    header = 14;
    bitsOffset = U32(data + 10);
  }
  if (size - header < 4) return {false, "truncated information header"};
  const std::uint32_t headerSize = U32(data + header);
  // The minimum of 40 also keeps the fixed field reads below in bounds.
  if (headerSize < 40 || headerSize > size - header) {
    return {false, "unsupported or truncated information header"};
  }
  const std::uint8_t* h = data + header;
  const std::int32_t width = static_cast<std::int32_t>(U32(h + 4));
  const std::int32_t rawHeight = static_cast<std::int32_t>(U32(h + 8));
  const std::uint32_t bits = U16(h + 14);
  const std::uint32_t compression = U32(h + 16);
  std::uint32_t colours = U32(h + 32);
  if (U16(h + 12) != 1) return {false, "plane count is not 1"};
  // INT32_MIN is refused because its positive counterpart does not fit the int height of the
  // surface.
  if (width <= 0 || rawHeight == 0 || rawHeight == INT32_MIN) return {false, "bad dimensions"};
  const bool topDown = rawHeight < 0;
  const std::int64_t height = topDown ? -static_cast<std::int64_t>(rawHeight) : rawHeight;
  if (static_cast<std::uint64_t>(width) * height > kMaxImagePixels) {
    return {false, "picture too large"};
  }
  const bool indexed = bits == 1 || bits == 4 || bits == 8;
  if (compression == kRgb) {
    if (!indexed && bits != 24 && bits != 32) return {false, "unsupported bit count"};
  } else if (compression == kBitfields) {
    if (bits != 16 && bits != 32) return {false, "colour masks need 16 or 32 bits"};
  } else {
    return {false, "compressed bitmaps are not supported"};
  }
  std::size_t at = header + headerSize;
  std::uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  if (compression == kBitfields) {
    // The masks follow a 40-byte header and are part of the larger ones.
    const std::size_t maskAt = headerSize == 40 ? at : header + 40;
    if (maskAt + 12 > size) return {false, "truncated colour masks"};
    for (int i = 0; i < 3; ++i) masks[i] = U32(data + maskAt + 4 * i);
    // The pixels of a file without an offset start after these masks.
    if (headerSize == 40) at += 12;
  }
  std::vector<Pixel> palette;
  if (indexed) {
    if (colours == 0 || colours > (1u << bits)) colours = 1u << bits;
    // Dividing the remaining size avoids an overflow in colours * 4.
    if (colours > (size - at) / 4) return {false, "truncated colour table"};
    for (std::uint32_t i = 0; i < colours; ++i, at += 4) {
      palette.push_back(0xFF000000u | (data[at + 2] << 16) | (data[at + 1] << 8) | data[at]);
    }
  }
  if (bitsOffset == 0) bitsOffset = at;
  // Rows are padded to 4 bytes: 3 pixels of 24 bits need 9 bytes and take (72 + 31) / 32 * 4 = 12.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
  if (bitsOffset > size || stride * height > size - bitsOffset) {
    return {false, "truncated pixel data"};
  }
  Surface surface(width, static_cast<int>(height));
  for (int y = 0; y < height; ++y) {
    // A positive height means the bottom row is stored first, so y = 0 reads the last one.
    const std::uint8_t* row = data + bitsOffset + stride * (topDown ? y : height - 1 - y);
    Pixel* target = surface.Row(y);
    for (int x = 0; x < width; ++x) {
      if (indexed) {
        const std::uint32_t perByte = 8 / bits;
        // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0.
        const std::uint32_t shift = 8 - bits * (x % perByte + 1);
        const std::uint32_t index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
        // A colour table may be shorter than the index range; indices past it become opaque black.
        target[x] = index < palette.size() ? palette[index] : 0xFF000000u;
      } else if (compression == kRgb) {
        const std::uint8_t* p = row + x * (bits / 8);
        // Alpha survives only for unmasked 32-bit pixels with keepAlpha set; the rest are opaque.
        const std::uint32_t alpha = keepAlpha && bits == 32 ? p[3] : 0xFF;
        target[x] = (alpha << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
      } else {
        const std::uint32_t v = bits == 16 ? U16(row + 2 * x) : U32(row + 4 * x);
        target[x] = 0xFF000000u | (Channel(v, masks[0]) << 16) | (Channel(v, masks[1]) << 8) |
                    Channel(v, masks[2]);
      }
    }
  }
  // Offset from the start of data, including the last row's padding.
  if (pixelEnd) *pixelEnd = bitsOffset + stride * height;
  *out = std::move(surface);
  return {true, {}};
}

}  // namespace platform::gdi
