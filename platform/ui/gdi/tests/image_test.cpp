// Purpose: PNG and BMP pictures decode to the pixels their bytes hold (streams built here from
// the formats' layouts), encode back, and damaged ones are refused with a reason.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "platform/ui/gdi/bmp.h"
#include "platform/ui/gdi/ico.h"
#include "platform/ui/gdi/png.h"
#include "platform/ui/gdi/tests/support/pictures.h"

using namespace platform::gdi;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Low byte first, the order of BMP and ICO fields: 0x1234 becomes 34 12. PNG numbers run the other
// way, high byte first.
void Put16(Bytes* b, std::uint32_t v) {
  b->push_back(v & 0xFF);
  b->push_back((v >> 8) & 0xFF);
}
void Put32(Bytes* b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}

// A 2 x 2 8-bit RGB picture: red, green / blue, white.
Bytes TwoByTwoPng() {
  return gdi_test::HandMadePng(2, 2, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255});
}

}  // namespace

TEST(Png, DecodesAPictureBuiltByHand) {
  const Bytes png = TwoByTwoPng();
  Surface s;
  const ImageResult r = DecodePng(png.data(), png.size(), &s);
  ASSERT_TRUE(r.ok) << r.reason;
  ASSERT_EQ(s.width(), 2);
  ASSERT_EQ(s.height(), 2);
  // The picture stores no alpha, so its pixels come out opaque: bytes 255, 0, 0 become 0xFFFF0000.
  EXPECT_EQ(s.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(s.At(1, 0), 0xFF00FF00u);
  EXPECT_EQ(s.At(0, 1), 0xFF0000FFu);
  EXPECT_EQ(s.At(1, 1), 0xFFFFFFFFu);
}

TEST(Png, EncodesAndDecodesBackWithAlpha) {
  Surface s(3, 2, 0);
  // Its four channels all differ and its alpha is partial, so swapped channels or colours
  // multiplied by alpha would show after the round trip. The pixels left at 0 check full
  // transparency.
  s.Row(0)[0] = 0x80102030u;
  s.Row(1)[2] = 0xFFABCDEFu;
  Bytes bytes;
  ASSERT_TRUE(EncodePng(s, &bytes).ok);
  Surface back;
  ASSERT_TRUE(DecodePng(bytes.data(), bytes.size(), &back).ok);
  ASSERT_EQ(back.width(), 3);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(back.At(x, y), s.At(x, y)) << x << "," << y;
  }
}

TEST(Png, RefusesDamagedPictures) {
  const Bytes good = TwoByTwoPng();
  struct Row {
    const char* name;
    Bytes bytes;
  };
  std::vector<Row> rows;
  rows.push_back({"empty", {}});
  // The PNG signature is 8 bytes long. The next case, at 20 bytes, ends right after the width,
  // before the height.
  rows.push_back({"signature only", Bytes(good.begin(), good.begin() + 8)});
  rows.push_back({"cut in the header", Bytes(good.begin(), good.begin() + 20)});
  // A PNG closes with a 12-byte IEND chunk, so cutting 20 bytes also takes 8 from what stands
  // before it.
  rows.push_back({"cut in the data", Bytes(good.begin(), good.end() - 20)});
  Bytes badCrc = good;
  // 8 bytes of signature, 4 of length, 4 of type and 13 of header data put the check sum at 29.
  badCrc[29] ^= 0xFF;  // the header chunk's check sum
  rows.push_back({"header check sum", badCrc});
  Bytes huge = good;
  huge[16] = 0x7F;  // width 0x7F000002, then the header resealed
  // The check sum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is
  // stored high byte first. Without resealing, the picture would be refused for its check sum and
  // the size would go untested.
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(0, huge.data() + 12, 17));
  for (int i = 0; i < 4; ++i) huge[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  rows.push_back({"too large", huge});
  for (const Row& row : rows) {
    // A marker pixel: a decoder that wrote to its output before failing would change it.
    Surface s(1, 1, 0x12345678u);
    const ImageResult r = DecodePng(row.bytes.data(), row.bytes.size(), &s);
    EXPECT_FALSE(r.ok) << row.name;
    EXPECT_FALSE(r.reason.empty()) << row.name;
    EXPECT_EQ(s.At(0, 0), 0x12345678u) << row.name << ": the surface is untouched";
  }
}

namespace {

// A bitmap resource: the 40-byte information header, the colour table, then the rows.
Bytes Dib(int width, int height, int bits, std::uint32_t compression, const Bytes& table,
          const Bytes& pixels) {
  Bytes b;
  Put32(&b, 40);
  Put32(&b, static_cast<std::uint32_t>(width));
  // A negative height marks rows stored top-down. The cast keeps its bit pattern: -2 is written as
  // 0xFFFFFFFE.
  Put32(&b, static_cast<std::uint32_t>(height));
  Put16(&b, 1);
  Put16(&b, bits);
  Put32(&b, compression);
  Put32(&b, 0);
  Put32(&b, 0);
  Put32(&b, 0);
  // The count of colours, at 4 bytes an entry: a table of 12 bytes gives 3.
  Put32(&b, static_cast<std::uint32_t>(table.size() / 4));
  Put32(&b, 0);
  b.insert(b.end(), table.begin(), table.end());
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

}  // namespace

TEST(Bmp, DecodesTheFormsOfBitmaps) {
  struct Row {
    const char* name;
    Bytes bytes;
    // Three corners are enough to catch both flipped rows and swapped columns.
    Pixel topLeft, topRight, bottomLeft;
  };
  // 24 bits, bottom-up: the last row first, each padded to 8 bytes (2 x 3 + 2).
  const Bytes rgb = Dib(2, 2, 24, 0, {},
                        {0, 0, 255, 0, 255, 0, 0, 0,        // bottom row: red, green
                         255, 0, 0, 255, 255, 255, 0, 0});  // top row: blue, white
  // 8 bits, top-down (negative height), a table of three colours.
  const Bytes indexed = Dib(2, -2, 8, 0, {0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0},
                            {2, 1, 0, 0, 0, 2, 0, 0});
  // 1 bit: bits 1 0 in the top row (bottom-up: second row of data).
  const Bytes mono = Dib(2, 2, 1, 0, {0, 0, 0, 0, 255, 255, 255, 0},
                         {0x40, 0, 0, 0, 0x80, 0, 0, 0});
  // 16 bits with 5-6-5 masks, then a file header in front.
  Bytes masked;
  // Written field by field because the three masks stand between the header and the pixels.
  // Compression 3 announces them, and the five zeros complete the 40 bytes. The single row is 2 x
  // 2 = 4 bytes, so it needs no padding.
  Put32(&masked, 40);
  Put32(&masked, 2);
  Put32(&masked, 1);
  Put16(&masked, 1);
  Put16(&masked, 16);
  Put32(&masked, 3);
  for (int i = 0; i < 5; ++i) Put32(&masked, 0);
  Put32(&masked, 0xF800);
  Put32(&masked, 0x07E0);
  Put32(&masked, 0x001F);
  Put16(&masked, 0xF800);  // red
  Put16(&masked, 0x001F);  // blue
  Bytes file = {'B', 'M'};
  Put32(&file, static_cast<std::uint32_t>(14 + masked.size()));
  Put32(&file, 0);
  // Where the pixels start: 14 bytes of file header, 40 of information header and 12 of masks, 66
  // in all.
  Put32(&file, 14 + 40 + 12);
  file.insert(file.end(), masked.begin(), masked.end());
  // In the 8-bit case the top row holds indices 2 and 1. Table entries are blue, green, red, 0, so
  // entry 2 is blue and entry 1 green. In the 1-bit case the highest bit is the leftmost pixel:
  // 0x80 gives white, black.
  const Row rows[] = {
      {"24 bits", rgb, 0xFF0000FFu, 0xFFFFFFFFu, 0xFFFF0000u},
      {"8 bits top-down", indexed, 0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u},
      {"1 bit", mono, 0xFFFFFFFFu, 0xFF000000u, 0xFF000000u},
  };
  for (const Row& row : rows) {
    Surface s;
    const ImageResult r = DecodeBmp(row.bytes.data(), row.bytes.size(), &s);
    ASSERT_TRUE(r.ok) << row.name << ": " << r.reason;
    EXPECT_EQ(s.At(0, 0), row.topLeft) << row.name;
    EXPECT_EQ(s.At(1, 0), row.topRight) << row.name;
    EXPECT_EQ(s.At(0, 1), row.bottomLeft) << row.name;
  }
  Surface s;
  ASSERT_TRUE(DecodeBmp(file.data(), file.size(), &s).ok);
  // Five set bits of red must widen to the full 255, not stop at 0xF8.
  EXPECT_EQ(s.At(0, 0), 0xFFFF0000u);
  EXPECT_EQ(s.At(1, 0), 0xFF0000FFu);
}

TEST(Bmp, RefusesDamagedBitmaps) {
  const Bytes good = Dib(2, 2, 24, 0, {}, Bytes(16, 0));
  // Changes one byte of a good bitmap, so each such case has a single cause. Offsets count from
  // the header's start: 4 is the width, 12 the planes, 14 the bit count, 16 the compression.
  // Setting byte 1 to 0x10 turns the header size 40 into 4136.
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Row {
    const char* name;
    Bytes bytes;
  } rows[] = {
      {"empty", {}},
      {"cut header", Bytes(good.begin(), good.begin() + 30)},
      {"cut pixels", Bytes(good.begin(), good.end() - 1)},
      {"two planes", with(12, 2)},
      {"run-length compressed", with(16, 1)},
      {"bit count 7", with(14, 7)},
      {"zero width", with(4, 0)},
      {"header size beyond the data", with(1, 0x10)},
      {"file header only", {'B', 'M', 0, 0}},
      {"colour table beyond the data", Dib(2, 2, 8, 0, {}, {0, 0})},
  };
  // In the last case the header gives 0 colours, which at 8 bits means the full 256. That table
  // needs 1024 bytes and 2 follow.
  for (const Row& row : rows) {
    Surface s(1, 1, 0x12345678u);
    const ImageResult r = DecodeBmp(row.bytes.data(), row.bytes.size(), &s);
    EXPECT_FALSE(r.ok) << row.name;
    EXPECT_FALSE(r.reason.empty()) << row.name;
    EXPECT_EQ(s.At(0, 0), 0x12345678u) << row.name;
  }
}

namespace {

// An icon file of one 2 x 2 24-bit picture whose mask hides its top-right pixel.
Bytes TwoByTwoIcon() {
  // The height in an icon's header counts the colour rows and the mask rows together, so 2 rows of
  // picture are written as 4.
  Bytes picture = Dib(2, 4, 24, 0, {},
                      {0, 0, 255, 0, 0, 255, 0, 0,       // bottom row: red, red
                       255, 0, 0, 255, 0, 0, 0, 0});     // top row: blue, blue
  // A set mask bit hides its pixel. Mask rows are padded to 4 bytes; 0x40 is the second bit from
  // the left, so it hides x = 1 in the top row, which comes last.
  picture.insert(picture.end(), {0, 0, 0, 0, 0x40, 0, 0, 0});  // mask rows, bottom first
  Bytes ico;
  // The directory: 6 bytes of header (0, type 1 for icons, one picture), then a 16-byte entry with
  // the picture's sides, planes, bits, length and offset. The picture therefore starts at 22.
  Put16(&ico, 0);
  Put16(&ico, 1);
  Put16(&ico, 1);
  ico.insert(ico.end(), {2, 2, 0, 0});
  Put16(&ico, 1);
  Put16(&ico, 24);
  Put32(&ico, static_cast<std::uint32_t>(picture.size()));
  Put32(&ico, 22);
  ico.insert(ico.end(), picture.begin(), picture.end());
  return ico;
}

}  // namespace

TEST(Ico, DecodesColoursAndMask) {
  const Bytes ico = TwoByTwoIcon();
  Surface s;
  const ImageResult r = DecodeIco(ico.data(), ico.size(), 32, &s);
  ASSERT_TRUE(r.ok) << r.reason;
  EXPECT_EQ(s.At(0, 0), 0xFF0000FFu);
  // A hidden pixel loses its colour as well as its alpha, so the blue stored there must not show
  // through.
  EXPECT_EQ(s.At(1, 0), 0u) << "masked out";
  EXPECT_EQ(s.At(1, 1), 0xFFFF0000u);
}

TEST(Ico, RefusesDamagedIcons) {
  const Bytes good = TwoByTwoIcon();
  // Offset 2 is the file type, 4 the picture count, 14 the low byte of the picture's length and 22
  // + 8 its height. The good file has 22 + 64 = 86 bytes, so nine entries (6 + 9 x 16 = 150) or a
  // length of 255 run past its end. A height of 3 cannot be split into equal colour and mask
  // halves.
  auto with = [&](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  struct Row {
    const char* name;
    Bytes bytes;
  } rows[] = {
      {"empty", {}},
      {"cursor file", with(2, 2)},
      {"no pictures", with(4, 0)},
      {"directory past the data", with(4, 9)},
      {"picture past the data", with(14, 0xFF)},
      {"height not doubled", with(22 + 8, 3)},
      {"cut at the end", Bytes(good.begin(), good.end() - 2)},
  };
  for (const Row& row : rows) {
    Surface s(1, 1, 0x12345678u);
    const ImageResult r = DecodeIco(row.bytes.data(), row.bytes.size(), 32, &s);
    EXPECT_FALSE(r.ok) << row.name;
    EXPECT_FALSE(r.reason.empty()) << row.name;
    EXPECT_EQ(s.At(0, 0), 0x12345678u) << row.name;
  }
}
