// BMP pictures (device-independent bitmaps) to surfaces: a file with its "BM" header, or the
// bare information header, colour table and pixels that a bitmap resource holds. Uncompressed
// 1, 4, 8, 24 and 32 bits per pixel, and 16 or 32 bits with colour masks; bottom-up and top-down.
// Never trusts the bytes: every size and offset is checked against the data's end, and a
// refusal names its cause.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/gdi/png.h"
#include "platform/ui/gdi/surface.h"

namespace platform::gdi {

// Opaque pixels (alpha is ignored, as GDI ignores it), unless `keepAlpha` keeps the fourth
// byte of uncompressed 32-bit pixels. `pixelEnd`, when given, receives the offset just past the
// pixel rows (an icon's mask follows them).
ImageResult DecodeBmp(const std::uint8_t* data, std::size_t size, Surface* out,
                      bool keepAlpha = false, std::size_t* pixelEnd = nullptr);

}  // namespace platform::gdi
