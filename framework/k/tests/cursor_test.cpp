// The K links' bounded body cursors: the bytes each byte order puts on the wire (worked out by
// hand), a write that does not fit refusing every later write, a read that does not fit
// leaving the cursor where it was.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "framework/k/kcursor.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

template <KByteOrder Order>
Bytes Written() {
  Bytes bytes(11);
  KWriteCursorOf<Order> cursor(bytes.data(), bytes.data() + bytes.size());
  EXPECT_TRUE(cursor.PutU8(0x01));
  EXPECT_TRUE(cursor.PutU16(0x0203));
  EXPECT_TRUE(cursor.PutU32(0x04050607));
  EXPECT_TRUE(cursor.PutI32(-2));
  EXPECT_EQ(cursor.Remaining(), 0u);
  EXPECT_FALSE(cursor.Overflow());
  return bytes;
}

TEST(KCursor, BigEndianPutsTheMostSignificantByteFirst) {
  EXPECT_EQ(Written<KByteOrder::kBigEndian>(),
            (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0xFF, 0xFF, 0xFF, 0xFE}));
}

TEST(KCursor, LittleEndianPutsTheLeastSignificantByteFirst) {
  EXPECT_EQ(Written<KByteOrder::kLittleEndian>(),
            (Bytes{0x01, 0x03, 0x02, 0x07, 0x06, 0x05, 0x04, 0xFE, 0xFF, 0xFF, 0xFF}));
}

TEST(KCursor, ADoubleTravelsAsItsEightBytesInTheOrder) {
  // 1.0 is 0x3FF0000000000000.
  Bytes bytes(8);
  KWriteCursorOf<KByteOrder::kBigEndian> cursor(bytes.data(), bytes.data() + 8);
  ASSERT_TRUE(cursor.PutF64(1.0));
  EXPECT_EQ(bytes, (Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}));
  KReadCursorOf<KByteOrder::kBigEndian> reader(bytes.data(), bytes.data() + 8);
  double value = 0;
  ASSERT_TRUE(reader.GetF64(&value));
  EXPECT_EQ(value, 1.0);
}

TEST(KCursor, AWriteThatDoesNotFitRefusesEveryLaterWrite) {
  Bytes bytes(3, 0xAA);
  KWriteCursorOf<KByteOrder::kLittleEndian> cursor(bytes.data(), bytes.data() + bytes.size());
  EXPECT_FALSE(cursor.PutU32(0x01020304));
  EXPECT_TRUE(cursor.Overflow());
  // It would fit, but the body already has a hole.
  EXPECT_FALSE(cursor.PutU8(0x05));
  EXPECT_FALSE(cursor.PutBytes("x", 1));
  EXPECT_EQ(cursor.Position(), bytes.data());
  EXPECT_EQ(bytes, (Bytes{0xAA, 0xAA, 0xAA}));
}

TEST(KCursor, AReadThatDoesNotFitLeavesTheCursorWhereItWas) {
  const Bytes bytes{0x12, 0x34, 0x56};
  KReadCursorOf<KByteOrder::kBigEndian> cursor(bytes.data(), bytes.data() + bytes.size());
  std::uint32_t wide = 7;
  EXPECT_FALSE(cursor.GetU32(&wide));
  EXPECT_EQ(wide, 7u);
  EXPECT_EQ(cursor.Remaining(), 3u);
  std::uint16_t narrow = 0;
  ASSERT_TRUE(cursor.GetU16(&narrow));
  EXPECT_EQ(narrow, 0x1234);
  EXPECT_FALSE(cursor.Skip(2));
  EXPECT_TRUE(cursor.Skip(1));
  EXPECT_EQ(cursor.Remaining(), 0u);
}

}  // namespace
