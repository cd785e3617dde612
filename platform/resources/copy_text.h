// Copying a text into a caller's buffer the Windows way: NUL-terminated, cut to size - 1.
#pragma once

#include <algorithm>
#include <string_view>

#include "platform/resources/utf.h"

namespace platform::resources {

// Copies what fits of `text` into `buffer` (size > 0) and returns the number of units copied.
template <class Char>
std::size_t CopyCut(std::basic_string_view<Char> text, Char* buffer, std::size_t size) {
  const std::size_t n = WholeCharPrefix(text, size - 1);
  std::copy_n(text.data(), n, buffer);
  buffer[n] = Char(0);
  return n;
}

}  // namespace platform::resources
