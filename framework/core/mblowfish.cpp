#include "framework/core/mblowfish.h"

#include <cstring>
#include <utility>

void MBlowfish::SetKey(const std::uint8_t* key, std::size_t keyLength) {
  if (keyLength > kMaxKeyBytes) keyLength = kMaxKeyBytes;
  std::memcpy(m_p, kInitialP, sizeof(m_p));
  std::memcpy(m_s, kInitialS, sizeof(m_s));
  if (keyLength > 0) {
    std::size_t k = 0;
    for (std::uint32_t& p : m_p) {
      std::uint32_t word = 0;
      for (int b = 0; b < 4; ++b) {
        word = word << 8 | key[k];
        k = (k + 1) % keyLength;
      }
      p ^= word;
    }
  }
  std::uint32_t left = 0, right = 0;
  for (int i = 0; i < 18; i += 2) {
    EncryptBlock(left, right);
    m_p[i] = left;
    m_p[i + 1] = right;
  }
  for (auto& box : m_s) {
    for (int i = 0; i < 256; i += 2) {
      EncryptBlock(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

std::uint32_t MBlowfish::F(std::uint32_t x) const {
  return ((m_s[0][x >> 24] + m_s[1][(x >> 16) & 0xFF]) ^ m_s[2][(x >> 8) & 0xFF]) +
         m_s[3][x & 0xFF];
}

void MBlowfish::EncryptBlock(std::uint32_t& left, std::uint32_t& right) const {
  for (int i = 0; i < 16; ++i) {
    left ^= m_p[i];
    right ^= F(left);
    std::swap(left, right);
  }
  std::swap(left, right);
  right ^= m_p[16];
  left ^= m_p[17];
}

void MBlowfish::DecryptBlock(std::uint32_t& left, std::uint32_t& right) const {
  for (int i = 17; i > 1; --i) {
    left ^= m_p[i];
    right ^= F(left);
    std::swap(left, right);
  }
  std::swap(left, right);
  right ^= m_p[1];
  left ^= m_p[0];
}
