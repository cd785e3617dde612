// Output enciphering: the driver's Blowfish against an implementation written here from the
// cipher's published definition (its tables computed from pi in the test), the published
// test vectors, round trips in every mode, and the length and text rules.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "localisers/QuorinArvoServer/cblowfish.h"

namespace {

// The fractional hexadecimal digits of pi, 32 bits a word, by Machin's formula
// pi = 16 atan(1/5) - 4 atan(1/239) in fixed point (word 0 the integer part).
class Fixed {
 public:
  // The value is the sum of w[i] / 2^(32 i), most significant word first. Add and Subtract index
  // the other operand by this object's size, so both need the same number of words.
  explicit Fixed(size_t words) : w(words, 0) {}
  // Long division from the most significant word, with the remainder carried into the next.
  // Because the remainder is smaller than d, each quotient fits 32 bits. Dividing 1 by 2 gives
  // word 0 = 0 with remainder 1, then word 1 = 0x80000000. The last remainder is discarded, so
  // results are cut, and d must not be zero.
  void DivideBy(uint32_t d) {
    uint64_t rest = 0;
    for (uint32_t& word : w) {
      const uint64_t value = rest << 32 | word;
      word = static_cast<uint32_t>(value / d);
      rest = value % d;
    }
  }
  void Add(const Fixed& o) {
    uint64_t carry = 0;
    for (size_t i = w.size(); i-- > 0;) {
      const uint64_t sum = uint64_t{w[i]} + o.w[i] + carry;
      w[i] = static_cast<uint32_t>(sum);
      carry = sum >> 32;
    }
  }
  // Works from the least significant word and lends 2^32 to a word that goes negative. With two
  // words, {1, 0} minus {0, 1} gives 0xFFFFFFFF with a borrow, then 0. The other operand must not
  // be the larger one, as a borrow out of word 0 is lost.
  void Subtract(const Fixed& o) {
    int64_t borrow = 0;
    for (size_t i = w.size(); i-- > 0;) {
      int64_t diff = int64_t{w[i]} - o.w[i] - borrow;
      borrow = diff < 0;
      if (diff < 0) diff += int64_t{1} << 32;
      w[i] = static_cast<uint32_t>(diff);
    }
  }
  void MultiplyBy(uint32_t m) {
    uint64_t carry = 0;
    for (size_t i = w.size(); i-- > 0;) {
      // Cannot overflow: the largest 32-bit product plus the largest carry still fits 64 bits.
      const uint64_t product = uint64_t{w[i]} * m + carry;
      w[i] = static_cast<uint32_t>(product);
      carry = product >> 32;
    }
  }
  bool IsZero() const {
    for (uint32_t word : w) {
      if (word) return false;
    }
    return true;
  }
  std::vector<uint32_t> w;
};

// Sums the series 1/x - 1/(3x^3) + 1/(5x^5) - ..., with power holding 1/x^(2k+1). For x = 5 the
// first terms are 1/5, 1/375 and 1/15625. The loop ends because the truncating division finally
// brings power to zero. x * x must fit 32 bits, which 239 * 239 = 57121 does.
Fixed ArcTanInverse(uint32_t x, size_t words) {
  Fixed sum(words);
  Fixed power(words);
  power.w[0] = 1;
  power.DivideBy(x);
  for (uint32_t k = 0; !power.IsZero(); ++k) {
    Fixed term = power;
    term.DivideBy(2 * k + 1);
    if (k % 2 == 0) {
      sum.Add(term);
    } else {
      sum.Subtract(term);
    }
    power.DivideBy(x * x);
  }
  return sum;
}

std::vector<uint32_t> PiWords(size_t count) {
  // The extra low words absorb the truncation errors of the many divisions. They are cut off at
  // the return together with word 0, the integer 3.
  const size_t words = count + 5;
  Fixed pi = ArcTanInverse(5, words);
  pi.MultiplyBy(16);
  Fixed small = ArcTanInverse(239, words);
  small.MultiplyBy(4);
  pi.Subtract(small);
  return std::vector<uint32_t>(pi.w.begin() + 1, pi.w.begin() + 1 + static_cast<long>(count));
}

// Blowfish as published: 16 rounds of F on the left half, P17 and P18 whitening, the key
// schedule that enciphers the zero block through the P-array and the S-boxes.
struct ReferenceBlowfish {
  std::array<uint32_t, 18> p;
  std::array<std::array<uint32_t, 256>, 4> s;

  ReferenceBlowfish(const std::vector<uint8_t>& key) {
    // Computed once and shared by all later keys, since the series is slow and its digits do not
    // depend on the key. The first 18 words fill the P-array and the next 1024 the four boxes in
    // turn.
    static const std::vector<uint32_t> digits = PiWords(18 + 1024);
    for (int i = 0; i < 18; ++i) p[i] = digits[i];
    for (int b = 0; b < 4; ++b) {
      for (int i = 0; i < 256; ++i) s[b][i] = digits[18 + 256 * b + i];
    }
    const size_t n = std::min<size_t>(key.size(), 56);
    // k runs on across the words, so a short key repeats without a break. For 't', 'q', 'w' the
    // first word is 0x74717774 and the second 0x71777471. The key must not be empty, because its
    // length is the modulus.
    for (int i = 0, k = 0; i < 18; ++i) {
      uint32_t word = 0;
      for (int j = 0; j < 4; ++j, k = (k + 1) % static_cast<int>(n)) word = word << 8 | key[k];
      p[i] ^= word;
    }
    // The halves are never reset: each result is the next input, from the P-array on into the
    // boxes. Every call already works with the entries replaced so far, so the order of these
    // loops is part of the cipher.
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
      Encrypt(l, r);
      p[i] = l;
      p[i + 1] = r;
    }
    for (auto& box : s) {
      for (int i = 0; i < 256; i += 2) {
        Encrypt(l, r);
        box[i] = l;
        box[i + 1] = r;
      }
    }
  }
  uint32_t F(uint32_t x) const {
    // The conversions to uint8_t keep the low byte of each shift, so a is the top byte of x. The
    // additions below rely on wrapping at 2^32.
    const uint8_t a = x >> 24, b = x >> 16, c = x >> 8, d = x;
    return ((s[0][a] + s[1][b]) ^ s[2][c]) + s[3][d];
  }
  void Encrypt(uint32_t& l, uint32_t& r) const {
    // Each pass does two rounds with the roles of the halves exchanged, which saves the swap after
    // every round. The single swap at the end puts the halves in their published output order.
    for (int i = 0; i < 16; i += 2) {
      l ^= p[i];
      r ^= F(l);
      r ^= p[i + 1];
      l ^= F(r);
    }
    l ^= p[16];
    r ^= p[17];
    std::swap(l, r);
  }
  uint64_t Encrypt(uint64_t block) const {
    uint32_t l = block >> 32, r = static_cast<uint32_t>(block);
    Encrypt(l, r);
    return uint64_t{l} << 32 | r;
  }
};

uint64_t BigEndian(const uint8_t* b) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | b[i];
  return v;
}

void PutBigEndian(uint64_t v, uint8_t* b) {
  for (int i = 7; i >= 0; --i, v >>= 8) b[i] = static_cast<uint8_t>(v);
}

std::vector<uint8_t> Bytes(uint64_t v) {
  std::vector<uint8_t> b(8);
  PutBigEndian(v, b.data());
  return b;
}

TEST(Cipher, TablesAreTheDigitsOfPi) {
  // The digits are checked in the same layout in which the reference constructor uses them, the
  // P-array first and then box after box.
  const std::vector<uint32_t> digits = PiWords(18 + 1024);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(cBlowfish::kInitialP[i], digits[i]) << "P" << i + 1;
  for (int b = 0; b < 4; ++b) {
    for (int i = 0; i < 256; ++i) {
      ASSERT_EQ(cBlowfish::kInitialS[b][i], digits[18 + 256 * b + i]) << "S" << b + 1 << "[" << i << "]";
    }
  }
}

// Holds both implementations to the same outside values. This is what entitles the later tests to
// take the reference's output as correct.
TEST(Cipher, PublishedVectors) {
  struct Row {
    uint64_t key, plain, cipher;
  } rows[] = {
      {0x0000000000000000, 0x0000000000000000, 0x4EF997456198DD78},
      {0xFFFFFFFFFFFFFFFF, 0xFFFFFFFFFFFFFFFF, 0x51866FD5B85ECB8A},
      {0x3000000000000000, 0x1000000000000001, 0x7D856F9A613063F2},
      {0x1111111111111111, 0x1111111111111111, 0x2466DD878B963C9D},
  };
  for (const Row& row : rows) {
    const std::vector<uint8_t> key = Bytes(row.key);
    EXPECT_EQ(ReferenceBlowfish(key).Encrypt(row.plain), row.cipher) << std::hex << row.key;
    cBlowfish cipher(key.data(), key.size(), SBlock{});
    SBlock block{static_cast<DWORD>(row.plain >> 32), static_cast<DWORD>(row.plain)};
    cipher.EncryptBlock(block);
    EXPECT_EQ(uint64_t{block.left} << 32 | block.right, row.cipher) << std::hex << row.key;
    cipher.DecryptBlock(block);
    EXPECT_EQ(uint64_t{block.left} << 32 | block.right, row.plain);
  }
}

// The three modes by their definitions over the reference block cipher.
std::vector<uint8_t> ReferenceEncrypt(const ReferenceBlowfish& bf, std::vector<uint8_t> data,
                                      int mode, uint64_t iv) {
  uint64_t chain = iv;
  for (size_t at = 0; at < data.size(); at += 8) {
    // Eight bytes are read at each step, so the length of the data must be a multiple of 8.
    const uint64_t in = BigEndian(&data[at]);
    uint64_t out;
    // Mode 1 mixes the previous output into the input before enciphering. Mode 2 enciphers the
    // previous output and mixes the input in afterwards. In both, the chain starts from iv; the
    // remaining mode ignores it.
    if (mode == 1) {
      out = bf.Encrypt(in ^ chain);
      chain = out;
    } else if (mode == 2) {
      out = in ^ bf.Encrypt(chain);
      chain = out;
    } else {
      out = bf.Encrypt(in);
    }
    PutBigEndian(out, &data[at]);
  }
  return data;
}

TEST(Cipher, AgreesWithTheReferenceAndRoundTripsInEveryMode) {
  // The fixed seed makes a failure repeatable. Keys of 1 to 60 bytes also cross the 56-byte limit,
  // and the data is 8 to 96 bytes long.
  std::mt19937 random(20240601);
  for (int round = 0; round < 40; ++round) {
    std::vector<uint8_t> key(1 + random() % 60);
    for (uint8_t& b : key) b = static_cast<uint8_t>(random());
    const SBlock iv{static_cast<DWORD>(random()), static_cast<DWORD>(random())};
    std::vector<uint8_t> data(8 * (1 + random() % 12));
    for (uint8_t& b : data) b = static_cast<uint8_t>(random());
    const ReferenceBlowfish reference(key);
    for (int mode : {0, 1, 2, 7}) {
      cBlowfish cipher(key.data(), key.size(), iv);
      std::vector<uint8_t> out(data.size());
      ASSERT_TRUE(cipher.Encrypt(data.data(), out.data(), data.size(), mode));
      // Any mode other than 1 or 2 is expected to act as mode 0, which the 7 in the list
      // exercises.
      const int definition = mode == 1 || mode == 2 ? mode : 0;
      EXPECT_EQ(out, ReferenceEncrypt(reference, data, definition,
                                      uint64_t{iv.left} << 32 | iv.right))
          << "mode " << mode << " round " << round;
      cBlowfish other(key.data(), key.size(), iv);
      ASSERT_TRUE(other.Decrypt(out.data(), out.size(), mode));
      EXPECT_EQ(out, data) << "mode " << mode;
      std::vector<uint8_t> inPlace = data;
      ASSERT_TRUE(cipher.Encrypt(inPlace.data(), inPlace.size(), mode));
      // The same object deciphers what it has just enciphered. In the chained modes this works
      // only if each call begins again from iv instead of the chain left by the call before.
      ASSERT_TRUE(cipher.Decrypt(inPlace.data(), inPlace.size(), mode)) << "a call starts anew";
      EXPECT_EQ(inPlace, data);
    }
  }
}

// A refused call returns false and must leave the buffer as it was. Length 0 is refused too,
// although it is a multiple of 8.
TEST(Cipher, LengthsThatAreNoMultipleOfEightAreRefused) {
  const std::vector<uint8_t> key{'t', 'q', 'w'};
  cBlowfish cipher(key.data(), key.size(), SBlock{});
  std::vector<uint8_t> data(16, 0x5A);
  for (size_t length : {size_t{0}, size_t{12}, size_t{7}}) {
    std::vector<uint8_t> copy = data;
    EXPECT_FALSE(cipher.Encrypt(copy.data(), length, 0)) << length;
    EXPECT_FALSE(cipher.Decrypt(copy.data(), length, 1)) << length;
    EXPECT_EQ(copy, data);
  }
}

TEST(Cipher, KeysBeyondFiftySixBytesAreCut) {
  std::vector<uint8_t> key(60);
  // Gives every key byte a different value. The key schedule takes 72 bytes from the repeated key,
  // so bytes 56 to 59 would change the result if they were used.
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(i * 7 + 1);
  std::vector<uint8_t> data(24, 0x11);
  std::vector<uint8_t> a = data, b = data;
  cBlowfish(key.data(), 60, SBlock{}).Encrypt(a.data(), a.size(), 0);
  cBlowfish(key.data(), 56, SBlock{}).Encrypt(b.data(), b.size(), 0);
  EXPECT_EQ(a, b);
  // Guards the comparison above, which would also hold if both calls had refused and left the data
  // alone.
  EXPECT_NE(a, data);
}

TEST(Cipher, TextForm) {
  cBlowfish cipher(MString(_T("tqw")), SBlock{});
  MString text(_T("ABCDEFGH"));
  ASSERT_TRUE(cipher.EncryptText(text, 1));
  // Text that already fills a block still gets a whole block of padding: 8 characters become 16
  // bytes and so 32 hexadecimal digits. The three characters further down become 8 bytes and 16
  // digits. Deciphering takes the zero bytes off again.
  EXPECT_EQ(text.GetLength(), 32) << "eight characters get eight zero bytes";
  const std::vector<uint8_t> key{'t', 'q', 'w'};
  std::vector<uint8_t> plain{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0, 0, 0, 0, 0, 0, 0, 0};
  const std::vector<uint8_t> expected = ReferenceEncrypt(ReferenceBlowfish(key), plain, 1, 0);
  MString hex;
  for (uint8_t b : expected) {
    MString pair;
    pair.Format(_T("%02X"), b);
    hex += pair;
  }
  EXPECT_TRUE(text == hex);
  ASSERT_TRUE(cipher.DecryptText(text, 1));
  EXPECT_TRUE(text == MString(_T("ABCDEFGH")));

  MString empty;
  EXPECT_FALSE(cipher.EncryptText(empty, 0));
  MString twelve(_T("0123456789ABCDEF01234567"));
  EXPECT_FALSE(cipher.DecryptText(twelve, 0)) << "24 digits are 12 bytes";
  EXPECT_TRUE(twelve == MString(_T("0123456789ABCDEF01234567")));
  MString short_(_T("abc"));
  ASSERT_TRUE(cipher.EncryptText(short_, 2));
  EXPECT_EQ(short_.GetLength(), 16);
  ASSERT_TRUE(cipher.DecryptText(short_, 2));
  EXPECT_TRUE(short_ == MString(_T("abc")));
}

}  // namespace
