// The archive cipher's text forms.
#include "localisers/QuorinOcmmDriver/k/kblowfish.h"

#include <cstdint>
#include <vector>

namespace {

// Turns text into upper-case hexadecimal cipher text and back, on top of the block cipher of the
// base class. Both directions work on a byte copy, load each 8-byte block as two big-endian words,
// run the cipher and store the words back. The caller's text is replaced only at the end, so a
// refusal leaves it as it was.
constexpr char kDigits[] = "0123456789ABCDEF";

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::uint32_t Load(const std::uint8_t* p) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 as int would
  // reach the sign bit.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void Store(std::uint32_t word, std::uint8_t* p) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(word >> (24 - 8 * i));
}

}  // namespace

KBlowfish::KBlowfish(const std::string& key) : MBlowfish(Bytes(key), key.size()) {}

bool KBlowfish::EncryptText(std::string& text) const {
  if (text.empty()) return false;
  std::vector<std::uint8_t> bytes(Bytes(text), Bytes(text) + text.size());
  // Padding is added even to full blocks: 5 bytes become 8, and 8 become 16. DecryptText relies on
  // the zero that therefore follows the text.
  bytes.resize((bytes.size() / 8 + 1) * 8, 0);
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (std::size_t at = 0; at < bytes.size(); at += 8) {
    std::uint32_t left = Load(&bytes[at]), right = Load(&bytes[at + 4]);
    EncryptBlock(left, right);
    Store(left, &bytes[at]);
    Store(right, &bytes[at + 4]);
  }
  for (std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  text = std::move(hex);
  return true;
}

bool KBlowfish::DecryptText(std::string& text) const {
  const std::size_t count = text.size() / 2;
  if (count == 0 || count % 8 != 0) return false;
  std::vector<std::uint8_t> bytes(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    int value = 0;
    for (int d = 0; d < 2; ++d) {
      const int digit = HexValue(text[2 * i + d]);
      // "4G" gives 4 and "G4" gives 0.
      if (digit < 0) break;
      value = value * 16 + digit;
    }
    bytes[i] = static_cast<std::uint8_t>(value);
  }
  for (std::size_t at = 0; at < count; at += 8) {
    std::uint32_t left = Load(&bytes[at]), right = Load(&bytes[at + 4]);
    DecryptBlock(left, right);
    Store(left, &bytes[at]);
    Store(right, &bytes[at + 4]);
  }
  std::size_t end = 0;
  while (end < count && bytes[end] != 0) ++end;
  text.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
  return true;
}
