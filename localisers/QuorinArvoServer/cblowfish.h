// cBlowfish: the Blowfish block cipher of framework/core (MBlowfish) with three block modes (1 CBC,
// 2 CFB with 64-bit feedback, any other value ECB), in-place and buffer-to-buffer forms and a
// hexadecimal text form. A block is two big-endian 32-bit words, left then right. Every call starts
// its chain from the initial vector given at construction.
#pragma once

#include <cstddef>
#include <vector>

#include "framework/core/mblowfish.h"
#include "framework/core/mstring.h"
#include "platform/types/wintypes.h"

struct SBlock {
  DWORD left = 0;
  DWORD right = 0;
};

class cBlowfish : public MBlowfish {
 public:
  enum Mode { ECB = 0, CBC = 1, CFB = 2 };

  // The key text's characters as bytes (the low 8 bits of each).
  cBlowfish(const MString& key, const SBlock& initialVector);
  // Keys longer than 56 bytes are cut to 56.
  cBlowfish(const BYTE* key, size_t keyLength, const SBlock& initialVector);

  // The length must be a non-zero multiple of 8, else false and nothing changes.
  bool Encrypt(BYTE* buffer, size_t length, int mode);
  bool Decrypt(BYTE* buffer, size_t length, int mode);
  bool Encrypt(const BYTE* in, BYTE* out, size_t length, int mode);
  bool Decrypt(const BYTE* in, BYTE* out, size_t length, int mode);
  // Pads the text's characters (low 8 bits) with 1 to 8 zero bytes to a multiple of 8,
  // enciphers them and replaces the text by their upper-case hexadecimal digits; false for an
  // empty text.
  bool EncryptText(MString& text, int mode);
  // The reverse: false unless half the text length is a non-zero multiple of 8. A digit pair
  // ends early at a character other than 0-9 and A-F.
  bool DecryptText(MString& text, int mode);

  // One block of the bare cipher.
  void EncryptBlock(SBlock& block) const;
  void DecryptBlock(SBlock& block) const;

 private:
  cBlowfish(const std::vector<BYTE>& key, const SBlock& initialVector);
  bool Run(const BYTE* in, BYTE* out, size_t length, int mode, bool encrypt);

  SBlock m_initial;
};
