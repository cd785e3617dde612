// Fuzz target of the zlib codec's Decode: any input decodes within the cap or is refused; what
// decodes encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kcodeczlib.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string encoded(reinterpret_cast<const char*>(data), size);
  KCodecZLib codec(9);
  std::string plain;
  if (codec.Decode(plain, encoded) != 0) return 0;
  if (plain.size() > KCodecZLib::kMaxPlainLength) std::abort();
  std::string again, back;
  if (codec.Encode(again, plain) != 0 || codec.Decode(back, again) != 0 || back != plain) {
    std::abort();
  }
  return 0;
}
