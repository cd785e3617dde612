// The run-length compressor on any bytes and mapping table: the packets must expand to the
// mapped bytes, and stay within the worst-case size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimagecompressorrle.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/rledecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  MImageCompressorRLE compressor;
  compressor.SetRange(data[0], data[1], data[2]);
  const BYTE* pixels = data + 3;
  const int count = static_cast<int>(size - 3);
  compressor.SetSource(pixels, count);
  const MArray<BYTE, BYTE>& packets = compressor.GetCompressed();
  if (packets.GetSize() > count + count / 128 + 1) std::abort();
  std::vector<uint8_t> stream(packets.GetSize());
  for (int i = 0; i < packets.GetSize(); ++i) stream[i] = packets[i];
  std::vector<uint8_t> decoded;
  if (!rle::Decode(stream, decoded) || static_cast<int>(decoded.size()) != count) std::abort();
  for (int i = 0; i < count; ++i) {
    if (decoded[i] != compressor.Map(pixels[i])) std::abort();
  }
  return 0;
}
