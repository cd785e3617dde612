/*
 * Converts registry text between UTF-8 and UTF-16. The string forms forward to the shared
 * character code; the raw-byte forms split or join each 16-bit unit by hand, low byte first, so
 * stored data does not depend on the host's byte order.
 */
#include "platform/registry/utf.h"

#include "platform/chars/utf.h"

namespace platform::registry {

std::u16string Utf8ToUtf16(std::string_view text) { return platform::Utf8ToUtf16(text); }

std::string Utf16ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

std::vector<uint8_t> Utf8BytesToUtf16Bytes(const uint8_t* data, size_t size) {
  // Null data counts as empty text, whatever size says.
  std::u16string wide =
      Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), data ? size : 0));
  std::vector<uint8_t> out(wide.size() * 2);
  for (size_t i = 0; i < wide.size(); ++i) {
    out[2 * i] = static_cast<uint8_t>(wide[i] & 0xFF);
    out[2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
  }
  return out;
}

std::vector<uint8_t> Utf16BytesToUtf8Bytes(const uint8_t* data, size_t size) {
  std::u16string wide(size / 2, u'\0');
  for (size_t i = 0; i < wide.size(); ++i) {
    // Bytes AC 20 join to 0x20AC.
    wide[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  }
  std::string narrow = Utf16ToUtf8(wide);
  return std::vector<uint8_t>(narrow.begin(), narrow.end());
}

}  // namespace platform::registry
