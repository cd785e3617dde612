// MBlowfish: the Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 56 bytes, the
// P-array and S-boxes starting from the published digits of pi) with its standard key schedule.
// A block is two 32-bit halves, left and right; block modes and text forms belong to its users.
#pragma once

#include <cstddef>
#include <cstdint>

class MBlowfish {
 public:
  static const std::uint32_t kInitialP[18];
  static const std::uint32_t kInitialS[4][256];
  static constexpr std::size_t kMaxKeyBytes = 56;

  // The schedule of key (SetKey).
  MBlowfish(const std::uint8_t* key, std::size_t keyLength) { SetKey(key, keyLength); }

  // The standard key schedule from the initial tables: the P-array XORed with the key bytes
  // taken cyclically, most significant first (a key longer than 56 bytes is cut to 56; an
  // empty one leaves the P-array as it is), then 521 encipherments of a zero block filling the
  // P-array and the S-boxes.
  void SetKey(const std::uint8_t* key, std::size_t keyLength);

  void EncryptBlock(std::uint32_t& left, std::uint32_t& right) const;
  void DecryptBlock(std::uint32_t& left, std::uint32_t& right) const;

 private:
  std::uint32_t F(std::uint32_t x) const;

  std::uint32_t m_p[18];
  std::uint32_t m_s[4][256];
};
