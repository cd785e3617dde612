/*
 * Both conversions walk the input by code point and append each one's encoding in the other form.
 */
#include "platform/chars/utf.h"

#include "platform/chars/unicode.h"

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // UTF-16 never needs more units than UTF-8 has bytes, so this reservation suffices.
  out.reserve(utf8.size());
  ForEachCodePoint(utf8, [&out](char32_t cp, bool) {
    char16_t units[2];
    PutUtf16(cp, units);
    out.append(units, Utf16Units(cp));
    return true;
  });
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  // Only a starting size: one unit can become three bytes.
  out.reserve(utf16.size());
  ForEachCodePoint(utf16, [&out](char32_t cp, bool) {
    char bytes[4];
    PutUtf8(cp, bytes);
    out.append(bytes, Utf8Bytes(cp));
    return true;
  });
  return out;
}

}  // namespace platform
