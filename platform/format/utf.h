// Code-point steps between UTF-8 and UTF-16, used where the formatter and scanner cross
// character widths. Malformed input decodes to U+FFFD; decoding never reads past a NUL or past
// `avail` units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform::format_detail {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at s[0]; returns the units taken (at least 1, given avail >= 1).
std::size_t Decode(const char* s, std::size_t avail, char32_t& cp);
std::size_t Decode(const char16_t* s, std::size_t avail, char32_t& cp);

// Encodes cp (U+FFFD for surrogates and values past U+10FFFF); returns the units written.
std::size_t Encode(char32_t cp, char* out);      // room for 4
std::size_t Encode(char32_t cp, char16_t* out);  // room for 2

// Number of leading units of s[0..n) that hold whole characters (a sequence cut by n is dropped).
std::size_t WholeUnits(const char* s, std::size_t n);
std::size_t WholeUnits(const char16_t* s, std::size_t n);

// UTF-16 text as UTF-8.
std::string ToUtf8(std::u16string_view s);

}  // namespace platform::format_detail
