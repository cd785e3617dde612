// Icon files (.ico): a directory of pictures, each a PNG or a device-independent bitmap of twice
// the icon's height (colours, then a 1-bit mask, white where transparent). The reader takes the
// entry nearest the wanted width (the deepest of equals) and checks every size and offset
// against the data's end.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/ui/gdi/png.h"

namespace platform::gdi {

// `color` receives straight-alpha pixels, transparent where the mask says so.
ImageResult DecodeIco(const std::uint8_t* data, std::size_t size, int wantWidth, Surface* color);

}  // namespace platform::gdi
