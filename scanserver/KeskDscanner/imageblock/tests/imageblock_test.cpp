// Hardware image blocks: every layout written by the controller simulator's encoder decodes
// back to its pixels and fields; the chunk rules, clipping and header refusals; no block, however
// it lies about its sizes, makes the decoder read or write outside its buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "scanserver/KeskDscanner/imageblock/imageblock.h"
#include "simulators/scancontroller/image_block_encoder.h"

namespace {

using scansim::BlockChunk;
using scansim::BlockLayout;
using scansim::FrameInfo;
using scansim::ImageBlockEncoder;
using Bytes = std::vector<std::uint8_t>;

// Wide enough that clipping to it leaves a block's window as it is, so a test that passes no
// region sees the block's own size and origin.
constexpr ImageBlockWindow kFullRoi{0, 0, 0xFFFF, 0xFFFF};
// Not 0, so that a pixel filled from the black level can be told from one that was merely zeroed.
constexpr std::uint8_t kBlack = 7;

// Takes the window with inclusive corners for both formats. The encoder turns them into exclusive
// ends for format 0, so a frame ending at column 7 reads back with x2 = 8. The numbers all differ,
// which shows up any two fields that get swapped; the marker's four different bytes do the same
// for byte order.
FrameInfo Frame(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2, std::uint16_t y2) {
  FrameInfo f;
  f.imageNumber = 4711;
  f.triggerNumber = 815;
  f.imageMarker = 0xA1B2C3D4;
  f.timestamp = 123456;
  f.channel = 2;
  f.x1 = x1;
  f.y1 = y1;
  f.x2 = x2;
  f.y2 = y2;
  return f;
}

// Black background with a bright band of 1 to 80 pixels per row, so that runs are long and short.
Bytes Picture(int width, int height) {
  Bytes p(static_cast<std::size_t>(width) * height, kBlack);
  for (int r = 0; r < height; ++r) {
    // The start moves five columns per row and wraps at the width, while the length jumps about:
    // row 1 has 38 pixels from column 5, row 2 has 75 from column 10. A band that would pass the
    // right edge is cut there.
    const int first = (r * 5) % width;
    const int length = 1 + (r * 37) % 80;
    // Band values lie between 100 and 249 and so never equal kBlack, which keeps the band apart
    // from the background when the picture is split into runs.
    for (int c = first; c < width && c < first + length; ++c) p[r * width + c] = static_cast<std::uint8_t>(100 + (c + r) % 150);
  }
  return p;
}

// The black level has to be set before decoding, because the decoder fills the pixels no chunk
// covers with it.
MScanImageEx Target() {
  MScanImageEx image;
  image.BlackLevel = kBlack;
  return image;
}

Bytes Pixels(const MScanImageEx& image) {
  return Bytes(image.Image.GetPixels(), image.Image.GetPixels() + image.Image.GetPixelCount());
}

// Row and column are positions in the block's own coordinates, not relative to the window. The
// value only shows up in the image for the Chunked2 layout; the other layouts report 1 for each
// row.
BlockChunk Chunk(std::uint16_t row, std::uint16_t column, Bytes pixels, std::uint16_t value = 1) {
  BlockChunk c;
  c.row = row;
  c.column = column;
  c.pixels = std::move(pixels);
  c.rowValue = value;
  return c;
}

// In format 0 the padding lies between the software and the hardware header and moves everything
// behind it. Format 1 has its hardware header at the fixed offset 20.
Bytes Encode(const FrameInfo& f, BlockLayout layout, const std::vector<BlockChunk>& chunks,
             std::size_t padding = 0) {
  Bytes block;
  ImageBlockEncoder::EncodeChunks(f, layout, chunks, block, padding);
  return block;
}

// Goes through DecodeImageBlock, so the format is detected from the block's bytes and each test
// that uses this covers the detection too.
int Decode(const Bytes& block, MScanImageEx& image, const ImageBlockWindow& roi = kFullRoi) {
  return DecodeImageBlock(block.data(), block.size(), roi, &image);
}

// The type is the image type expected after decoding; maxRun is the longest run handed to ChunksOf
// and is not used for the raw layouts.
struct Layout {
  BlockLayout layout;
  std::uint32_t type;
  std::size_t maxRun;
  const char* name;
};

class RoundTrip : public testing::TestWithParam<Layout> {};

TEST_P(RoundTrip, DecodesTheEncodedPixelsAndFields) {
  const Layout l = GetParam();
  // The corners are inclusive, hence the - 1: columns 10 to 159 make 150 and rows 5 to 44 make 40.
  // An origin other than 0 shows whether the decoder subtracts it from the chunk positions.
  const FrameInfo f = Frame(10, 5, 10 + 150 - 1, 5 + 40 - 1);
  const Bytes picture = Picture(150, 40);
  Bytes block;
  const bool raw = l.layout == BlockLayout::Raw1 || l.layout == BlockLayout::Raw2;
  if (raw) {
    ImageBlockEncoder::EncodeRaw(f, l.layout, picture.data(), block);
  } else {
    block = Encode(f, l.layout, ImageBlockEncoder::ChunksOf(f, picture.data(), kBlack, l.maxRun), 3);
  }
  MScanImageEx image = Target();
  ASSERT_EQ(Decode(block, image), 0);
  EXPECT_EQ(image.ImageType, static_cast<LONG>(l.type));
  EXPECT_EQ(image.Image.GetWidth(), 150u);
  EXPECT_EQ(image.Image.GetHeight(), 40u);
  EXPECT_EQ(Pixels(image), picture);
  EXPECT_EQ(image.OriginU, 10u);
  EXPECT_EQ(image.OriginV, 5u);
  EXPECT_EQ(image.ImageNumber, 4711);
  // The frame is given a single number, and the block is expected to carry it both as image number
  // and as counter.
  EXPECT_EQ(image.ImageCounter, 4711u);
  EXPECT_EQ(image.TriggerNumber, 815);
  EXPECT_EQ(image.ImageMarker, 0xA1B2C3D4u);
  EXPECT_EQ(image.TimeStamp, 123456u);
  // Only the chunked layouts of format 1 set this; raw blocks and format 0 leave it false.
  EXPECT_EQ(image.HasData, !raw && l.type == 1);
  if (l.type == 1) {
    EXPECT_EQ(image.ChannelNumber, 2);
  }
  ASSERT_EQ(image.EALPValues.GetSize(), 40);
  const bool perRow = l.layout == BlockLayout::Chunked2;
  // The expected value is the row in block coordinates plus 1: image row 0 is block row 5 and
  // gives 6, image row 39 gives 45. Layouts without a value per row give 1 throughout.
  for (int r = 0; r < 40; ++r) EXPECT_EQ(image.EALPValues[r], perRow ? 5 + r + 1 : 1) << r;
  EXPECT_EQ(image.HasEALP, perRow);
}

// The short runs split one band over many chunks of the same row: the 75 pixels of row 2 need at
// least 19 chunks of 4. For format 0 the longest run is 63, since a length of 64 ends its chunk
// list.
INSTANTIATE_TEST_SUITE_P(Layouts, RoundTrip,
                         testing::Values(Layout{BlockLayout::Raw1, 1, 0, "Raw1"},
                                         Layout{BlockLayout::Raw2, 1, 0, "Raw2"},
                                         Layout{BlockLayout::Chunked1, 1, 2047, "Chunked1"},
                                         Layout{BlockLayout::Chunked2, 1, 2047, "Chunked2"},
                                         Layout{BlockLayout::Chunked2, 1, 9, "Chunked2Short"},
                                         Layout{BlockLayout::Chunked0, 0, 63, "Chunked0"},
                                         Layout{BlockLayout::Chunked0, 0, 4, "Chunked0Short"}),
                         [](const testing::TestParamInfo<Layout>& i) { return std::string(i.param.name); });

// The window has rows 0 to 2. Chunks for rows 0 and 1 are enough, as the last row may be missing,
// but with row 0 alone the decoder answers -10.
TEST(ImageBlock1, Version2NeedsTheRowsUpToTheLastButOne) {
  const FrameInfo f = Frame(0, 0, 3, 2);
  std::vector<BlockChunk> rows = {Chunk(0, 0, {1, 2, 3, 4}, 11), Chunk(1, 0, {5, 6, 7, 8}, 12),
                                  Chunk(2, 1, {9, 10}, 13)};
  MScanImageEx image = Target();
  ASSERT_EQ(Decode(Encode(f, BlockLayout::Chunked2, rows), image), 0);
  // The last chunk covers columns 1 and 2 only, so the black level stays on both sides of it.
  EXPECT_EQ(Pixels(image), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, kBlack, 9, 10, kBlack}));
  EXPECT_EQ(image.EALPValues[0], 11);
  EXPECT_EQ(image.EALPValues[1], 12);
  EXPECT_EQ(image.EALPValues[2], 13);
  rows.pop_back();
  EXPECT_EQ(Decode(Encode(f, BlockLayout::Chunked2, rows), image), 0);
  rows.pop_back();
  EXPECT_EQ(Decode(Encode(f, BlockLayout::Chunked2, rows), image), -10);
  // The same single row is accepted in version 1, which has no rule about the rows reached.
  EXPECT_EQ(Decode(Encode(f, BlockLayout::Chunked1, rows), image), 0);
  // The image is reused from the decodes above, so the black rows also show that old pixels and
  // old row values are cleared.
  EXPECT_EQ(Pixels(image), (Bytes{1, 2, 3, 4, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kBlack}));
  EXPECT_EQ(image.EALPValues[1], 1);
  EXPECT_EQ(image.EALPValues[2], 1);
}

// FirstRow and LastRow hold positions along the block's columns, and Column holds the image row.
// The first is the chunk's column plus its offset, the last is column plus pixel count minus tail,
// both relative to the window. Chunk a starts at 104 - 100 = 4 and so runs from 4 - 2 = 2 to 4 + 5
// - 1 = 8. A chunk without pixels is recorded by the same rule, here from 5 to 7.
TEST(ImageBlock1, ChunkRecordsCarryOffsetAndTail) {
  const FrameInfo f = Frame(100, 20, 119, 21);
  BlockChunk a = Chunk(20, 104, {50, 60, 70, 80, 90});
  a.offset = -2;
  a.tail = 1;
  BlockChunk empty = Chunk(21, 110, {});
  empty.offset = -5;
  empty.tail = 3;
  MScanImageEx image = Target();
  ASSERT_EQ(Decode(Encode(f, BlockLayout::Chunked1, {a, empty}), image), 0);
  EXPECT_TRUE(image.IsChunked);
  ASSERT_EQ(image.Chunks.GetSize(), 2);
  EXPECT_EQ(image.Chunks[0].FirstRow, 4 - 2);
  EXPECT_EQ(image.Chunks[0].LastRow, 4 + 5 - 1);
  EXPECT_EQ(image.Chunks[0].Column, 0);
  EXPECT_EQ(image.Chunks[1].FirstRow, 10 - 5);
  EXPECT_EQ(image.Chunks[1].LastRow, 10 - 3);
  EXPECT_EQ(image.Chunks[1].Column, 1);
}

TEST(ImageBlock1, ClippingDropsThePixelsOutsideTheRoi) {
  const FrameInfo f = Frame(0, 0, 9, 1);
  // The first chunk starts two columns left of the region; the second follows its data at once.
  const Bytes block = Encode(f, BlockLayout::Chunked1, {Chunk(0, 0, {1, 2, 3, 4}), Chunk(1, 7, {5, 6, 7})});
  MScanImageEx image = Target();
  // The region's end is inclusive, so columns 2 to 8 give a width of 7. Pixels 1 and 2 are dropped
  // on the left and 7 on the right. The dropped bytes still have to be stepped over, or the second
  // chunk's header would be read from the wrong place.
  ASSERT_EQ(Decode(block, image, {2, 0, 8, 1}), 0);
  EXPECT_EQ(image.OriginU, 2u);
  EXPECT_EQ(image.Image.GetWidth(), 7u);
  EXPECT_EQ(Pixels(image), (Bytes{3, 4, kBlack, kBlack, kBlack, kBlack, kBlack,  //
                                  kBlack, kBlack, kBlack, kBlack, kBlack, 5, 6}));
}

TEST(ImageBlock1, RawOfTheWrongSizeStaysBlack) {
  const FrameInfo f = Frame(0, 0, 3, 2);
  Bytes block;
  const Bytes pixels(12, 200);
  ImageBlockEncoder::EncodeRaw(f, BlockLayout::Raw1, pixels.data(), block);
  block.pop_back();
  // The header is written again with the shorter total size; otherwise the block would claim one
  // byte more than it has and be refused with -2 before the pixel count matters. With 11 bytes for
  // 4 × 3 pixels nothing is copied, not even the rows that are complete.
  ImageBlockEncoder::WriteHeader1(f, BlockLayout::Raw1, static_cast<std::uint32_t>(block.size()), block.data());
  MScanImageEx image = Target();
  ASSERT_EQ(Decode(block, image), 0);
  EXPECT_EQ(Pixels(image), Bytes(12, kBlack));
}

// The region starts at column 30, behind the window's last column 20. The origin is still set, to
// the larger start on each axis: 30 from the region and 10 from the window. The image's storage is
// left alone, so the two pixels set beforehand survive.
TEST(ImageBlock1, RoiOutsideTheWindowLeavesThePixels) {
  MScanImageEx image = Target();
  image.InitStorage(2, 1);
  image.Image.GetPixels()[0] = 99;
  image.Image.GetPixels()[1] = 98;
  const Bytes block = Encode(Frame(10, 10, 20, 20), BlockLayout::Chunked1, {Chunk(10, 10, {1})});
  ASSERT_EQ(Decode(block, image, {30, 0, 40, 5}), 0);
  EXPECT_EQ(image.OriginU, 30u);
  EXPECT_EQ(image.OriginV, 10u);
  EXPECT_EQ(Pixels(image), (Bytes{99, 98}));
}

TEST(ImageBlock1, UnknownMagicIsNoFormat) {
  Bytes block = Encode(Frame(0, 0, 1, 1), BlockLayout::Chunked1, {});
  // Byte 23 is the last of the four magic bytes at offset 20. The general decoder stops at the
  // format check with -2, having stored the unknown format as image type, while the format 1
  // decoder called directly reports the magic itself with -11.
  block[23] = 3;
  MScanImageEx image;
  EXPECT_EQ(GetImageBlockFormat(block.data(), block.size()), kImageBlockFormatUnknown);
  EXPECT_EQ(Decode(block, image), -2);
  EXPECT_EQ(image.ImageType, 0xFFFF);
  EXPECT_EQ(DecodeImageBlock1(block.data(), block.size(), kFullRoi, &image), -11);
}

// A case with at = -1 changes no byte, and a size of 0 stands for the whole block. Byte 3 is the
// software header's size and byte 7 the low byte of the total size: 19 is under the header's own
// 20 bytes (-8), 40 is under both headers together (-2) and 200 is more than was given (-2).
TEST(ImageBlock1, HeaderRefusalsAndTheirMessages) {
  const Bytes good = Encode(Frame(0, 0, 1, 1), BlockLayout::Chunked1, {Chunk(0, 0, {1, 2})});
  struct Case {
    int at;
    std::uint8_t value;
    std::size_t size;
    int code;
    const char* message;
  } cases[] = {
      {-1, 0, 49, -2, "Input data block invalid - less than 50 bytes"},
      {0, 'X', 0, -8, "Invalid image SW header"},
      {3, 16, 0, -8, "Invalid image SW header"},
      {7, 19, 0, -8, "Invalid image SW header"},
      {7, 40, 0, -2, "Input data block invalid - less than 50 bytes"},
      {7, 200, 0, -2, "Input data block invalid - less than 50 bytes"},
      {22, 0x40, 0, -11, "Could not find image header magic."},
      {25, 23, 0, -6, "Image HW header size not valid - 23, must be 24"},
  };
  for (const Case& c : cases) {
    Bytes block = good;
    if (c.at >= 0) block[static_cast<std::size_t>(c.at)] = c.value;
    const std::size_t size = c.size != 0 ? c.size : block.size();
    ImageBlockHeader1 header;
    char text[64];
    EXPECT_EQ(ReadImageBlockHeader1(block.data(), size, header, text, sizeof text), c.code) << c.at;
    EXPECT_STREQ(text, c.message);
  }
  ImageBlockHeader1 header;
  // Room for seven characters and the terminator, so the message for a null block arrives cut to
  // "NULL po".
  char text[8];
  EXPECT_EQ(ReadImageBlockHeader1(nullptr, 0, header, text, sizeof text), -1);
  EXPECT_STREQ(text, "NULL po");
  // The buffer still holds the cut message, so this also shows that success empties it.
  EXPECT_EQ(ReadImageBlockHeader1(good.data(), good.size(), header, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_EQ(header.dataSize, good.size() - 50);
}

TEST(ImageBlock0, FindsTheHardwareHeaderAfterPadding) {
  const FrameInfo f = Frame(4, 2, 7, 3);
  // The hardware header is searched for in the 32 bytes after the software header, so 31 is the
  // last padding at which it can start. The chunks then begin at 16 + 31 + 29 = 76.
  for (std::size_t padding : {0u, 1u, 17u, 31u}) {
    const Bytes block = Encode(f, BlockLayout::Chunked0, {Chunk(2, 4, {1, 2}), Chunk(3, 5, {3, 4, 5})}, padding);
    ImageBlockHeader0 header;
    ASSERT_EQ(ReadImageBlockHeader0(block.data(), block.size(), header), 0);
    EXPECT_EQ(header.headerLength, 16 + padding + 29);
    EXPECT_EQ(header.window.x2, 8);
    MScanImageEx image = Target();
    ASSERT_EQ(Decode(block, image), 0);
    EXPECT_EQ(Pixels(image), (Bytes{1, 2, kBlack, kBlack, kBlack, 3, 4, 5})) << padding;
  }
}

// Each stop chunk is followed by a valid one for row 1, column 2. Its pixel 4 must not appear,
// which proves that the list ended and the bad chunk was not just skipped. Ending early is no
// error: the result is 0 and the pixels copied before stay.
TEST(ImageBlock0, ChunkListStops) {
  const FrameInfo f = Frame(0, 0, 3, 1);
  const BlockChunk first = Chunk(0, 0, {1, 2});
  const BlockChunk second = Chunk(1, 0, {3});
  struct Case {
    const char* name;
    BlockChunk stop;
  } cases[] = {{"zero header", Chunk(0, 0, {})},
               {"length 64", Chunk(1, 0, Bytes(64, 9))},
               {"row before the last", Chunk(0, 2, {8})},
               {"row at the window's end", Chunk(2, 0, {8})}};
  for (const Case& c : cases) {
    MScanImageEx image = Target();
    ASSERT_EQ(Decode(Encode(f, BlockLayout::Chunked0, {first, second, c.stop, Chunk(1, 2, {4})}), image), 0) << c.name;
    EXPECT_EQ(Pixels(image), (Bytes{1, 2, kBlack, kBlack, 3, kBlack, kBlack, kBlack})) << c.name;
  }
}

TEST(ImageBlock0, HeaderRefusals) {
  const Bytes good = Encode(Frame(0, 0, 1, 1), BlockLayout::Chunked0, {Chunk(0, 0, {1})});
  ImageBlockHeader0 header;
  EXPECT_EQ(ReadImageBlockHeader0(nullptr, 0, header), -1);
  EXPECT_EQ(ReadImageBlockHeader0(good.data(), 15, header), -2);
  Bytes block = good;
  block[1] = 'A';
  EXPECT_EQ(ReadImageBlockHeader0(block.data(), block.size(), header), -8);
  block = good;
  // A total size of 15 is less than the software header alone, which is reported before the size
  // is compared with the bytes given.
  block[7] = 15;
  block[6] = 0;
  EXPECT_EQ(ReadImageBlockHeader0(block.data(), block.size(), header), -9);
  block = good;
  // Breaks the first byte of the FF FF 00 00 pattern, which starts right at 16 as there is no
  // padding. Without the pattern the result is 1 rather than a negative code.
  block[16] = 0;
  EXPECT_EQ(ReadImageBlockHeader0(block.data(), block.size(), header), 1);
  block = good;
  block[20] = 25;
  EXPECT_EQ(ReadImageBlockHeader0(block.data(), block.size(), header), -6);
  // Shortened to end inside the window, then inside the marker.
  for (auto [length, code] : {std::pair{16 + 24, -7}, std::pair{16 + 27, -5}}) {
    block.assign(good.begin(), good.begin() + length);
    // The total size has to match the cut length, or the block would be refused with -2 before the
    // fields of the hardware header are looked at.
    block[4] = block[5] = block[6] = 0;
    block[7] = static_cast<std::uint8_t>(length);
    EXPECT_EQ(ReadImageBlockHeader0(block.data(), block.size(), header), code) << length;
  }
  // The block is still the one cut inside the marker. The header reader answers -5 for it, but the
  // decoder carries on with marker 0, and as no chunk bytes are left the 2 × 2 image is all black.
  MScanImageEx image = Target();
  EXPECT_EQ(DecodeImageBlock0(block.data(), block.size(), kFullRoi, &image), 0);
  EXPECT_EQ(image.ImageMarker, 0u);
  EXPECT_EQ(Pixels(image), Bytes(4, kBlack));
}

// Every prefix of a block, with its total size told true or left as it was, and every byte
// replaced by a hostile value: the decoders stay inside the buffers (checked by the sanitizers)
// and only ever write into the image's pixels.
TEST(ImageBlockBounds, TruncatedAndCorruptedBlocks) {
  const FrameInfo f = Frame(3, 1, 40, 9);
  const Bytes picture = Picture(38, 9);
  std::vector<Bytes> blocks;
  for (BlockLayout layout : {BlockLayout::Chunked0, BlockLayout::Chunked1, BlockLayout::Chunked2}) {
    blocks.push_back(Encode(f, layout, ImageBlockEncoder::ChunksOf(f, picture.data(), kBlack, 63)));
  }
  blocks.emplace_back();
  ImageBlockEncoder::EncodeRaw(f, BlockLayout::Raw1, picture.data(), blocks.back());
  for (const Bytes& good : blocks) {
    for (std::size_t n = 0; n < good.size(); ++n) {
      Bytes prefix(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n));
      MScanImageEx image = Target();
      if (n >= 3) {
        EXPECT_NE(Decode(prefix, image), 0) << n;  // claims more than it has
      }
      if (n >= 8) {
        // Writes the prefix length as a big-endian total size, so that the size check passes and
        // the decoder gets as far as the cut-off headers and chunks.
        prefix[4] = static_cast<std::uint8_t>(n >> 24);
        prefix[5] = static_cast<std::uint8_t>(n >> 16);
        prefix[6] = static_cast<std::uint8_t>(n >> 8);
        prefix[7] = static_cast<std::uint8_t>(n);
      }
      // The code is not checked, since a shortened block may decode or fail; what counts is that
      // no access leaves the buffers.
      Decode(prefix, image);
    }
    for (std::size_t i = 0; i < good.size(); ++i) {
      // Lowest, highest and the values around the top bit, put into one byte at a time, so sizes,
      // window corners and pixel counts each become far too small or far too large.
      for (std::uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
        Bytes block = good;
        block[i] = v;
        MScanImageEx image = Target();
        Decode(block, image);
        EXPECT_LE(image.Image.GetPixelCount(), MScanImageEx::kMaxPixels);
      }
    }
  }
}

TEST(ImageBlockBounds, OversizedWindowIsRefused) {
  // With inclusive corners this is 16384 × 65536 pixels, or 2^30.
  const Bytes block = Encode(Frame(0, 0, 0x3FFF, 0xFFFF), BlockLayout::Chunked1, {Chunk(0, 0, {1})});
  MScanImageEx image = Target();
  EXPECT_EQ(Decode(block, image), -4);
  // The exclusive ends become 0x7FFF and 0xFFFF, giving 32767 × 65535 pixels, just under 2^31. One
  // more row would need an end of 0x10000, which does not fit the 16-bit field.
  const Bytes block0 = Encode(Frame(0, 0, 0x7FFE, 0xFFFE), BlockLayout::Chunked0, {Chunk(0, 0, {1})});
  EXPECT_EQ(Decode(block0, image), -4);
}

}  // namespace
