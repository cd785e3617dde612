/*
 * Enciphers and deciphers buffers and texts in blocks of 8 bytes on top of MBlowfish. The Encrypt
 * and Decrypt forms all lead to Run, which loads each block as two words, applies the mode and
 * stores the result; EncryptText and DecryptText add padding and hexadecimal digits around that.
 * Run leaves m_initial unchanged, so calls do not depend on each other, and in CBC or CFB data
 * split over two calls gives other bytes than a single call.
 */
#include "localisers/QuorinArvoServer/cblowfish.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The first byte is the highest: 01 02 03 04 loads as 0x01020304. Store has to mirror this order.
SBlock Load(const BYTE* p) {
  return SBlock{static_cast<DWORD>(p[0]) << 24 | static_cast<DWORD>(p[1]) << 16 |
                    static_cast<DWORD>(p[2]) << 8 | p[3],
                static_cast<DWORD>(p[4]) << 24 | static_cast<DWORD>(p[5]) << 16 |
                    static_cast<DWORD>(p[6]) << 8 | p[7]};
}

void Store(const SBlock& block, BYTE* p) {
  for (int i = 0; i < 4; ++i) {
    p[i] = static_cast<BYTE>(block.left >> (24 - 8 * i));
    p[4 + i] = static_cast<BYTE>(block.right >> (24 - 8 * i));
  }
}

SBlock Xor(const SBlock& a, const SBlock& b) { return SBlock{a.left ^ b.left, a.right ^ b.right}; }

// Characters that differ only above their low 8 bits become the same byte: U+0141 and U+0041 both
// give 0x41.
std::vector<BYTE> KeyBytes(const MString& key) {
  std::vector<BYTE> bytes;
  const TCHAR* text = key;
  for (int i = 0; i < key.GetLength(); ++i) bytes.push_back(static_cast<BYTE>(text[i]));
  return bytes;
}

// Lower-case digits give -1 as well, so DecryptText reads only what EncryptText writes.
int HexValue(TCHAR c) {
  if (c >= _T('0') && c <= _T('9')) return c - _T('0');
  if (c >= _T('A') && c <= _T('F')) return c - _T('A') + 10;
  return -1;
}

}  // namespace

cBlowfish::cBlowfish(const MString& key, const SBlock& initialVector)
    : cBlowfish(KeyBytes(key), initialVector) {}

// Taking the vector by reference keeps the temporary from KeyBytes alive until the base class has
// been built from it.
cBlowfish::cBlowfish(const std::vector<BYTE>& key, const SBlock& initialVector)
    : cBlowfish(key.data(), key.size(), initialVector) {}

cBlowfish::cBlowfish(const BYTE* key, size_t keyLength, const SBlock& initialVector)
    : MBlowfish(key, keyLength), m_initial(initialVector) {}

void cBlowfish::EncryptBlock(SBlock& block) const {
  MBlowfish::EncryptBlock(block.left, block.right);
}

void cBlowfish::DecryptBlock(SBlock& block) const {
  MBlowfish::DecryptBlock(block.left, block.right);
}

bool cBlowfish::Run(const BYTE* in, BYTE* out, size_t length, int mode, bool encrypt) {
  if (length == 0 || length % 8 != 0) return false;
  SBlock chain = m_initial;
  for (size_t at = 0; at < length; at += 8) {
    // Copied before Store writes the block, which is what lets the in-place forms pass one buffer
    // as both in and out.
    const SBlock input = Load(in + at);
    SBlock output;
    if (mode == CBC) {
      if (encrypt) {
        output = Xor(input, chain);
        EncryptBlock(output);
        chain = output;
      } else {
        output = input;
        DecryptBlock(output);
        output = Xor(output, chain);
        // The chain is the enciphered block in both directions; when deciphering that is the
        // input, not the output.
        chain = input;
      }
    } else if (mode == CFB) {
      SBlock key = chain;
      // CFB enciphers the chain in both directions and XORs it with the data, so DecryptBlock has
      // no part in this mode.
      EncryptBlock(key);
      output = Xor(input, key);
      chain = encrypt ? output : input;
    } else {
      output = input;
      if (encrypt) {
        EncryptBlock(output);
      } else {
        DecryptBlock(output);
      }
    }
    Store(output, out + at);
  }
  return true;
}

bool cBlowfish::Encrypt(BYTE* buffer, size_t length, int mode) {
  return Run(buffer, buffer, length, mode, true);
}
bool cBlowfish::Decrypt(BYTE* buffer, size_t length, int mode) {
  return Run(buffer, buffer, length, mode, false);
}
bool cBlowfish::Encrypt(const BYTE* in, BYTE* out, size_t length, int mode) {
  return Run(in, out, length, mode, true);
}
bool cBlowfish::Decrypt(const BYTE* in, BYTE* out, size_t length, int mode) {
  return Run(in, out, length, mode, false);
}

bool cBlowfish::EncryptText(MString& text, int mode) {
  if (text.GetLength() == 0) return false;
  std::vector<BYTE> bytes = KeyBytes(text);
  // A full block is added when the length already fits: 5 characters become 8 bytes (16 digits), 8
  // become 16 bytes (32 digits). Encrypt therefore cannot refuse the length, and its result is not
  // tested.
  bytes.resize((bytes.size() / 8 + 1) * 8, 0);
  Encrypt(bytes.data(), bytes.size(), mode);
  static const TCHAR kDigits[] = _T("0123456789ABCDEF");
  std::basic_string<TCHAR> hex;
  for (BYTE b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0xF];
  }
  text = MString(hex.c_str());
  return true;
}

bool cBlowfish::DecryptText(MString& text, int mode) {
  // The division drops an odd last digit: 17 digits count as 8 bytes.
  const size_t bytes = static_cast<size_t>(text.GetLength()) / 2;
  if (bytes == 0 || bytes % 8 != 0) return false;
  std::vector<BYTE> data(bytes, 0);
  const TCHAR* digits = text;
  for (size_t i = 0; i < bytes; ++i) {
    int value = 0;
    for (int d = 0; d < 2; ++d) {
      const int v = HexValue(digits[2 * i + d]);
      // A bad digit does not refuse the text: "4G" gives 4 and "G4" gives 0.
      if (v < 0) break;
      value = value * 16 + v;
    }
    data[i] = static_cast<BYTE>(value);
  }
  Decrypt(data.data(), data.size(), mode);
  // The text ends at the first zero byte: the padding goes.
  std::basic_string<TCHAR> plain(data.begin(), data.end());
  text = MString(plain.c_str());
  return true;
}
