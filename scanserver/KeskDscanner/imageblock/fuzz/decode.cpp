// Hardware image blocks from the data connection: decoded into a reused scan image with the
// full region of interest and with a clipping one.
#include <cstddef>
#include <cstdint>

#include "scanserver/KeskDscanner/imageblock/imageblock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MScanImageEx image;
  DecodeImageBlock(data, size, {0, 0, 0xFFFF, 0xFFFF}, &image);
  DecodeImageBlock(data, size, {3, 2, 40, 30}, &image);
  ImageBlockHeader1 header;
  char text[16];
  ReadImageBlockHeader1(data, size, header, text, sizeof text);
  return 0;
}
