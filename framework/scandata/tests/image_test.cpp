// MImage: views of every organisation and mirroring, formats, pixel buffers, long columns, clamped
// arithmetic and fills.
#include "framework/scandata/mimage.h"

#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <vector>

#include "framework/scandata/tests/support/scanbytes.h"
#include "images_bytes.h"

using images_test::Bytes;
using images_test::ReadBytes;
using images_test::WriteBytes;

namespace {

// An image whose buffer byte i holds i (mod 256).
MImage Numbered(int w, int h, int organisation = 0, bool mirrorH = false, bool mirrorV = false) {
  MImage image;
  // The format has to come first: SetPixels is given no length, so the number of bytes it takes
  // can only follow from the size set here.
  image.SetFormat(w, h, organisation, mirrorH, mirrorV);
  std::vector<BYTE> bytes(static_cast<std::size_t>(w) * h);
  // The cast wraps at 256, so byte 300 holds 44. In images of up to 256 pixels each value is
  // unique and a pixel's value is its buffer index, which the view tests use.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
  image.SetPixels(bytes.data());
  return image;
}

// Copies the bytes in storage order, regardless of organisation and mirroring. GetPixel, in
// contrast, goes through the view.
std::vector<BYTE> Buffer(const MImage& image) {
  return std::vector<BYTE>(image.GetPixels(), image.GetPixels() + image.GetPixelCount());
}

void ExpectSameFields(const MImage& a, const MImage& b) {
  EXPECT_EQ(a.GetWidth(), b.GetWidth());
  EXPECT_EQ(a.GetHeight(), b.GetHeight());
  EXPECT_EQ(a.GetOrganisation(), b.GetOrganisation());
  EXPECT_EQ(a.GetMirrorH(), b.GetMirrorH());
  EXPECT_EQ(a.GetMirrorV(), b.GetMirrorV());
  EXPECT_EQ(a.GetColumns(), b.GetColumns());
  EXPECT_EQ(a.GetRows(), b.GetRows());
  EXPECT_EQ(a.GetColumnIncrement(), b.GetColumnIncrement());
  EXPECT_EQ(a.GetRowIncrement(), b.GetRowIncrement());
  EXPECT_EQ(a.GetBottomLeftPixel(), b.GetBottomLeftPixel());
  EXPECT_EQ(Buffer(a), Buffer(b));
}

// One view of a buffer: logical pixel (r, c) lies at bottomLeft + r * rowIncrement + c *
// columnIncrement. With organisation 1, H mirrored and V not, pixel (3, 2) of the 4 x 3 buffer is
// at 8 + 3 * 1 + 2 * -4 = 3. Organisation 1 also exchanges the extents, giving 3 columns and 4
// rows.
struct ViewCase {
  int organisation;
  bool mirrorH, mirrorV;
  LONG columns, rows, columnIncrement, rowIncrement, bottomLeft;
};

// The eight views of a 4 x 3 buffer.
const ViewCase kViews[] = {
    {0, false, false, 4, 3, 1, -4, 8},  {0, false, true, 4, 3, 1, 4, 0},
    {0, true, false, 4, 3, -1, -4, 11}, {0, true, true, 4, 3, -1, 4, 3},
    {1, false, false, 3, 4, 4, 1, 0},   {1, false, true, 3, 4, 4, -1, 3},
    {1, true, false, 3, 4, -4, 1, 8},   {1, true, true, 3, 4, -4, -1, 11},
};

}  // namespace

TEST(Image, ViewsOfEveryOrganisationAndMirroring) {
  for (const ViewCase& v : kViews) {
    SCOPED_TRACE(testing::Message() << "organisation " << v.organisation << " H " << v.mirrorH
                                    << " V " << v.mirrorV);
    const MImage image = Numbered(4, 3, v.organisation, v.mirrorH, v.mirrorV);
    EXPECT_EQ(image.GetPixelCount(), 12);
    EXPECT_EQ(image.GetColumns(), v.columns);
    EXPECT_EQ(image.GetRows(), v.rows);
    EXPECT_EQ(image.GetColumnIncrement(), v.columnIncrement);
    EXPECT_EQ(image.GetRowIncrement(), v.rowIncrement);
    EXPECT_EQ(image.GetBottomLeftPixel(), v.bottomLeft);
    EXPECT_TRUE(image.IsConsistent());
    // The view reaches every buffer byte exactly once.
    std::multiset<int> seen;
    // Since byte i holds i, the collected values are buffer indices. Twelve reads that yield
    // exactly 0 to 11 mean that no byte is skipped or visited twice.
    for (int r = 0; r < image.GetRows(); ++r) {
      for (int c = 0; c < image.GetColumns(); ++c) seen.insert(image.GetPixel(r, c));
    }
    std::multiset<int> all;
    for (int i = 0; i < 12; ++i) all.insert(i);
    EXPECT_EQ(seen, all);
  }
  const MImage plain = Numbered(4, 3);
  EXPECT_EQ(plain.GetPixel(0, 0), 8);  // logical row 0 is the last buffer line
  // Origin 8, two rows of -4 and three columns of 1: 8 - 8 + 3 = 3.
  EXPECT_EQ(plain.GetPixel(2, 3), 3);
}

TEST(Image, EmptyFormatAndReformatting) {
  MImage image = Numbered(4, 3);
  // One zero side is a valid request and makes the image empty. The height is then reported as 0
  // too, although 3 was passed.
  ASSERT_TRUE(image.SetFormat(0, 3, 0, false, false));
  EXPECT_EQ(image.GetPixelCount(), 0);
  EXPECT_EQ(image.GetWidth(), 0u);
  EXPECT_EQ(image.GetHeight(), 0u);
  EXPECT_EQ(image.GetColumns(), 0);
  EXPECT_EQ(image.GetRows(), 0);
  EXPECT_EQ(image.GetRowIncrement(), -4);  // kept
  // The outputs start with values other than null and 0, so the checks below show that a failing
  // GetPixelBuffer clears them itself.
  BYTE* address = reinterpret_cast<BYTE*>(1);
  LONG ci = 5, ri = 5;
  EXPECT_FALSE(image.GetPixelBuffer(&address, &ci, &ri));
  EXPECT_EQ(address, nullptr);
  EXPECT_EQ(ci, 0);
  EXPECT_EQ(ri, 0);
  // Without pixels, filling and setting are reported as failures, even when the source pointer is
  // valid.
  EXPECT_FALSE(image.Fill(1));
  BYTE byte = 0;
  EXPECT_FALSE(image.SetPixels(&byte));

  // A smaller size reuses the storage and keeps the pixels.
  MImage big = Numbered(8, 8);
  const BYTE* storage = big.GetPixels();
  ASSERT_TRUE(big.SetFormat(2, 3, 1, true, false));
  // The 8 x 8 image already has room for the 6 bytes of the new format. Byte 5 still holding 5
  // shows that the contents were not cleared either.
  EXPECT_EQ(big.GetPixels(), storage);
  EXPECT_EQ(big.GetPixelCount(), 6);
  EXPECT_EQ(big.GetPixels()[5], 5);
  EXPECT_FALSE(big.SetPixels(nullptr));
}

TEST(Image, PixelBufferAddressAndColumns) {
  for (const ViewCase& v : kViews) {
    MImage image = Numbered(4, 3, v.organisation, v.mirrorH, v.mirrorV);
    BYTE* address = nullptr;
    LONG ci = 0, ri = 0;
    ASSERT_TRUE(image.GetPixelBuffer(&address, &ci, &ri));
    // The address is that of logical pixel (0, 0), not the start of the buffer. With H mirrored
    // and organisation 0 it is byte 11, and a caller walks down from there with increments of -1
    // and -4.
    EXPECT_EQ(address, image.GetPixels() + v.bottomLeft);
    EXPECT_EQ(ci, v.columnIncrement);
    EXPECT_EQ(ri, v.rowIncrement);
    MArray<BYTE> column;
    for (int c = 0; c < image.GetColumns(); ++c) {
      // The same array serves all columns of the image, so GetColumn must size it to the row count
      // each time and not let it grow from call to call.
      ASSERT_EQ(image.GetColumn(column, c), image.GetRows());
      ASSERT_EQ(column.GetSize(), image.GetRows());
      for (int r = 0; r < image.GetRows(); ++r) EXPECT_EQ(column[r], image.GetPixel(r, c));
    }
  }
}

// A column longer than one block of the target array.
TEST(Image, LongColumnCrossesTargetBlocks) {
  const int w = 9000;
  // Organisation 1 turns the width into the number of rows. With V mirrored, rows step by -1:
  // column 1 starts at buffer byte 17999 and runs down to 9000.
  const MImage image = Numbered(w, 2, 1, false, true);
  ASSERT_EQ(image.GetRows(), w);
  MArray<BYTE> column;
  ASSERT_EQ(image.GetColumn(column, 1), w);
  for (int r = 0; r < w; r += 97) EXPECT_EQ(column[r], image.GetPixel(r, 1)) << r;
  // The loop steps by 97 and lands on neither 8999 nor 8192, so the last entry and index 8192 are
  // compared separately.
  EXPECT_EQ(column[w - 1], image.GetPixel(w - 1, 1));
  EXPECT_EQ(column[8192], image.GetPixel(8192, 1));
}

TEST(Image, PixelArithmeticClamps) {
  struct Case {
    BYTE a, b, sum, difference;
  };
  // 200 + 100 would be 300 and stops at 255; 20 - 50 would be -30 and stops at 0. The pair 128 and
  // 127 reaches 255 exactly, the largest sum that needs no clamping.
  for (const Case c : {Case{200, 100, 255, 100}, Case{20, 50, 70, 0}, Case{0, 0, 0, 0},
                       Case{255, 255, 255, 0}, Case{128, 127, 255, 1}}) {
    MImage x, y;
    x.SetFormat(2, 1, 0, false, false);
    y.SetFormat(2, 1, 0, false, false);
    x.Fill(c.a);
    y.Fill(c.b);
    // The operations change their image in place, so each one gets its own copy of x to start
    // from.
    MImage sum(x), difference(x), plus(x), minus(x);
    sum.Add(y);
    difference.Subtract(y);
    plus.AddConstant(c.b);
    minus.SubtractConstant(c.b);
    // A BYTE would be streamed as a character; int makes the failure message show the numbers.
    EXPECT_EQ(sum.GetPixel(0, 1), c.sum) << int{c.a} << "+" << int{c.b};
    EXPECT_EQ(difference.GetPixel(0, 0), c.difference);
    EXPECT_EQ(plus.GetPixel(0, 0), c.sum);
    EXPECT_EQ(minus.GetPixel(0, 1), c.difference);
  }
  MImage image = Numbered(2, 2);
  // Each byte v becomes 255 - v, so 0, 1, 2, 3 turn into 255, 254, 253, 252.
  image.Invert();
  EXPECT_EQ(Buffer(image), (std::vector<BYTE>{255, 254, 253, 252}));
}

TEST(Image, FillCoversTheView) {
  // In this view both increments are negative and the origin is the last byte, 11. A fill that
  // only moved upwards from the origin would leave the buffer.
  MImage image = Numbered(4, 3, 1, true, true);
  ASSERT_TRUE(image.Fill(9));
  EXPECT_EQ(Buffer(image), std::vector<BYTE>(12, 9));
}

TEST(Image, FlipsMoveBufferLines) {
  MImage image = Numbered(3, 3);
  // With three lines the outer two change places and the middle one stays. In the 3 x 2 case
  // below, each line is reversed around its middle pixel.
  image.FlipVertical();
  EXPECT_EQ(Buffer(image), (std::vector<BYTE>{6, 7, 8, 3, 4, 5, 0, 1, 2}));
  image = Numbered(3, 2);
  image.FlipHorizontal();
  EXPECT_EQ(Buffer(image), (std::vector<BYTE>{2, 1, 0, 5, 4, 3}));
}

TEST(Image, TransposeExchangesRowsAndColumns) {
  for (const ViewCase& v : kViews) {
    const MImage original = Numbered(4, 3, v.organisation, v.mirrorH, v.mirrorV);
    MImage transposed(original);
    transposed.Transpose();
    // Width and height are exchanged for both organisations, although GetRows and GetColumns
    // already read them the other way round under organisation 1.
    EXPECT_EQ(transposed.GetWidth(), 3u);
    EXPECT_EQ(transposed.GetHeight(), 4u);
    ASSERT_EQ(transposed.GetRows(), original.GetColumns());
    ASSERT_EQ(transposed.GetColumns(), original.GetRows());
    // The target has no format yet, so TransposeInto has to set up its size and view as well as
    // copy the pixels.
    MImage into;
    original.TransposeInto(into);
    for (int r = 0; r < original.GetRows(); ++r) {
      for (int c = 0; c < original.GetColumns(); ++c) {
        EXPECT_EQ(transposed.GetPixel(c, r), original.GetPixel(r, c));
        EXPECT_EQ(into.GetPixel(c, r), original.GetPixel(r, c));
      }
    }
  }
}

TEST(Image, CopyNormalizedKeepsTheLogicalContent) {
  for (const ViewCase& v : kViews) {
    const MImage original = Numbered(4, 3, v.organisation, v.mirrorH, v.mirrorV);
    MImage normal;
    original.CopyNormalizedInto(normal);
    EXPECT_EQ(normal.GetOrganisation(), 0u);
    EXPECT_FALSE(normal.GetMirrorH() || normal.GetMirrorV());
    // The width of the copy is the logical column count, so a 4 x 3 buffer with organisation 1
    // becomes 3 wide.
    EXPECT_EQ(normal.GetWidth(), static_cast<ULONG>(original.GetColumns()));
    for (int r = 0; r < original.GetRows(); ++r) {
      for (int c = 0; c < original.GetColumns(); ++c) {
        EXPECT_EQ(normal.GetPixel(r, c), original.GetPixel(r, c));
      }
    }
  }
}

TEST(Image, SampleAlongLine) {
  const MImage image = Numbered(4, 3);  // 3 rows, 4 columns
  MDoubleArray t;
  MArray<BYTE> values;
  // In the points, x is the row and y the column; the first point lies on the line and the second
  // is its direction. There is at most one sample for each row, here pixels (0, 0), (1, 1) and (2,
  // 2) with the values 8, 5 and 2.
  image.SampleAlongLine(t, values, MPoint2D(0, 0), MPoint2D(1, 1));  // column = row
  ASSERT_EQ(t.GetSize(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(t[i], i);
    EXPECT_EQ(values[i], image.GetPixel(i, i));
  }
  // Slope 2 from row 1: columns -2, 0, 2; the first row falls outside. Halves round away
  // from zero: -0.5 is column -1 (outside), 1.5 column 2.
  t.SetSize(0);
  values.SetSize(0);
  image.SampleAlongLine(t, values, MPoint2D(1, 0), MPoint2D(0.5, 1));
  ASSERT_EQ(t.GetSize(), 2);
  // Row 0 is dropped, so the first sample belongs to row 1, the row of the start point, where t is
  // 0. The second is row 2 at column 2.
  EXPECT_EQ(t[0], 0.0);
  EXPECT_EQ(values[1], image.GetPixel(2, 2));
  // Both arrays are emptied so that a count of 0 below cannot be confused with samples from the
  // previous line.
  t.SetSize(0);
  values.SetSize(0);
  image.SampleAlongLine(t, values, MPoint2D(0, -0.5), MPoint2D(1, 0));
  EXPECT_EQ(t.GetSize(), 0);
  image.SampleAlongLine(t, values, MPoint2D(0, 1.5), MPoint2D(1, 0));
  ASSERT_EQ(values.GetSize(), 3);
  EXPECT_EQ(values[0], image.GetPixel(0, 2));
  // A vertical direction gives no finite column: nothing is sampled.
  t.SetSize(0);
  image.SampleAlongLine(t, values, MPoint2D(0, 0), MPoint2D(0, 1));
  EXPECT_EQ(t.GetSize(), 0);
}

TEST(Image, BinaryRecordMatchesHandWrittenBytes) {
  const MImage image = Numbered(2, 2, 0, false, true);
  ScanBytes expected;
  // Version 2 stores the size, organisation and mirror flags first, then the five view values,
  // then the pixel count and the bytes in buffer order. With V mirrored, the rows of this 2 x 2
  // image start at byte 0 and step by +2.
  expected.Byte(2).Long(2).Long(2).Long(0).Bool(false).Bool(true);
  expected.Long(2).Long(2).Long(1).Long(2).Long(0);
  expected.Long(4).Byte(0).Byte(1).Byte(2).Byte(3);
  const Bytes written = WriteBytes(image);
  // 1 + 3 * 4 + 2 * 1 + 5 * 4 = 35 bytes of header, then 4 for the count and 4 pixels, 43 in all.
  EXPECT_EQ(written.size(), 35u + 4u + 4u);  // version, 3 Longs, 2 Bools, 5 Longs; count; pixels
  EXPECT_EQ(written, expected.bytes);

  MImage read;
  std::size_t consumed = 0;
  ASSERT_TRUE(ReadBytes(read, written, &consumed));
  EXPECT_EQ(consumed, written.size());
  ExpectSameFields(read, image);
}

TEST(Image, VersionOneKeepsSizeOrganisationAndMirrors) {
  ScanBytes v1;
  // A version 1 record holds only the view (3 columns, 2 rows, increments 2 and -1, origin 1), the
  // count and the pixels. It has neither width, height, organisation nor mirror flags.
  v1.Byte(1).Long(3).Long(2).Long(2).Long(-1).Long(1).Long(6).Byte(9).Byte(8).Byte(7).Byte(6).Byte(5).Byte(4);
  MImage read;
  // What the record lacks must be set before reading. A 2 x 3 image with organisation 1 and V
  // mirrored has exactly the stored view: increments 2 and -1 and origin 1, so pixel (0, 0) is the
  // second byte, 8.
  read.SetFormat(2, 3, 1, false, true);
  ASSERT_TRUE(ReadBytes(read, v1.bytes));
  EXPECT_EQ(read.GetWidth(), 2u);
  EXPECT_EQ(read.GetHeight(), 3u);
  EXPECT_EQ(read.GetOrganisation(), 1u);
  EXPECT_TRUE(read.GetMirrorV());
  EXPECT_EQ(read.GetBottomLeftPixel(), 1);
  EXPECT_EQ(read.GetPixel(0, 0), 8);
}

// Records from another process whose size or view does not fit their pixels, or whose view is
// not the one of their size, organisation and mirroring, are refused and the image keeps its
// value: no operation may then reach outside the buffer.
TEST(Image, InconsistentRecordsAreRefused) {
  struct Case {
    const char* what;
    LONG width, height, columns, rows, columnIncrement, rowIncrement, bottomLeft, count;
  };
  // Some rows pass a simpler check. -4 * -3 is 12 and matches the count; a 4 x 4 view with
  // increments of 0 stays on byte 0 but claims 16 pixels; origin 1 + 2 * 4 + 3 * 1 = 12 is one
  // past the end although the last row and column alone are inside; 3 * 0x40000000 does not fit a
  // signed 32-bit integer.
  const Case cases[] = {
      {"fewer pixels than width x height", 4, 3, 4, 3, 1, -4, 8, 11},
      {"more pixels than width x height", 4, 3, 4, 3, 1, -4, 8, 13},
      {"origin beyond the buffer", 4, 3, 4, 3, 1, -4, 12, 12},
      {"origin before the buffer", 4, 3, 4, 3, 1, 4, -1, 12},
      {"last row outside", 4, 3, 4, 3, 1, -5, 8, 12},
      {"last column outside", 4, 3, 4, 3, 2, -4, 8, 12},
      {"far corner outside", 4, 3, 4, 3, 1, 4, 1, 12},
      {"view larger than the pixels", 4, 3, 4, 4, 0, 0, 0, 12},
      {"negative columns", 4, 3, -4, 3, 1, -4, 8, 12},
      {"huge increment", 4, 3, 4, 3, 0x40000000, -4, 8, 12},
      {"size without pixels", 0, 7, 0, 0, 0, 0, 0, 0},
      {"negative width", -4, -3, 4, 3, 1, -4, 8, 12},
      // Views inside the pixels that Transpose and the size-based operations would leave.
      {"view smaller than the image", 4, 3, 1, 1, 1, 1, 11, 12},
      {"view of another organisation", 4, 3, 3, 4, 4, 1, 0, 12},
  };
  for (const Case& c : cases) {
    ScanBytes r;
    // Organisation 0 without mirroring is stored for each row, so for 4 x 3 the only acceptable
    // view is 4, 3, 1, -4, 8.
    r.Byte(2).Long(c.width).Long(c.height).Long(0).Bool(false).Bool(false);
    r.Long(c.columns).Long(c.rows).Long(c.columnIncrement).Long(c.rowIncrement).Long(c.bottomLeft);
    r.Long(c.count);
    for (LONG i = 0; i < c.count; ++i) r.Byte(0x55);
    // The target differs from the record in size, organisation and mirroring, so a field taken
    // over before the refusal would show in the comparison.
    MImage read = Numbered(2, 2, 1, true, false);
    const MImage before(read);
    EXPECT_FALSE(ReadBytes(read, r.bytes)) << c.what;
    ExpectSameFields(read, before);
  }
}

TEST(Image, DamagedRecordsLeaveTheImageUnchanged) {
  const Bytes whole = WriteBytes(Numbered(3, 2, 1, true, true));
  // Tries each proper prefix, from no bytes at all to a record that lacks only its last pixel. The
  // image may therefore change only after the whole record has been read.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    MImage read = Numbered(2, 2);
    const MImage before(read);
    ASSERT_FALSE(ReadBytes(read, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
    ExpectSameFields(read, before);
  }
  // The neighbours of the two known versions, 1 and 2. Only the version byte may be consumed,
  // since the layout behind an unknown version cannot be interpreted.
  for (BYTE version : {BYTE{0}, BYTE{3}}) {
    Bytes bytes = whole;
    bytes[0] = version;
    MImage read;
    std::size_t consumed = 0;
    EXPECT_FALSE(ReadBytes(read, bytes, &consumed));
    EXPECT_EQ(consumed, 1u);
  }
}

TEST(Image, TaggedFormIsWrittenButNotRead) {
  // Tags that are not XML names are written escaped ("Mirror H" as "_Mirror_x0020_H").
  const MImage image = Numbered(4, 3, 1, true, false);
  const std::string xml = images_test::WriteXml(image, _T("Image"));
  // Organisation 1 with H mirrored gives the view 3, 4, -4, 1, 8, the same values as in the table
  // of views above.
  const char* const expected[] = {
      "<Width type=\"int\">4</Width>", "<Height type=\"int\">3</Height>",
      "<Organisation type=\"int\">1</Organisation>", "<_Mirror_x0020_H type=\"bool\">1</_Mirror_x0020_H>",
      "<_Mirror_x0020_V type=\"bool\">0</_Mirror_x0020_V>", "<Columns type=\"int\">3</Columns>",
      "<Rows type=\"int\">4</Rows>", "<_Column_x0020_Increment type=\"int\">-4</_Column_x0020_Increment>",
      "<_Row_x0020_Increment type=\"int\">1</_Row_x0020_Increment>",
      "<_Bottom_x0020_Left_x0020_Pixel type=\"int\">8</_Bottom_x0020_Left_x0020_Pixel>"};
  // Starting at 0 works for the first element too, because the root element's start tag always
  // puts it at a later position.
  std::size_t last = 0;
  for (const char* element : expected) {
    const std::size_t at = xml.find(element);
    ASSERT_NE(at, std::string::npos) << element << "\n" << xml;
    EXPECT_GT(at, last) << element;  // in this order
    last = at;
  }

  // The reader gets the document that was just written, so the refusals below do not come from an
  // absent tag.
  MInFilerTaggedXml reader(images_test::T(xml), images_test::XmlRoot());
  MFilerTagged filer(&reader, nullptr);
  MImage read = Numbered(2, 2);
  EXPECT_FALSE(read.Read(filer, _T("Image")));
  EXPECT_FALSE(read.ReadImpTagged(filer));
  EXPECT_EQ(read.GetWidth(), 2u);
  EXPECT_EQ(read.GetOrganisation(), 0u);
}
