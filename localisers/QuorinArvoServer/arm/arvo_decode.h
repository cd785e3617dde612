// Decoding of the arm's replies and stream frames: encoder words into joint counts per encoder
// configuration, reference bits, latch flags and indexes, button bits, temperatures, serial
// numbers. Pure functions over bytes in memory; every reader is given the bytes it may read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/types/wintypes.h"

namespace arvo {

inline constexpr int kMaxAxes = 7;

// Encoder configuration codes and the word counts W of their stream frames.
enum EncoderConfiguration : int {
  kConfig8Z = 0, kConfig9D = 1, kConfig9B = 2, kConfig9BZ = 3,
  kConfig9EZ = 4, kConfig10E = 5, kConfig10EZ = 6, kConfig9PZ = 7,
};
int WordsOf(int configuration);

// avg(a, b) rounded towards minus infinity, without overflow.
inline std::int32_t FloorMean(std::int32_t a, std::int32_t b) {
  return (a & b) + ((a ^ b) >> 1);
}

// Little-endian fields.
inline std::int32_t ReadInt32(const BYTE* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) |
                                   (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) |
                                   (static_cast<std::uint32_t>(p[3]) << 24));
}
inline std::uint16_t ReadUInt16(const BYTE* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::int16_t ReadInt16(const BYTE* p) { return static_cast<std::int16_t>(ReadUInt16(p)); }

struct EncoderLayout {
  bool doubleEncoder = false;  // "[Doppio Encoder]" 1
  int configuration = kConfig8Z;
  double resolution[kMaxAxes] = {};  // degrees per count
};

// Joint counts from `words` little-endian 32-bit words (6 for single encoders, W otherwise;
// missing words read as 0). Returns the number of axes filled (6, or 7 for configuration 7).
int DecodeEncoders(const EncoderLayout& layout, const BYTE* words, size_t wordCount,
                   std::int32_t counts[kMaxAxes]);

// Seven reference flags (1 flagged) from the two reference bytes.
void DecodeReferenceBits(const EncoderLayout& layout, BYTE byte0, BYTE byte1, int flags[kMaxAxes]);

// Six flags: bits 4, 0, 5, 1, 6, 7.
void DecodeLatchFlags(BYTE byte, int flags[6]);

// The 'E' latch index of a mask (1, 2, ..., 64 give 0..6), or -1 for any other mask.
int LatchIndexForE(DWORD mask);
// The 'H' latch index: 1..32 give 0..5, 128 gives 7, anything else 6.
int LatchIndexForH(DWORD mask);

// 1 or 0: the input bit at the lowest set bit of address, with polarity 1 (reports a clear
// bit) or 0 (reports a set bit); any other polarity reports 0. bits holds bitCount bits.
int ButtonState(DWORD address, int polarity, const BYTE* bits, size_t bitCount);

// Degrees from tenths, with the fallbacks: t1 20.0 outside [5, 50], t2 the first temperature.
void DecodeTemperatures(std::int16_t t1, std::int16_t t2, double* first, double* second);

// The number six ASCII digits spell.
int DecodeSerial(const BYTE digits[6]);

}  // namespace arvo
