// Hardware image blocks from the data connection: decoded into a reused scan image with the
// full region of interest and with a clipping one, whose chunks are checked to lie inside it.
#include <cstddef>
#include <cstdint>

#include "scanserver/KeskDscanner/imageblock/imageblock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MScanImageEx image;
  DecodeImageBlock(data, size, {0, 0, 0xFFFF, 0xFFFF}, &image);
  const ImageBlockChunkObserver inside = [](int row, const std::uint8_t*) {
    if (row < 0 || static_cast<std::size_t>(row) >= image.Image.GetHeight()) __builtin_trap();
  };
  DecodeImageBlock(data, size, {3, 2, 40, 30}, &image, &inside);
  ImageBlockHeader1 header;
  char text[16];
  ReadImageBlockHeader1(data, size, header, text, sizeof text);
  return 0;
}
