// KBlowfish: the archive cipher, Blowfish (MBlowfish) keyed with the bytes of a key text (at
// most the first 56 count), and the hexadecimal text form of enciphered archives: the text's
// bytes padded with 1 to 8 zero bytes to a multiple of 8, each 8-byte block enciphered on its
// own (no chaining) as two big-endian halves, written as upper-case hexadecimal digits, two per
// byte, high nibble first.
#pragma once

#include <string>

#include "framework/core/mblowfish.h"

class KBlowfish : public MBlowfish {
 public:
  explicit KBlowfish(const std::string& key);

  // Replaces text by the hexadecimal text of its encipherment; false, text unchanged, for an
  // empty text.
  bool EncryptText(std::string& text) const;
  // Replaces a hexadecimal text by the deciphered bytes up to the first zero byte; false, text
  // unchanged, when half its length (a last odd character is ignored) is not a non-zero multiple
  // of 8. A pair stops at a character other than 0-9 and A-F: the byte keeps what was read
  // before it.
  bool DecryptText(std::string& text) const;
};
