/*
 * Reads a line of UTF-8 byte by byte into UTF-16, pushing back a byte it cannot use yet so that
 * the next read starts with it.
 */
#include <cerrno>

#include "platform/chars/crtstring.h"
#include "platform/chars/unicode.h"

namespace {

// These lead bytes begin the characters that need two UTF-16 units; the loop's own condition
// already guarantees room for one.
bool StartsFourByteSequence(int byte) { return byte >= 0xF0 && byte <= 0xF4; }

}  // namespace

char16_t* fgetws(char16_t* buf, int size, FILE* file) {
  if (buf == nullptr || size <= 0 || file == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  const int room = size - 1;
  int length = 0;
  bool consumed = false;
  platform::Utf8Decoder decoder;
  while (length < room) {
    const int byte = std::getc(file);
    if (byte == EOF) {
      if (decoder.InSequence()) buf[length++] = platform::kReplacementChar;
      break;
    }
    consumed = true;
    if (!decoder.InSequence() && StartsFourByteSequence(byte) && room - length < 2) {
      std::ungetc(byte, file);  // the pair would not fit: leave it for the next call
      break;
    }
    const auto result = decoder.Feed(static_cast<unsigned char>(byte));
    if (result == platform::Utf8Decoder::Result::kNeedMore) continue;
    if (result == platform::Utf8Decoder::Result::kCodePoint) {
      platform::PutUtf16(decoder.CodePoint(), buf + length);
      length += platform::Utf16Units(decoder.CodePoint());
      if (decoder.CodePoint() == '\n') break;
      continue;
    }
    buf[length++] = platform::kReplacementChar;
    // The byte that broke the sequence may itself start a character, so it is read again: E2 41
    // gives U+FFFD and then 'A'.
    if (result == platform::Utf8Decoder::Result::kErrorRetry) std::ungetc(byte, file);
  }
  buf[length] = 0;
  // With size 1 nothing is read and the result is an empty string, not null.
  if (std::ferror(file) || (!consumed && room > 0)) return nullptr;
  return buf;
}
