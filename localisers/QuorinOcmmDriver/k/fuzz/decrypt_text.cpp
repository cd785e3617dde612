// Fuzz target of the archive cipher's reading of a hexadecimal text: any text deciphers or is
// refused unchanged; a deciphered text enciphers and deciphers back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinOcmmDriver/k/kblowfish.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const KBlowfish cipher("fuzz key");
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::string text = input;
  if (!cipher.DecryptText(text)) {
    if (text != input) std::abort();
    return 0;
  }
  if (text.find('\0') != std::string::npos || text.size() > input.size() / 2) std::abort();
  if (text.empty()) return 0;
  std::string again = text;
  if (!cipher.EncryptText(again) || !cipher.DecryptText(again) || again != text) std::abort();
  return 0;
}
