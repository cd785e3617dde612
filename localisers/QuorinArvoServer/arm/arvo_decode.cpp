// Decoding of reply and stream bytes.
#include "localisers/QuorinArvoServer/arm/arvo_decode.h"

#include <cmath>

namespace arvo {

// Each result is one more than the highest word DecodeEncoders reads for that configuration. Codes
// 8Z and 9D use words 0 to 7, so they fall to the default with any unknown code.
int WordsOf(int configuration) {
  switch (configuration) {
    case kConfig9B:
    case kConfig9BZ:
    case kConfig9EZ:
    case kConfig9PZ: return 9;
    case kConfig10E:
    case kConfig10EZ: return 10;
    default: return 8;
  }
}

namespace {

// Half a revolution of an axis in counts, truncated towards zero.
std::int32_t HalfTurn(double resolution) {
  // Avoids a division by zero; a correction of 0 leaves the mean as it is.
  if (resolution <= 0) return 0;
  return static_cast<std::int32_t>(0.5 * 360.0 / resolution);
}

}  // namespace

int DecodeEncoders(const EncoderLayout& layout, const BYTE* words, size_t wordCount,
                   std::int32_t counts[kMaxAxes]) {
  std::int32_t d[10] = {};
  // Words beyond the given count keep the 0 they were initialised with.
  for (size_t i = 0; i < 10 && i < wordCount; ++i) d[i] = ReadInt32(words + 4 * i);
  for (int a = 0; a < kMaxAxes; ++a) counts[a] = 0;
  if (!layout.doubleEncoder) {
    for (int a = 0; a < 6; ++a) counts[a] = d[a];
    return 6;
  }
  const int c = layout.configuration;
  // Axis index (0-based) with the pair its count is the mean of.
  auto mean = [&](int axis, int a, int b, bool correct) {
    counts[axis] = FloorMean(d[a], d[b]);
    // Counts wrap at 32 bits as the encoder's do.
    if (correct && d[b] < d[a]) {
      // A second count below the first means the pair straddles the turn, so the plain mean is
      // half a turn too high. At 0.25 degrees per count a turn is 1440 counts: 1430 and 10 average
      // 720, and taking off 720 gives 0, midway between -10 and 10.
      counts[axis] = static_cast<std::int32_t>(static_cast<std::uint32_t>(counts[axis]) -
                                               static_cast<std::uint32_t>(HalfTurn(layout.resolution[axis])));
    }
  };
  bool nine = c == kConfig9B || c == kConfig9BZ;
  bool ten = c == kConfig10E || c == kConfig10EZ;
  counts[0] = d[0];
  if (nine || ten) mean(1, 1, 8, c == kConfig9B || c == kConfig10E);
  else counts[1] = d[1];
  // Axis 3 is corrected for all four of these configurations, axis 4 for all but 9BZ.
  bool correct34 = c == kConfig9D || c == kConfig9B || c == kConfig10E || c == kConfig9BZ;
  mean(2, 2, 3, correct34);
  mean(3, 4, 5, correct34 && c != kConfig9BZ);
  // The pairs of axes 3 and 4 occupy words 2 to 5, which moves axis 5 to word 6 and axis 6 to word
  // 7.
  counts[4] = d[6];
  if (c == kConfig9EZ) mean(5, 7, 8, false);
  else if (ten) mean(5, 7, 9, c == kConfig10E);
  else counts[5] = d[7];
  if (c == kConfig9PZ) {
    counts[6] = d[8];
    return 7;
  }
  return 6;
}

// An axis read by two encoders counts as flagged when both of its bits are set: a first byte of
// 0x0C flags axis 3, 0x04 does not.
void DecodeReferenceBits(const EncoderLayout& layout, BYTE b0, BYTE b1, int flags[kMaxAxes]) {
  auto bit = [](BYTE b, int n) { return (b >> n) & 1; };
  for (int a = 0; a < kMaxAxes; ++a) flags[a] = 0;
  if (!layout.doubleEncoder) {
    for (int a = 0; a < 6; ++a) flags[a] = bit(b0, a);
    return;
  }
  const int c = layout.configuration;
  flags[0] = bit(b0, 0);
  flags[1] = bit(b0, 1);
  flags[2] = bit(b0, 2) & bit(b0, 3);
  flags[3] = bit(b0, 4) & bit(b0, 5);
  flags[4] = bit(b0, 6);
  flags[5] = bit(b0, 7);
  switch (c) {
    case kConfig9B:
    case kConfig9BZ: flags[1] &= bit(b1, 0); break;
    case kConfig9EZ: flags[5] &= bit(b1, 0); break;
    case kConfig10E:
    case kConfig10EZ:
      flags[1] &= bit(b1, 0);
      flags[5] &= bit(b1, 1);
      break;
    case kConfig9PZ: flags[6] = bit(b1, 0); break;
    default: break;
  }
}

// The table gives the bit for each flag, so a byte of 0x11, bits 4 and 0, sets the first two
// flags.
void DecodeLatchFlags(BYTE byte, int flags[6]) {
  static constexpr int kBits[6] = {4, 0, 5, 1, 6, 7};
  for (int i = 0; i < 6; ++i) flags[i] = (byte >> kBits[i]) & 1;
}

int LatchIndexForE(DWORD mask) {
  for (int i = 0; i < 7; ++i) {
    if (mask == (1u << i)) return i;
  }
  return -1;
}

int LatchIndexForH(DWORD mask) {
  for (int i = 0; i < 6; ++i) {
    if (mask == (1u << i)) return i;
  }
  return mask == 128 ? 7 : 6;
}

// For address 8 the search stops at bit 3, and bit 3 of the first byte is read. The early return
// for address 0 is needed because the search would otherwise find no set bit to end on.
int ButtonState(DWORD address, int polarity, const BYTE* bits, size_t bitCount) {
  if (address == 0) return 0;
  unsigned b = 0;
  while (!((address >> b) & 1)) ++b;
  if (b >= bitCount) return 0;
  int set = (bits[b / 8] >> (b % 8)) & 1;
  if (polarity == 1) return set ? 0 : 1;
  if (polarity == 0) return set;
  return 0;
}

void DecodeTemperatures(std::int16_t t1, std::int16_t t2, double* first, double* second) {
  double a = t1 / 10.0;
  if (a < 5 || a > 50) a = 20.0;
  double b = t2 / 10.0;
  // The fallback is the first temperature after its own check: 215 and 0 give 21.5 twice, while 0
  // and 0 give 20.0 twice.
  if (b < 5 || b > 50) b = a;
  *first = a;
  *second = b;
}

int DecodeSerial(const BYTE digits[6]) {
  int value = 0;
  for (int i = 0; i < 6; ++i) value = value * 10 + (digits[i] - '0');
  return value;
}

}  // namespace arvo
