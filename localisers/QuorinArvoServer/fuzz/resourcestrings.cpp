// Reads arbitrary bytes as the arm resource library's position, flag, prompt and font texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "localisers/QuorinArvoServer/arvoresourcestrings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text(size / 2, u'\0');
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char16_t>(data[2 * i] | data[2 * i + 1] << 8);
  for (int count : {3, 4, 7}) {
    if (ParsePositionPairs(text, count).size() != static_cast<std::size_t>(count)) std::abort();
    if (ParseFlags(text, count).size() != static_cast<std::size_t>(count)) std::abort();
  }
  ParsePromptPosition(text);
  if (ParsePromptFont(text).points <= 0) std::abort();
  return 0;
}
