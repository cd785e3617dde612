/*
 * Moves pictures between PNG bytes and surfaces with libpng's simplified png_image calls, which
 * report failure by return value and message. Decoding reads the header, checks the dimensions,
 * then reads the pixels into a local surface that replaces the caller's only on success. WritePng
 * stores what EncodePng makes in memory.
 */
#include "platform/ui/gdi/png.h"

#include <png.h>

#include <cstdio>
#include <cstring>

namespace platform::gdi {

ImageResult DecodePng(const std::uint8_t* data, std::size_t size, Surface* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) {
    return {false, std::string("not a PNG picture: ") + image.message};
  }
  // Only the header has been read so far. The product is taken in size_t, as two 32-bit sides
  // could overflow a narrower type.
  if (image.width == 0 || image.height == 0 ||
      static_cast<std::size_t>(image.width) * image.height > kMaxImagePixels) {
    png_image_free(&image);
    return {false, "picture too large"};
  }
  image.format = PNG_FORMAT_BGRA;
  Surface surface(static_cast<int>(image.width), static_cast<int>(image.height), 0);
  if (!png_image_finish_read(&image, nullptr, surface.data(), 0, nullptr)) {
    const std::string reason = std::string("damaged PNG picture: ") + image.message;
    png_image_free(&image);
    return {false, reason};
  }
  *out = std::move(surface);
  return {true, {}};
}

namespace {

png_image ImageOf(const Surface& surface) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(surface.width());
  image.height = static_cast<png_uint_32>(surface.height());
  image.format = PNG_FORMAT_BGRA;
  return image;
}

}  // namespace

ImageResult EncodePng(const Surface& surface, std::vector<std::uint8_t>* out) {
  if (surface.empty()) return {false, "empty surface"};
  png_image image = ImageOf(surface);
  png_alloc_size_t size = 0;
  // This first pass only measures; the second, into the resized buffer, writes the bytes.
  if (!png_image_write_get_memory_size(image, size, 0, surface.data(), 0, nullptr)) {
    return {false, std::string("cannot encode: ") + image.message};
  }
  out->resize(size);
  // Starts again from a fresh description, so nothing from the measuring pass carries over.
  image = ImageOf(surface);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, surface.data(), 0, nullptr)) {
    return {false, std::string("cannot encode: ") + image.message};
  }
  out->resize(size);
  return {true, {}};
}

ImageResult WritePng(const Surface& surface, const std::string& path) {
  std::vector<std::uint8_t> bytes;
  // Encoding comes before fopen, so a surface that cannot be encoded leaves an existing file as it
  // was.
  ImageResult encoded = EncodePng(surface, &bytes);
  if (!encoded.ok) return encoded;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return {false, "cannot create " + path};
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Closing flushes buffered bytes and can fail even after a full fwrite. It runs whether or not
  // the write succeeded, so the file is never left open.
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) return {false, "cannot write " + path};
  return {true, {}};
}

}  // namespace platform::gdi
