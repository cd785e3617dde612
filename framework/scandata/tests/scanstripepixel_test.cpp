// MScanStripePixel: initial values, copies of its pixels and the binary versions written and read.
#include "framework/scandata/mscanstripepixel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "support/scanbytes.h"

namespace {

// Serialises through an in-memory filer that has no input side. A failed write is recorded as a
// test failure without stopping the test, so the bytes produced up to then are still returned.
std::vector<std::uint8_t> Written(const MScanStripePixel& s) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE(s.WriteBinary(filer));
  return out.Bytes();
}

// Sets *used whether or not the read succeeds, so the pointer must not be null. Callers compare it
// with the record size to prove that no byte was left over.
bool ReadFrom(const std::vector<std::uint8_t>& bytes, MScanStripePixel& s, std::size_t* used) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = s.ReadBinary(filer);
  *used = in.Position();
  return ok;
}

// Appends 40 bytes: version 1, point 17, floats 4 + 4, small integers 1 + 2 + 2 + 1, double 8. The
// order differs from the MScanPixel constructor, which takes 99 before 0.5 and 2 before 1.
ScanBytes& PixelRecord(ScanBytes& b, double u, double v) {
  return b.Byte(8).Point2D(u, v).Float(0.5f).Float(99.0f).Byte(1).Short(2).Short(3).Byte(4).Double(0.75);
}

MScanStripePixel SampleStripePixel() {
  MScanStripePixel s;
  MScanPixel px(MPoint2D(10, 20), 99.0f, 0.5f, 2, 1);
  px.SetReflectivity(3);
  px.SetBackgroundLevel(4);
  px.SetRelativeCaptureTime(0.75);
  s.GetPixels().Add(px);
  s.SetImageNumber(5);
  s.SetChannelNumber(1);
  s.SetTriggerNumber(6);
  s.SetTemperature(22.5);
  // The two flags get opposite values, so swapping them in the record would change the bytes.
  s.SetEALP(true);
  s.SetDLPC(false);
  s.GetRegionOfInterest().Add(MPoint2D(7, 8));
  s.SetRSW(9);
  s.SetFrequency(150.0);
  s.SetReserved(0xABCD);
  return s;
}

TEST(ScanStripePixel, InitialValuesAndClear) {
  MScanStripePixel s;
  EXPECT_EQ(s.GetImageNumber(), -1);
  EXPECT_EQ(s.GetChannelNumber(), 0);
  EXPECT_EQ(s.GetTriggerNumber(), -1);
  EXPECT_EQ(s.GetTemperature(), -273.15);
  EXPECT_EQ(s.GetRSW(), 0);
  EXPECT_EQ(s.GetFrequency(), 25.0);
  EXPECT_EQ(s.GetReserved(), 0u);

  s = SampleStripePixel();
  EXPECT_EQ(s.GetReserved(), 0xABCDu);  // assignment copies the reserved word
  s.Clear();
  EXPECT_EQ(s.GetPixels().GetSize(), 0);
  EXPECT_EQ(s.GetTemperature(), -273.15);
  EXPECT_EQ(s.GetImageNumber(), -1);
  EXPECT_EQ(s.GetChannelNumber(), 0);
  EXPECT_EQ(s.GetTriggerNumber(), -1);
  EXPECT_TRUE(s.GetEALP());  // kept
  EXPECT_EQ(s.GetRSW(), 9);
  EXPECT_EQ(s.GetRegionOfInterest().GetSize(), 1);
}

TEST(ScanStripePixel, CopyPixelsTo) {
  const MScanStripePixel s = SampleStripePixel();
  MArray<MScanPixel> target;
  target.Add(MScanPixel());
  // With true the pixels are appended: the placeholder stays at index 0 and the sample lands at
  // index 1. With false the two old entries are replaced, leaving one.
  EXPECT_TRUE(s.CopyPixelsTo(target, true));
  EXPECT_EQ(target.GetSize(), 2);
  EXPECT_TRUE(target[1].GetCoordinate() == MPoint2D(10, 20));
  EXPECT_TRUE(s.CopyPixelsTo(target, false));
  EXPECT_EQ(target.GetSize(), 1);
}

TEST(ScanStripePixel, WritesVersion9WithoutTheReservedWord) {
  const MScanStripePixel s = SampleStripePixel();
  ScanBytes expected;
  expected.Byte(9).Long(1);
  PixelRecord(expected, 10, 20);
  expected.Long(5).Long(1).Long(6).Double(22.5).Bool(true).Bool(false).Long(1).Point2D(7, 8);
  expected.Long(9).Double(150.0);
  const auto bytes = Written(s);
  EXPECT_EQ(bytes, expected.bytes);

  MScanStripePixel back;
  std::size_t used = 0;
  ASSERT_TRUE(ReadFrom(bytes, back, &used));
  EXPECT_EQ(used, bytes.size());
  // Writing the reread stripe again compares all stored fields at once, down to the bits of the
  // doubles.
  EXPECT_EQ(Written(back), bytes);
  EXPECT_EQ(back.GetReserved(), 0u);
}

TEST(ScanStripePixel, ReadsOlderVersions) {
  struct Case {
    std::uint8_t version;
    LONG channel, trigger;
    double temperature;
    bool ealp;
    int roi;
  };
  // The target starts with these values for what a version lacks.
  const Case cases[] = {
      {1, 0, -1, -5.0, false, 3}, {2, 1, -1, -5.0, false, 3}, {3, 1, 6, -5.0, false, 3},
      {4, 1, 6, -5.0, false, 3},  {5, 1, 6, -5.0, false, 3},  {6, 1, 6, 22.5, false, 3},
      {7, 1, 6, 22.5, true, 3},   {8, 1, 6, 22.5, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.version));
    ScanBytes b;
    b.Byte(c.version).Long(1);
    PixelRecord(b, 10, 20);
    b.Long(5);
    if (c.version >= 2) b.Long(1);
    if (c.version >= 3) b.Long(6);
    // Version 4 alone carries this extra value. The reader has to step over it, or used would fall
    // 4 bytes short of the record size.
    if (c.version == 4) b.Long(12345);
    if (c.version >= 6) b.Double(22.5);
    if (c.version >= 7) b.Bool(true).Bool(true);
    if (c.version >= 8) b.Long(1).Point2D(7, 8);
    MScanStripePixel s;
    // These starting values differ from the initial -273.15, empty region and RSW 0, so a read
    // that reset absent fields would be noticed. Version 5 must leave -5 and three points, while
    // version 8 must replace them with 22.5 and one point.
    s.SetTemperature(-5.0);
    for (int i = 0; i < 3; ++i) s.GetRegionOfInterest().Add(MPoint2D(i, i));
    s.SetRSW(-3);
    std::size_t used = 0;
    ASSERT_TRUE(ReadFrom(b.bytes, s, &used));
    EXPECT_EQ(used, b.bytes.size());
    EXPECT_EQ(s.GetPixels().GetSize(), 1);
    EXPECT_EQ(s.GetImageNumber(), 5);
    EXPECT_EQ(s.GetChannelNumber(), c.channel);
    EXPECT_EQ(s.GetTriggerNumber(), c.trigger);
    EXPECT_EQ(s.GetTemperature(), c.temperature);
    EXPECT_EQ(s.GetEALP(), c.ealp);
    EXPECT_EQ(s.GetDLPC(), c.ealp);
    EXPECT_EQ(s.GetRegionOfInterest().GetSize(), c.roi);
    EXPECT_EQ(s.GetRSW(), -3);
    EXPECT_EQ(s.GetFrequency(), 25.0);
  }
}

TEST(ScanStripePixel, RefusedRecordsChangeNothing) {
  const auto good = Written(SampleStripePixel());
  std::vector<std::vector<std::uint8_t>> bad;
  // Takes each proper prefix of the 100-byte record, from empty to 99 bytes. The longest lacks
  // just the last byte of the frequency, so a reader that stored fields as it went would already
  // have altered the target.
  for (std::size_t n = 0; n < good.size(); ++n) {
    bad.emplace_back(good.begin(), good.begin() + static_cast<long>(n));
  }
  for (std::int32_t channel : {-1, 32}) {
    auto bytes = good;
    // The channel number starts at offset 49, after the version byte, the pixel count, one 40-byte
    // pixel and the image number.
    std::memcpy(bytes.data() + 1 + 4 + 40 + 4, &channel, 4);
    bad.push_back(bytes);
  }
  for (std::uint8_t version : {0, 10}) {
    auto bytes = good;
    bytes[0] = version;
    bad.push_back(bytes);
  }
  auto hugeCount = good;
  const std::int32_t count = 0x7FFFFFFF;
  // The count follows the version byte. It now claims 2147483647 pixels while the data of one
  // follows, so the read must fail rather than trust the count.
  std::memcpy(hugeCount.data() + 1, &count, 4);
  bad.push_back(hugeCount);

  MScanStripePixel target;
  target.GetPixels().Add(MScanPixel(MPoint2D(1, 1), 1, 1, 1, 1));
  target.SetImageNumber(77);
  // One target serves all the bad records, and its pixel and image number 77 differ from the
  // sample's, so even a partial overwrite shows up against this snapshot.
  const auto before = Written(target);
  for (const auto& bytes : bad) {
    std::size_t used = 0;
    EXPECT_FALSE(ReadFrom(bytes, target, &used));
    EXPECT_EQ(Written(target), before);
  }
}

}  // namespace
