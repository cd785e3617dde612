/*
 * Picks one picture out of an icon directory and turns it into a surface. DecodeIco checks the
 * directory, chooses an entry and passes its bytes to DecodePng or, without a PNG signature, to
 * DecodeDibEntry. That one halves the stated height, lets DecodeBmp read the colours and then
 * applies the mask that follows them. If the chosen picture is damaged, its error is returned and
 * no other entry is tried.
 */
#include "platform/ui/gdi/ico.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/ui/gdi/bmp.h"

namespace platform::gdi {

namespace {

std::uint32_t IcoU16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t IcoU32(const std::uint8_t* p) {
  // The top byte is widened first, since shifting it as an int could reach the sign bit.
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

ImageResult DecodeDibEntry(const std::uint8_t* data, std::size_t size, Surface* color) {
  if (size < 40) return {false, "truncated icon bitmap header"};
  // The header gives twice the height (colours and mask); decode the colours alone.
  std::vector<std::uint8_t> copy(data, data + size);
  const std::int32_t doubled = static_cast<std::int32_t>(IcoU32(copy.data() + 8));
  // A negative height, which marks a top-down bitmap, is refused here too.
  if (doubled <= 0 || doubled % 2) return {false, "icon bitmap height is not doubled"};
  const std::int32_t height = doubled / 2;
  for (int i = 0; i < 4; ++i) copy[8 + i] = static_cast<std::uint8_t>(height >> (8 * i));
  Surface pixels;
  std::size_t end = 0;
  ImageResult r = DecodeBmp(copy.data(), copy.size(), &pixels, true, &end);
  if (!r.ok) return r;
  bool anyAlpha = false;
  // At 32 bits, one non-zero alpha is enough to trust the alpha channel and skip the mask. If all
  // are zero, the picture would be invisible, so the mask decides.
  if (IcoU16(copy.data() + 14) == 32) {
    for (int y = 0; y < pixels.height() && !anyAlpha; ++y) {
      for (int x = 0; x < pixels.width(); ++x) anyAlpha |= (pixels.Row(y)[x] >> 24) != 0;
    }
  }
  if (!anyAlpha) {
    // Opaque colours and the 1-bit mask, bottom-up, rows padded to 4 bytes.
    const std::size_t stride = ((static_cast<std::size_t>(pixels.width()) + 31) / 32) * 4;
    // Testing end first keeps size - end from wrapping. A width of 48 gives a stride of 8 bytes.
    if (end > size || stride * pixels.height() > size - end) return {false, "truncated icon mask"};
    for (int y = 0; y < pixels.height(); ++y) {
      const std::uint8_t* row = data + end + stride * (pixels.height() - 1 - y);
      for (int x = 0; x < pixels.width(); ++x) {
        const bool transparent = (row[x / 8] >> (7 - x % 8)) & 1;
        Pixel& p = pixels.Row(y)[x];
        p = transparent ? 0 : (p | 0xFF000000u);
      }
    }
  }
  *color = std::move(pixels);
  return {true, {}};
}

}  // namespace

ImageResult DecodeIco(const std::uint8_t* data, std::size_t size, int wantWidth, Surface* color) {
  if (size < 6) return {false, "truncated icon directory"};
  if (IcoU16(data) != 0 || IcoU16(data + 2) != 1) return {false, "not an icon file"};
  const std::uint32_t count = IcoU16(data + 4);
  if (count == 0) return {false, "icon file without pictures"};
  // Dividing the space left bounds the count without a product that could overflow.
  if (count > (size - 6) / 16) return {false, "truncated icon directory"};
  int best = -1, bestDistance = 0;
  std::uint32_t bestBits = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint8_t* entry = data + 6 + 16 * i;
    // The width is a single byte, in which 0 stands for 256.
    const int width = entry[0] == 0 ? 256 : entry[0];
    const int distance = std::abs(width - wantWidth);
    const std::uint32_t bits = IcoU16(entry + 6);
    // For a wanted width of 32, entries of 16 pixels at 32 bits, 32 at 4 and 32 at 32 have
    // distances 16, 0, 0, and the third wins on depth. Full ties keep the earlier entry.
    if (best < 0 || distance < bestDistance || (distance == bestDistance && bits > bestBits)) {
      best = static_cast<int>(i);
      bestDistance = distance;
      bestBits = bits;
    }
  }
  const std::uint8_t* entry = data + 6 + 16 * best;
  const std::uint32_t bytes = IcoU32(entry + 8), offset = IcoU32(entry + 12);
  if (offset > size || bytes > size - offset) return {false, "icon picture beyond the data"};
  const std::uint8_t* picture = data + offset;
  static const std::uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  if (bytes >= 8 && std::memcmp(picture, kPng, 8) == 0) return DecodePng(picture, bytes, color);
  return DecodeDibEntry(picture, bytes, color);
}

}  // namespace platform::gdi
