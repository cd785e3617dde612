// MScanImage: defaults, formats, orientation, chunks mirrored into the view or refused, and the
// window origin.
#include "framework/scandata/mscanimage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/scandata/tests/support/scanbytes.h"
#include "images_bytes.h"

using images_test::Bytes;
using images_test::ReadBytes;
using images_test::WriteBytes;

namespace {

// The image record of a 2 x 1 organisation-0 image holding 5, 6.
ScanBytes& SmallImage(ScanBytes& r) {
  // These 35 bytes come before the pixel count: a version byte, width, height and organisation,
  // two mirror flags, then five Longs that describe the view. The last Long starts at byte 31.
  // DamagedRecordsLeaveTheScanImageUnchanged patches its record by these same offsets, so a change
  // of layout here has to be followed there.
  r.Byte(2).Long(2).Long(1).Long(0).Bool(false).Bool(false);
  r.Long(2).Long(1).Long(1).Long(-2).Long(0);
  return r.Long(2).Byte(5).Byte(6);
}

ScanBytes& DefaultDynamicSettings(ScanBytes& r) { return r.Byte(1).Bool(false).Long(-1); }

// A record of the given version as its reader expects it: the image above, image number 11,
// channel 2, trigger 12, origin (13, 14), maximum (1600, 1200), EALP values 7 and 8,
// temperature 30.5, HasEALP, frequency 50, the default dynamic settings, one chunk (1, 3, 0),
// capture times (0.5, 2), IsChunked.
Bytes VersionRecord(BYTE version) {
  // The version conditions are not all of the form "from version n on". The maximum is present in
  // version 4, absent in 5 and back from 6, while the Long 99 exists only in versions 5 and 6. The
  // order of the lines is the byte order of the record, so a field added later belongs at the end
  // under a new version number.
  ScanBytes r;
  r.Byte(version);
  SmallImage(r).Long(11);
  if (version >= 2) r.Long(2);
  if (version >= 3) r.Long(12).ULong(13).ULong(14);
  if (version == 4 || version >= 6) r.ULong(1600).ULong(1200);
  // No expectation looks at 99. It has to be consumed all the same, or each later field would be
  // read four bytes too early and the consumed count would not match.
  if (version == 5 || version == 6) r.Long(99);
  if (version >= 8) r.Long(2).Long(7).Long(8);
  if (version >= 9) r.Double(30.5);
  if (version >= 10) r.Bool(true);
  if (version >= 11) r.Double(50.0);
  if (version >= 12) DefaultDynamicSettings(r);
  // The Longs are the chunk count and, after the chunk's own version byte, first row 1, last row 3
  // and column 0. The image has just one row, so this chunk lies outside it. Reading accepts that,
  // because the range check is made in GetChunk.
  if (version >= 13) r.Long(1).Byte(1).Long(1).Long(3).Long(0);
  if (version >= 14) r.Byte(1).Double(0.5).Double(2.0);
  if (version >= 15) r.Bool(true);
  return r.bytes;
}

// A scan image away from the defaults everywhere the binary form reaches.
MScanImage SampleScanImage() {
  // SetFormat has to come first: it sizes the EALP values to the three columns, fills them with 1,
  // and clears the chunks and both flags. Called later, it would wipe what the lines below set up.
  // EALPValues[1] is left at 1.
  MScanImage s;
  s.SetFormat(3, 2, 0, false, true);
  const BYTE pixels[] = {1, 2, 3, 4, 5, 6};
  s.Image.SetPixels(pixels);
  s.ImageNumber = 101;
  s.TriggerNumber = 102;
  s.ChannelNumber = 1;
  s.OriginU = 300;
  s.OriginV = 40;
  s.MaxU = 1600;
  s.MaxV = 1200;
  s.Temperature = 35.25;
  s.Frequency = 200.0;
  s.EALPValues[0] = 4;
  s.EALPValues[2] = 9;
  s.HasEALP = true;
  s.Chunks.Add(MScanImageChunk{0, 1, 2});
  s.IsChunked = true;
  s.CaptureTimeParameters = MCaptureTimeParameters(0.25, -1.0);
  s.DynamicSettings.SetDLPC(true);
  s.DynamicSettings.SetRSW(7);
  return s;
}

// The written bytes stand for all persisted members at once. The scale factors are not written, so
// two images that differ only in scale count as the same here.
void ExpectSamePersisted(const MScanImage& a, const MScanImage& b) {
  EXPECT_EQ(WriteBytes(a), WriteBytes(b));
  EXPECT_EQ(a.MaxU, b.MaxU);
  EXPECT_EQ(a.EALPValues.GetSize(), b.EALPValues.GetSize());
}

// Copies the values into a std::vector so that a test can compare the whole list, its length
// included, with one expectation.
std::vector<LONG> Ealp(const MScanImage& s) {
  std::vector<LONG> v;
  for (int i = 0; i < s.EALPValues.GetSize(); ++i) v.push_back(s.EALPValues[i]);
  return v;
}

}  // namespace

// Several of these values show up again in ReadsEveryOlderVersion, where a fresh object keeps its
// default for each field that an old record lacks. Changing a default therefore changes what old
// records yield.
TEST(ScanImage, Defaults) {
  const MScanImage s;
  EXPECT_EQ(s.ImageNumber, -1);
  EXPECT_EQ(s.TriggerNumber, -1);
  EXPECT_EQ(s.ChannelNumber, 0);
  EXPECT_EQ(s.MaxU, 1280u);
  EXPECT_EQ(s.MaxV, 1024u);
  EXPECT_EQ(s.Temperature, -273.15);
  EXPECT_EQ(s.Frequency, 25.0);
  EXPECT_EQ(s.CaptureTimeParameters.TimePerColumn, 1.0);
  EXPECT_EQ(s.Chunks.GetGrowBy(), 128);
  EXPECT_EQ(s.GetScaleU(), 1.0);
}

// Organisation 1 swaps the axes: a 640 x 480 image has 480 columns. The EALP list follows the
// columns and not the width, so it gets 480 entries, each reset to 1. The sample starts with both
// flags set and one chunk, which makes the reset visible.
TEST(ScanImage, SetFormatResetsEalpAndChunks) {
  MScanImage s = SampleScanImage();
  ASSERT_TRUE(s.SetFormat(640, 480, 1, false, false));
  EXPECT_EQ(s.Image.GetColumns(), 480);
  ASSERT_EQ(s.EALPValues.GetSize(), 480);
  for (int i = 0; i < 480; ++i) ASSERT_EQ(s.EALPValues[i], 1);
  EXPECT_FALSE(s.HasEALP);
  EXPECT_FALSE(s.IsChunked);
  EXPECT_EQ(s.Chunks.GetSize(), 0);
}

// The single mirror argument sets both mirror flags. Going from false to true turns 1, 2, 3 into
// 3, 2, 1; repeating the same call must not reverse the list again; going back to false restores
// it. The pixel pointer stays the same because only the view changes, not the storage.
TEST(ScanImage, SetOrientationReversesEalpOnlyWhenTheMirrorChanges) {
  MScanImage s;
  s.SetFormat(3, 2, 0, false, false);
  s.EALPValues[0] = 1;
  s.EALPValues[1] = 2;
  s.EALPValues[2] = 3;
  const BYTE* pixels = s.Image.GetPixels();
  ASSERT_TRUE(s.SetOrientation(0, true));
  EXPECT_EQ(Ealp(s), (std::vector<LONG>{3, 2, 1}));
  EXPECT_TRUE(s.Image.GetMirrorH());
  EXPECT_TRUE(s.Image.GetMirrorV());
  EXPECT_EQ(s.Image.GetPixels(), pixels);
  ASSERT_TRUE(s.SetOrientation(0, true));
  EXPECT_EQ(Ealp(s), (std::vector<LONG>{3, 2, 1}));
  // In organisation 1 the 3 x 2 image has two columns, yet the list keeps its three values: unlike
  // SetFormat, a change of orientation does not resize it.
  ASSERT_TRUE(s.SetOrientation(1, false));
  EXPECT_EQ(Ealp(s), (std::vector<LONG>{1, 2, 3}));
  EXPECT_EQ(s.Image.GetOrganisation(), 1u);
}

// With both mirror flags the chunks are mirrored into the view: row r becomes Rows - 1 - r
// and column c becomes Columns - 1 - c, so every result stays inside the view.
TEST(ScanImage, GetChunkMirrorsIntoTheView) {
  // The index is mirrored along with the coordinates, so index 0 returns the chunk added last. The
  // chunk at index 1 has rows 30 to 40 and column 6: its first row becomes 100 - 1 - 40 = 59, its
  // last 100 - 1 - 30 = 69 and its column 50 - 1 - 6 = 43. First and last row change places so
  // that first stays the smaller one.
  MScanImage s;
  s.SetFormat(50, 100, 0, true, true);  // 50 columns, 100 rows
  s.Chunks.Add(MScanImageChunk{10, 20, 5});
  s.Chunks.Add(MScanImageChunk{30, 40, 6});
  s.Chunks.Add(MScanImageChunk{0, 99, 0});
  struct Case {
    int index, first, last, column;
  };
  for (const Case c : {Case{0, 0, 99, 49}, Case{1, 59, 69, 43}, Case{2, 79, 89, 44}}) {
    int first = -1, last = -1, column = -1;
    ASSERT_TRUE(s.GetChunk(c.index, &first, &last, &column));
    EXPECT_EQ(first, c.first) << c.index;
    EXPECT_EQ(last, c.last) << c.index;
    EXPECT_EQ(column, c.column) << c.index;
  }
  // With only one of the two flags set nothing is mirrored, and the stored values come back as
  // they are. Index 1 is the middle of three chunks.
  for (const bool h : {false, true}) {
    MScanImage single = s;
    // The format is set on the inner Image, since MScanImage::SetFormat would clear the chunks
    // this test needs.
    single.Image.SetFormat(50, 100, 0, h, !h);
    int first = -1, last = -1, column = -1;
    ASSERT_TRUE(single.GetChunk(1, &first, &last, &column));
    EXPECT_EQ(first, 30);
    EXPECT_EQ(last, 40);
    EXPECT_EQ(column, 6);
  }
  for (const int index : {3, -1, 1000}) {
    int first = 7, last = 7, column = 7;
    EXPECT_FALSE(s.GetChunk(index, &first, &last, &column)) << index;
    // The three outputs start at 7, so a sum of 21 shows that a refused call has left them alone.
    EXPECT_EQ(first + last + column, 21);
  }
}

// Chunk fields come from the scanner or a file: a chunk reaching outside the image is refused,
// in the mirrored view too, where Rows - 1 - LastRow would otherwise overflow.
TEST(ScanImage, GetChunkRefusesChunksOutsideTheImage) {
  // The image has rows 0 to 99 and columns 0 to 49. The cases take the first value past a limit
  // (-1, 100, 50) and the extremes of a 32-bit integer. For a last row of INT32_MIN, 100 - 1 -
  // LastRow does not fit in an int, so the range has to be checked before mirroring.
  struct Case {
    const char* what;
    MScanImageChunk chunk;
  };
  const Case cases[] = {
      {"first row below 0", {-1, 10, 5}},
      {"last row at Rows", {10, 100, 5}},
      {"last row INT_MIN", {0, INT32_MIN, 5}},
      {"first row INT_MIN", {INT32_MIN, 10, 5}},
      {"last row INT_MAX", {0, INT32_MAX, 5}},
      {"column at Columns", {10, 20, 50}},
      {"column INT_MIN", {10, 20, INT32_MIN}},
  };
  for (const bool mirrored : {false, true}) {
    for (const Case& c : cases) {
      MScanImage s;
      s.SetFormat(50, 100, 0, mirrored, mirrored);  // 50 columns, 100 rows
      s.Chunks.Add(MScanImageChunk{10, 20, 5});
      s.Chunks.Add(c.chunk);
      // Through a file, as a scanner's image record brings them.
      MScanImage read;
      // Reading succeeds even with the bad chunk: the record is well formed, and the chunk's range
      // is judged only when GetChunk is asked for it.
      ASSERT_TRUE(ReadBytes(read, WriteBytes(s))) << c.what;
      int first = 7, last = 7, column = 7;
      // The bad chunk was added second. Mirroring reverses the index order, so it is found at 0 in
      // the mirrored view and at 1 otherwise. The other index must still give the good chunk, with
      // column 50 - 1 - 5 = 44 when mirrored.
      const int hostile = mirrored ? 0 : 1;
      EXPECT_FALSE(read.GetChunk(hostile, &first, &last, &column)) << c.what << mirrored;
      EXPECT_EQ(first + last + column, 21) << c.what << mirrored;
      EXPECT_TRUE(read.GetChunk(1 - hostile, &first, &last, &column)) << c.what << mirrored;
      EXPECT_EQ(column, mirrored ? 44 : 5) << c.what;
    }
  }
}

// The sensor is 1280 x 1024 by default and the origin is (10, 20). In organisation 0, mirror H
// turns u into 1280 - 10 - 100 = 1170, while v is 1024 - 20 - 50 = 954 without mirror V and 20
// with it. Organisation 1 swaps the origin's axes: u starts from OriginV and v from OriginU, and
// here it is mirror V that flips v, giving 1280 - 10 - 50 = 1220.
TEST(ScanImage, GetWindowOrigin) {
  struct Case {
    const char* what;
    int organisation;
    bool mirrorH, mirrorV;
    double scaleU, scaleV;
    int u, v;
  };
  // The scale multiplies the window size, not the origin: 1280 - 10 - 100 x 2 = 1070. The size is
  // truncated before it is subtracted: 50 x 0.33 = 16.5 becomes 16, and 1024 - 20 - 16 = 988.
  // Truncating the final 987.5 instead would give 987.
  const Case cases[] = {
      {"plain", 0, false, false, 1.0, 1.0, 10, 954},
      {"mirror H", 0, true, false, 1.0, 1.0, 1170, 954},
      {"mirror V", 0, false, true, 1.0, 1.0, 10, 20},
      {"scaled", 0, true, false, 2.0, 0.5, 1070, 979},
      {"scaled, truncated", 0, false, false, 1.0, 0.33, 10, 988},
      {"organisation 1", 1, false, false, 1.0, 1.0, 20, 10},
      {"organisation 1, mirror H", 1, true, false, 1.0, 1.0, 904, 10},
      {"organisation 1, mirror V", 1, false, true, 1.0, 1.0, 20, 1220},
  };
  for (const Case& c : cases) {
    MScanImage s;
    // 100 columns and 50 rows in both organisations.
    if (c.organisation == 0) {
      s.SetFormat(100, 50, 0, c.mirrorH, c.mirrorV);
    } else {
      // Width and height are exchanged because organisation 1 takes its columns from the height.
      s.SetFormat(50, 100, 1, c.mirrorH, c.mirrorV);
    }
    ASSERT_EQ(s.Image.GetColumns(), 100);
    s.OriginU = 10;
    s.OriginV = 20;
    s.SetScale(c.scaleU, c.scaleV);
    int u = 0, v = 0;
    s.GetWindowOrigin(&u, &v);
    EXPECT_EQ(u, c.u) << c.what;
    EXPECT_EQ(v, c.v) << c.what;
  }
}

// A copy-constructed image starts with scale 1, and an assigned one keeps the scale it had (4 and
// 5). The source's 2 and 3 reach neither of them.
TEST(ScanImage, CopiesLeaveTheScaleFactors) {
  MScanImage source = SampleScanImage();
  source.SetScale(2.0, 3.0);
  const MScanImage copy(source);
  EXPECT_EQ(copy.GetScaleU(), 1.0);
  EXPECT_EQ(copy.GetScaleV(), 1.0);
  ExpectSamePersisted(copy, source);
  MScanImage assigned;
  assigned.SetScale(4.0, 5.0);
  assigned = source;
  EXPECT_EQ(assigned.GetScaleU(), 4.0);
  EXPECT_EQ(assigned.GetScaleV(), 5.0);
  ExpectSamePersisted(assigned, source);
}

// Comparing with bytes built by hand catches a mistake made alike in writer and reader, which a
// round trip would miss. The sizes include a version byte: 1 + 2 x 8 = 17 for the capture times
// and 1 + 3 x 4 = 13 for a chunk.
TEST(ScanImage, BinaryRecordMatchesHandWrittenBytes) {
  MScanImage s;
  s.SetFormat(2, 1, 0, false, false);
  const BYTE pixels[] = {5, 6};
  s.Image.SetPixels(pixels);
  s.ImageNumber = 11;
  s.ChannelNumber = 2;
  s.TriggerNumber = 12;
  s.OriginU = 13;
  s.OriginV = 14;
  s.MaxU = 1600;
  s.MaxV = 1200;
  s.EALPValues[0] = 7;
  s.EALPValues[1] = 8;
  s.Temperature = 30.5;
  s.HasEALP = true;
  s.Frequency = 50.0;
  s.Chunks.Add(MScanImageChunk{1, 3, 0});
  s.CaptureTimeParameters = MCaptureTimeParameters(0.5, 2.0);
  s.IsChunked = true;
  EXPECT_EQ(WriteBytes(s), VersionRecord(15));
  EXPECT_EQ(WriteBytes(MCaptureTimeParameters()).size(), 17u);
  EXPECT_EQ(WriteBytes(MScanImageChunk()).size(), 13u);
}

// The sensor extent travels with the record: the reader takes MaxU and MaxV from it.
TEST(ScanImage, BinaryRoundTripCarriesTheSensorExtent) {
  const MScanImage source = SampleScanImage();
  const Bytes written = WriteBytes(source);
  MScanImage read;
  read.SetScale(2.0, 2.0);
  std::size_t consumed = 0;
  ASSERT_TRUE(ReadBytes(read, written, &consumed));
  EXPECT_EQ(consumed, written.size());
  ExpectSamePersisted(read, source);
  EXPECT_EQ(read.MaxU, 1600u);
  EXPECT_EQ(read.MaxV, 1200u);
  EXPECT_EQ(read.GetScaleU(), 2.0);  // not persisted
  // GetPixel takes the row first, then the column: 1 x 3 + 2 is index 5, the last of the six
  // pixels.
  EXPECT_EQ(read.Image.GetPixel(1, 2), 6);
  EXPECT_EQ(read.Chunks.ElementAt(0).Column, 2);
  EXPECT_EQ(read.DynamicSettings.GetRSW(), 7);
}

TEST(ScanImage, ReadsEveryOlderVersion) {
  for (BYTE version = 1; version <= 15; ++version) {
    SCOPED_TRACE(testing::Message() << "version " << int{version});
    const Bytes bytes = VersionRecord(version);
    MScanImage read;
    // The flag and the chunk are set beforehand to tell "reset" from "left alone". Before version
    // 13 the chunk 9, 9, 9 survives, because a record without chunks does not clear the list.
    read.HasEALP = true;  // to see ResetEALP
    read.Chunks.Add(MScanImageChunk{9, 9, 9});
    std::size_t consumed = 0;
    ASSERT_TRUE(ReadBytes(read, bytes, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(read.Image.GetPixel(0, 1), 6);
    EXPECT_EQ(read.ImageNumber, 11);
    EXPECT_EQ(read.ChannelNumber, version >= 2 ? 2 : 0);
    EXPECT_EQ(read.TriggerNumber, version >= 3 ? 12 : -1);
    EXPECT_EQ(read.OriginV, version >= 3 ? 14u : 0u);
    const bool hasMax = version == 4 || version >= 6;
    EXPECT_EQ(read.MaxU, hasMax ? 1600u : 1280u);
    EXPECT_EQ(read.MaxV, hasMax ? 1200u : 1024u);
    EXPECT_EQ(Ealp(read), version >= 8 ? (std::vector<LONG>{7, 8}) : (std::vector<LONG>{1, 1}));
    EXPECT_EQ(read.Temperature, version >= 9 ? 30.5 : -273.15);
    // Versions 1 to 7 reset the EALP values; 8 and 9 read them but keep the flag as it was.
    EXPECT_EQ(read.HasEALP, version >= 8);
    EXPECT_EQ(read.Frequency, version >= 11 ? 50.0 : 25.0);
    EXPECT_EQ(read.Chunks.ElementAt(0).FirstRow, version >= 13 ? 1 : 9);
    EXPECT_EQ(read.CaptureTimeParameters.TimeOffset, version >= 14 ? 2.0 : 0.0);
    EXPECT_EQ(read.IsChunked, version >= 15);
  }
}

// The version is checked before anything else is read, so a refused record costs one byte and
// changes nothing. Chunks and capture times carry version bytes of their own and refuse an unknown
// one in the same way.
TEST(ScanImage, UnknownVersionReadsOnlyTheVersionByte) {
  for (BYTE version : {BYTE{0}, BYTE{16}, BYTE{200}}) {
    Bytes bytes = VersionRecord(15);
    bytes[0] = version;
    MScanImage read = SampleScanImage();
    std::size_t consumed = 0;
    EXPECT_FALSE(ReadBytes(read, bytes, &consumed));
    EXPECT_EQ(consumed, 1u);
    ExpectSamePersisted(read, SampleScanImage());
  }
  Bytes chunk = WriteBytes(MScanImageChunk{1, 2, 3});
  chunk[0] = 2;
  MScanImageChunk c;
  EXPECT_FALSE(ReadBytes(c, chunk));
  Bytes times = WriteBytes(MCaptureTimeParameters());
  times[0] = 0;
  MCaptureTimeParameters t(3.0, 4.0);
  EXPECT_FALSE(ReadBytes(t, times));
  EXPECT_EQ(t.TimePerColumn, 3.0);
}

// A record from another process that is cut short, or whose counts or image do not fit,
// leaves the scan image exactly as it was.
TEST(ScanImage, DamagedRecordsLeaveTheScanImageUnchanged) {
  const Bytes whole = WriteBytes(SampleScanImage());
  // Tries each proper prefix, the empty one included, so the cut falls once at every byte of every
  // field. The target must still write the same bytes as a new object.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    MScanImage read;
    ASSERT_FALSE(ReadBytes(read, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n)))) << n;
    ASSERT_EQ(WriteBytes(read), WriteBytes(MScanImage())) << n;
  }
  struct Patch {
    const char* what;
    std::size_t offset;
    std::int32_t value;
  };
  // Offsets in the record of SampleScanImage (): version 1, image 35 + 4 + 6, numbers 28, EALP count.
  const std::size_t ealpCount = 1 + 45 + 28;
  // Adds the EALP count (4), three values (12), temperature (8), HasEALP (1), frequency (8) and
  // the dynamic settings (1 + 1 + 4 = 6).
  const std::size_t chunkCount = ealpCount + 4 + 12 + 8 + 1 + 8 + 6;
  // The image has six pixels, so a count of 7 is too many and a view value of 6 is one past the
  // last index. For the chunk count, 31 bytes follow it: one chunk of 13 and 18 for the capture
  // times and IsChunked. A second chunk would leave only 5 of those 18.
  const Patch patches[] = {
      {"pixel count above width x height", 1 + 35, 7},
      {"view outside the pixels", 1 + 31, 6},
      {"EALP count beyond the record", ealpCount, 0x7FFFFFFF},
      {"negative EALP count", ealpCount, -1},
      {"chunk count beyond the record", chunkCount, 2},
  };
  for (const Patch& p : patches) {
    Bytes bytes = whole;
    // memcpy is used because the offsets need not be aligned for a 32-bit write.
    std::memcpy(bytes.data() + p.offset, &p.value, 4);
    MScanImage read = SampleScanImage();
    // The record holds 101 here, as the sample does. Without a different number in the target, a
    // partial read would go unnoticed.
    read.ImageNumber = 5;
    EXPECT_FALSE(ReadBytes(read, bytes)) << p.what;
    EXPECT_EQ(read.ImageNumber, 5) << p.what;
    EXPECT_EQ(read.Image.GetBottomLeftPixel(), SampleScanImage().Image.GetBottomLeftPixel()) << p.what;
    EXPECT_EQ(read.EALPValues.GetSize(), 3) << p.what;
    EXPECT_EQ(read.Chunks.GetSize(), 1) << p.what;
  }
}

TEST(ScanImage, TaggedFormIsWrittenButNotRead) {
  const std::string xml = images_test::WriteXml(SampleScanImage(), _T("Scan Image"));
  const char* const expected[] = {
      "<_Image_x0020_Number type=\"int\">101</_Image_x0020_Number>",
      "<_Channel_x0020_Number type=\"int\">1</_Channel_x0020_Number>",
      "<_Trigger_x0020_Number type=\"int\">102</_Trigger_x0020_Number>",
      "<_Origin_x0020_U type=\"uint\">300</_Origin_x0020_U>", "<_Origin_x0020_V type=\"uint\">40</_Origin_x0020_V>",
      "<_Max_x0020_U type=\"uint\">1600</_Max_x0020_U>", "<_Max_x0020_V type=\"uint\">1200</_Max_x0020_V>",
      "<Temperature type=\"float\">3.525000000000000e+001</Temperature>",
      "<Frequency type=\"float\">2.000000000000000e+002</Frequency>", "<_Dynamic_x0020_Settings>",
      "<Image>", "<Width type=\"int\">3</Width>"};
  // Each element must be found after the one before it, so the list also fixes the order of
  // writing. Other elements may stand in between. In the names, _x0020_ is the encoded space.
  std::size_t last = 0;
  for (const char* element : expected) {
    const std::size_t at = xml.find(element);
    ASSERT_NE(at, std::string::npos) << element << "\n" << xml;
    EXPECT_GT(at, last) << element;
    last = at;
  }
  EXPECT_EQ(xml.find("EALP"), std::string::npos);

  MInFilerTaggedXml reader(images_test::T(xml), images_test::XmlRoot());
  MFilerTagged filer(&reader, nullptr);
  MScanImage read;
  EXPECT_FALSE(read.Read(filer, _T("Scan Image")));
  EXPECT_FALSE(read.ReadImpTagged(filer));
  EXPECT_EQ(read.ImageNumber, -1);
}
