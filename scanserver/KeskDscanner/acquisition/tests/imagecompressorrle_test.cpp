// Run-length compressor: the packet layout on hand-made inputs, the mapping table, and round
// trips of rendered frames through an independent decoder.
#include <gtest/gtest.h>

#include <vector>

#include "scanserver/KeskDscanner/acquisition/mimagecompressorrle.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/rledecoder.h"

namespace {

// Feeds bytes to the compressor and compares its output with packets written out by hand or
// decoded again. A header below 0x80 announces header + 1 literal bytes; one with the top bit set
// repeats the next byte (header & 0x7F) + 1 times. The helpers copy the result into a vector, so
// it outlives the compressor and the next SetSource.
std::vector<BYTE> Bytes(const MArray<BYTE, BYTE>& a) {
  std::vector<BYTE> v;
  for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
  return v;
}

// Uses the caller's compressor, so ranges set on it beforehand apply to this input.
std::vector<BYTE> Compress(const std::vector<BYTE>& in, MImageCompressorRLE& c) {
  c.SetSource(in.data(), static_cast<int>(in.size()));
  return Bytes(c.GetCompressed());
}

std::vector<BYTE> Compress(const std::vector<BYTE>& in) {
  MImageCompressorRLE c;
  return Compress(in, c);
}

// Neighbours differ, so no run can form; values wrap after 255.
std::vector<BYTE> Distinct(int n) {
  std::vector<BYTE> v(n);
  for (int i = 0; i < n; ++i) v[i] = static_cast<BYTE>(i);
  return v;
}

TEST(ImageCompressorRLE, Packets) {
  EXPECT_TRUE(Compress({}).empty());
  EXPECT_EQ(Compress({7}), (std::vector<BYTE>{0x00, 7}));
  // Two equal bytes stay literal; a run starts at three.
  EXPECT_EQ(Compress({7, 7}), (std::vector<BYTE>{0x01, 7, 7}));
  EXPECT_EQ(Compress({7, 7, 7}), (std::vector<BYTE>{0x82, 7}));
  // A packet covers at most 128 bytes: 300 = 128 + 128 + 44, and 44 gives 0x80 + 43 = 0xAB.
  EXPECT_EQ(Compress(std::vector<BYTE>(300, 9)), (std::vector<BYTE>{0xFF, 9, 0xFF, 9, 0xAB, 9}));
  EXPECT_EQ(Compress({1, 2, 5, 5, 5, 5, 3}), (std::vector<BYTE>{0x01, 1, 2, 0x83, 5, 0x00, 3}));

  std::vector<BYTE> expected = {0x7F};
  const std::vector<BYTE> d128 = Distinct(128);
  expected.insert(expected.end(), d128.begin(), d128.end());
  EXPECT_EQ(Compress(d128), expected);
  const std::vector<BYTE> d129 = Distinct(129);
  // The literal packet is full at 128 bytes, so the 129th opens its own.
  expected.push_back(0x00);
  expected.push_back(128);
  EXPECT_EQ(Compress(d129), expected);
}

TEST(ImageCompressorRLE, MappingTable) {
  MImageCompressorRLE c;
  c.SetRange(1, 1, 3);
  // Mapping comes before run detection: 1, 2, 3 all become 1 and form one run of three.
  EXPECT_EQ(Compress({1, 2, 3}, c), (std::vector<BYTE>{0x82, 1}));
  c.SetRange(9, 5, 4);  // last below first: nothing
  EXPECT_EQ(c.Map(5), 5);
  c.SetRange(0, -10, 1000);  // kept within the table
  EXPECT_EQ(c.Map(255), 0);
  c.ResetRange(0, 255);
  EXPECT_EQ(Compress({1, 2, 3}, c), (std::vector<BYTE>{0x02, 1, 2, 3}));
}

TEST(ImageCompressorRLE, CompressesOncePerSource) {
  MImageCompressorRLE c;
  std::vector<BYTE> in(10, 4);
  c.SetSource(in.data(), 10);
  const MArray<BYTE, BYTE>* first = &c.GetCompressed();
  in[0] = 5;  // not seen: the compressed bytes are kept until the next SetSource
  EXPECT_EQ(Bytes(c.GetCompressed()), (std::vector<BYTE>{0x89, 4}));
  EXPECT_EQ(&c.GetCompressed(), first);
  c.SetSource(in.data(), 10);
  EXPECT_EQ(Bytes(c.GetCompressed()), (std::vector<BYTE>{0x00, 5, 0x88, 4}));
  c.SetSource(nullptr, 10);
  EXPECT_TRUE(Bytes(c.GetCompressed()).empty());
}

TEST(ImageCompressorRLE, RenderedFramesRoundTrip) {
  for (int quantise : {0, 1}) {
    laserimage::Frame f;
    f.columns = 300;
    f.rows = 200;
    f.noise = 4.0;
    laserimage::Line line;
    line.row0 = 60;
    line.slope = 0.2;
    f.lines.push_back(line);
    const MScanImage image = laserimage::Render(f);
    MImageCompressorRLE c;
    // Levels 0 to 31 collapse to 0, so noise within them no longer breaks runs.
    if (quantise) c.SetRange(0, 0, 31);
    c.SetSource(image.Image.GetPixels(), image.Image.GetPixelCount());
    std::vector<BYTE> decoded;
    ASSERT_TRUE(rle::Decode(Bytes(c.GetCompressed()), decoded));
    ASSERT_EQ(static_cast<int>(decoded.size()), image.Image.GetPixelCount());
    for (int k = 0; k < image.Image.GetPixelCount(); ++k) {
      // The decoder returns mapped values, so the source pixel is mapped before comparing.
      ASSERT_EQ(decoded[k], c.Map(image.Image.GetPixels()[k])) << k;
    }
    if (quantise) {
      // 60000 pixels must take fewer than 6000 bytes; unquantised noise gets no size limit.
      EXPECT_LT(c.GetCompressed().GetSize(), image.Image.GetPixelCount() / 10);
    }
  }
}

}  // namespace
