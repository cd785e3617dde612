// Decoding of encoder words per configuration, reference bits, latches, buttons, temperatures
// and serial numbers.
#include <gtest/gtest.h>

#include <vector>

#include "localisers/QuorinArvoServer/arm/arvo_decode.h"

namespace arvo {
namespace {

// Feeds hand-made payloads to the decoding functions and compares the results with values worked
// out by hand. A helper turns a list of 32-bit words into the little-endian bytes the decoder
// reads. The encoder and reference tests reuse one layout and change its configuration between
// calls, so the order of the steps matters there. The remaining tests need no setup.
std::vector<BYTE> Words(const std::vector<std::int32_t>& words) {
  std::vector<BYTE> bytes;
  for (std::int32_t w : words) {
    auto u = static_cast<std::uint32_t>(w);
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(u >> (8 * i)));
  }
  return bytes;
}

TEST(Decode, FloorMean) {
  // The mean is -0.5 and must round down to -1, where plain integer division would give 0.
  EXPECT_EQ(FloorMean(-3, 2), -1);
  EXPECT_EQ(FloorMean(7, 8), 7);
  // The sum of two such values does not fit in 32 bits, so the mean must not be formed by a 32-bit
  // addition.
  EXPECT_EQ(FloorMean(INT32_MAX, INT32_MAX), INT32_MAX);
  EXPECT_EQ(FloorMean(INT32_MIN, INT32_MIN), INT32_MIN);
}

TEST(Decode, EncoderConfigurations) {
  // Words d0..d9 = 100, 200, ..., with d8 = 150 below d1 and d9 = 900 above d7.
  const std::vector<std::int32_t> d = {100, 200, 300, 301, 400, 402, 600, 700, 150, 900};
  EncoderLayout layout;
  layout.doubleEncoder = true;
  for (double& r : layout.resolution) r = 0.01;  // half a turn: 18000 counts
  struct Row {
    int configuration;
    std::int32_t axes[7];
    int count;
  };
  // The paired words d2, d3 and d4, d5 give 300.5, rounded down to 300, and 401. "9B" pairs d1
  // with d8: (200 + 150) / 2 = 175, less half a turn because d8 is lower; "9BZ" leaves that out.
  // "10E" also pairs d7 with d9: (700 + 900) / 2 = 800, with nothing taken off because d9 is
  // higher. "9PZ" takes d8 as a seventh axis.
  const Row rows[] = {
      {kConfig8Z, {100, 200, 300, 401, 600, 700, 0}, 6},
      {kConfig9D, {100, 200, 300, 401, 600, 700, 0}, 6},
      {kConfig9B, {100, 175 - 18000, 300, 401, 600, 700, 0}, 6},
      {kConfig9BZ, {100, 175, 300, 401, 600, 700, 0}, 6},
      {kConfig9EZ, {100, 200, 300, 401, 600, 425, 0}, 6},
      {kConfig10E, {100, 175 - 18000, 300, 401, 600, 800, 0}, 6},
      {kConfig10EZ, {100, 175, 300, 401, 600, 800, 0}, 6},
      {kConfig9PZ, {100, 200, 300, 401, 600, 700, 150}, 7},
  };
  auto bytes = Words(d);
  for (const Row& row : rows) {
    layout.configuration = row.configuration;
    std::int32_t counts[kMaxAxes];
    EXPECT_EQ(DecodeEncoders(layout, bytes.data(), d.size(), counts), row.count);
    for (int a = 0; a < 7; ++a) EXPECT_EQ(counts[a], row.axes[a]) << row.configuration << "/" << a;
  }
  // A lower second word of a corrected pair: "9D" lowers axes 3 and 4.
  auto lower = Words({0, 0, 300, 299, 400, 398, 0, 0});
  layout.configuration = kConfig9D;
  std::int32_t counts[kMaxAxes];
  DecodeEncoders(layout, lower.data(), 8, counts);
  // (300 + 299) / 2 rounds down to 299 before the half turn comes off.
  EXPECT_EQ(counts[2], 299 - 18000);
  EXPECT_EQ(counts[3], 399 - 18000);
  // Near the lowest count the correction wraps round, as the encoder's 32-bit count does.
  auto lowest = Words({0, 0, INT32_MIN + 10, INT32_MIN + 9, 0, 0, 0, 0});
  DecodeEncoders(layout, lowest.data(), 8, counts);
  // The mean is INT32_MIN + 9; taking 18000 off passes the lower end and comes out at INT32_MAX -
  // 17990.
  EXPECT_EQ(counts[2], INT32_MAX - 18000 + 10);
  layout.doubleEncoder = false;
  layout.configuration = kConfig9PZ;
  EXPECT_EQ(DecodeEncoders(layout, bytes.data(), 6, counts), 6) << "single encoders: six words";
  // With single encoders the configuration is not applied: axis 4 is the word d3 itself, not the
  // mean 401.
  EXPECT_EQ(counts[3], 301);
}

TEST(Decode, ReferenceBits) {
  EncoderLayout layout;
  int flags[kMaxAxes];
  // 0x2A has bits 1, 3 and 5 set, so axes 2, 4 and 6 are flagged; the second byte has no effect
  // with single encoders.
  DecodeReferenceBits(layout, 0x2A, 0xFF, flags);
  EXPECT_EQ(std::vector<int>(flags, flags + 7), (std::vector<int>{0, 1, 0, 1, 0, 1, 0}));
  layout.doubleEncoder = true;
  layout.configuration = kConfig10E;
  DecodeReferenceBits(layout, 0xFF, 0x01, flags);
  // Axis 6 stays unflagged although the first byte is full: its second encoder has its bit in the
  // second byte, where only bit 0 is set.
  EXPECT_EQ(std::vector<int>(flags, flags + 7), (std::vector<int>{1, 1, 1, 1, 1, 0, 0}));
  layout.configuration = kConfig9PZ;
  DecodeReferenceBits(layout, 0x0B, 0x01, flags);  // bit 3 without bit 2: axis 3 not flagged
  EXPECT_EQ(std::vector<int>(flags, flags + 7), (std::vector<int>{1, 1, 0, 0, 0, 0, 1}));
}

TEST(Decode, LatchesButtonsTemperaturesSerial) {
  int latch[6];
  // Bits 0 and 4 are set, and bit 4 lands in the second place, so bit number and index differ.
  DecodeLatchFlags(0x11, latch);
  EXPECT_EQ(std::vector<int>(latch, latch + 6), (std::vector<int>{1, 1, 0, 0, 0, 0}));
  for (int i = 0; i < 7; ++i) EXPECT_EQ(LatchIndexForE(1u << i), i);
  EXPECT_EQ(LatchIndexForE(128), -1);
  EXPECT_EQ(LatchIndexForE(3), -1);
  EXPECT_EQ(LatchIndexForH(32), 5);
  EXPECT_EQ(LatchIndexForH(128), 7);
  EXPECT_EQ(LatchIndexForH(64), 6);
  // Several bits at once give 6 here, the same index as bit 6 alone, while the E variant answers
  // -1.
  EXPECT_EQ(LatchIndexForH(5), 6);

  const BYTE bits[4] = {0x00, 0x02, 0x00, 0x80};  // bits 9 and 31 set
  EXPECT_EQ(ButtonState(1u << 9, 0, bits, 32), 1);
  EXPECT_EQ(ButtonState(1u << 9, 1, bits, 32), 0);
  EXPECT_EQ(ButtonState(0x300, 0, bits, 32), 0) << "the lowest set bit of the address";
  // Polarity 1 inverts the reading: bit 8 is clear, so the state is 1.
  EXPECT_EQ(ButtonState(1u << 8, 1, bits, 32), 1);
  EXPECT_EQ(ButtonState(1u << 31, 0, bits, 32), 1);
  EXPECT_EQ(ButtonState(1u << 9, 5, bits, 32), 0);

  double t1, t2;
  // Readings are tenths of a degree, as 230 giving 23.0 shows; 510 and 40 do not come out as 51.0
  // and 4.0 but are replaced.
  DecodeTemperatures(495, 510, &t1, &t2);
  EXPECT_DOUBLE_EQ(t1, 49.5);
  EXPECT_DOUBLE_EQ(t2, 49.5);
  DecodeTemperatures(40, 230, &t1, &t2);
  EXPECT_DOUBLE_EQ(t1, 20.0);
  EXPECT_DOUBLE_EQ(t2, 23.0);
  const BYTE digits[6] = {'0', '0', '1', '2', '3', '4'};
  EXPECT_EQ(DecodeSerial(digits), 1234);
}

}  // namespace
}  // namespace arvo
