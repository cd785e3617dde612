// The frame-grabber device info: defaults, the exact binary record and its legacy form, the
// tagged form with defaults for missing tags, and refused versions.
#include <gtest/gtest.h>

#include "framework/scandata/mdeviceinforoze.h"
#include "deviceinfo_testsupport.h"

namespace {

using namespace devinfo_test;

// The binary record of a default device info, written out by hand.
Bytes DefaultRecord(bool legacyStrings) {
  InfoRecord r;
  // Both string forms follow the same version byte 1, so this byte alone does not tell a reader
  // which form the two names use.
  r.U8(1);
  if (legacyStrings) {
    r.Str1("MScanFrameGrabber").Str1("DT3152");
  } else {
    r.Str("MScanFrameGrabber").Str("DT3152");
  }
  // The widths matter as much as the values: a U16 written as U32 would shift every byte after it
  // and break the whole-record comparison.
  r.U32(0).U32(0).U32(0).U8(0).U32(0).U32(0).U32(0).U32(0).U16(0);
  r.I32(1).I32(0).I32(1).U8(0);
  // These are 41 four-byte values in record order. The 752 of FrameWidth is the 32nd and the
  // 15000000 of ClockFreq the 36th, so nine values (36 bytes) follow the width.
  for (std::int32_t v : {-11628,   672044, -1066800, 1075200, 8400, 0,     0,     1275000, 5000,
                         700000,   2,      75,       0,       1,    286,   768,   80,      93,
                         90,       22,     160,      312,     960,  10150, 9500,  1,       11500,
                         5000,     568,    0,        0,       752,  1,     1,     0,       15000000,
                         1,        0,      0,        0,       0}) {
    r.I32(v);
  }
  return r.bytes;
}

TEST(DeviceInfoROZE, DefaultRecordHasTheDocumentedBytes) {
  const MDeviceInfoROZE info;
  EXPECT_EQ(ToBytes(info), DefaultRecord(false));
  EXPECT_EQ(ToBytes(info, &MDeviceInfoROZE::WriteBinaryLegacy), DefaultRecord(true));
}

TEST(DeviceInfoROZE, BinaryRoundTripKeepsEveryField) {
  MDeviceInfoROZE info;
  info.Alias = T("Grabber 2");
  // Larger than 2147483647, the highest signed 32-bit value, so a trip through a signed type that
  // lost the top bit would show.
  info.DeviceMemory = 4000000000u;
  info.bDoesPassthruLUT = true;
  info.VideoSource = 3;
  info.bDoesProgrA2D = true;
  info.BlackLevel = -5;
  info.FrameWidth = 640;
  info.CFLnominal = -77;
  MDeviceInfoROZE back;
  // Starts from a different name, so the check on Alias below passes only if reading replaces the
  // old text.
  back.Alias = T("other");
  ASSERT_TRUE(FromBytes(back, ToBytes(info)));
  // Comparing the rewritten records covers the fields that have no check of their own, such as
  // BlackLevel and VideoSource.
  EXPECT_EQ(ToBytes(back), ToBytes(info));
  EXPECT_EQ(Utf8(back.Alias), "Grabber 2");
  EXPECT_EQ(back.DeviceMemory, 4000000000u);
  EXPECT_EQ(back.CFLnominal, -77);
}

// The same read call takes the older string form. Nothing in the call says which form is coming,
// and the version byte is 1 in both.
TEST(DeviceInfoROZE, LegacyRecordReadsBack) {
  MDeviceInfoROZE info;
  info.DeviceName = T("DT3155");
  MDeviceInfoROZE back;
  ASSERT_TRUE(FromBytes(back, ToBytes(info, &MDeviceInfoROZE::WriteBinaryLegacy)));
  EXPECT_EQ(Utf8(back.DeviceName), "DT3155");
}

TEST(DeviceInfoROZE, OtherVersionsAreRefusedUntouched) {
  for (std::uint8_t version : {0, 2, 255}) {
    Bytes bytes = DefaultRecord(false);
    // Only the first byte changes and the rest stays a complete record, so the version is the sole
    // reason for refusal.
    bytes[0] = version;
    MDeviceInfoROZE info;
    // 17 differs from the default 752, so the check below would catch both a partial read and a
    // reset to defaults.
    info.FrameWidth = 17;
    EXPECT_FALSE(FromBytes(info, bytes)) << int{version};
    EXPECT_EQ(info.FrameWidth, 17);
    EXPECT_EQ(Utf8(info.Alias), "MScanFrameGrabber");
  }
}

TEST(DeviceInfoROZE, TruncatedRecordFailsAfterReadingWhatIsThere) {
  Bytes bytes = DefaultRecord(false);
  // Six bytes remove the last four-byte value and half of the one before it. The cut lies well
  // behind FrameWidth, which has 36 bytes after it.
  bytes.resize(bytes.size() - 6);
  MDeviceInfoROZE info;
  info.ClockFreq = 1;
  info.FrameWidth = 2;
  EXPECT_FALSE(FromBytes(info, bytes));
  EXPECT_EQ(info.FrameWidth, 752) << "items before the cut are read";
}

TEST(DeviceInfoROZE, TaggedFormNamesAndTypesEveryField) {
  const std::string xml = ToXml(MDeviceInfoROZE(), "ROZE");
  // Strings that span a line break also fix the order of two neighbouring elements. The first and
  // last entries tie Alias to the start of the group and CFLnominal to its end.
  for (const char* element :
       {"<ROZE>\n<Alias type=\"string\">MScanFrameGrabber</Alias>",
        "<DeviceName type=\"string\">DT3152</DeviceName>\n<DeviceMemory type=\"uint\">0</DeviceMemory>",
        "<bDoesPassthruLUT type=\"bool\">0</bDoesPassthruLUT>",
        "<VideoSource type=\"uint\">0</VideoSource>\n<FrameType type=\"int\">1</FrameType>",
        "<BlackLevel type=\"int\">-11628</BlackLevel>",
        "<FrameWidth type=\"int\">752</FrameWidth>",
        "<ClockFreq type=\"int\">15000000</ClockFreq>",
        "<CFLnominal type=\"int\">0</CFLnominal>\n</ROZE>"}) {
    EXPECT_NE(xml.find(element), std::string::npos) << element << "\n" << xml;
  }
}

TEST(DeviceInfoROZE, TaggedRoundTripAndDefaultsForMissingTags) {
  MDeviceInfoROZE info;
  // The angle brackets would break the document if the writer did not escape them and the reader
  // did not restore them.
  info.Alias = T("A<B>");
  info.FrameHeight = 480;
  info.MaxPLUTValue = 255;
  MDeviceInfoROZE back;
  ASSERT_TRUE(FromXml(back, ToXml(info, "ROZE"), "ROZE", MDeviceInfoROZE()));
  EXPECT_EQ(ToBytes(back), ToBytes(info));

  // Without FrameHeight the defaults object's value is taken and the rest still read.
  std::string xml = ToXml(info, "ROZE");
  const std::size_t at = xml.find("<FrameHeight");
  // The count runs from the start of the tag through its line break, so the whole element line
  // goes and the neighbouring elements stay intact.
  xml.erase(at, xml.find('\n', at) + 1 - at);
  MDeviceInfoROZE deflt;
  deflt.FrameHeight = 99;
  MDeviceInfoROZE partial;
  // False here means that at least one tag was missing, not that nothing was read: the object is
  // still filled.
  EXPECT_FALSE(FromXml(partial, xml, "ROZE", deflt));
  EXPECT_EQ(partial.FrameHeight, 99);
  EXPECT_EQ(partial.MaxPLUTValue, 255u);
  EXPECT_EQ(Utf8(partial.Alias), "A<B>");
  EXPECT_EQ(partial.ClockFreq, 15000000);
}

TEST(DeviceInfoROZE, MissingGroupGivesDefaultsAndLeavesTheDocumentPosition) {
  const std::string xml = InfoDocument("<Other type=\"int\">5</Other>");
  MInFilerTaggedXml reader(T(xml.c_str()), Root());
  MFilerTagged filer(&reader, nullptr);
  MDeviceInfoROZE deflt;
  deflt.FrameTop = 12;
  MDeviceInfoROZE info;
  EXPECT_FALSE(info.ReadTagged(filer, T("ROZE"), deflt));
  EXPECT_EQ(info.FrameTop, 12);
  // Both the start value and the fallback are 0, so a 5 can only come from the document. The
  // failed group lookup must therefore leave the reader where it can still find Other.
  LONG other = 0;
  EXPECT_TRUE(filer.ReadLong(T("Other"), &other, 0));
  EXPECT_EQ(other, 5);
}

TEST(DeviceInfoROZE, PrintRuns) { MDeviceInfoROZE().Print(); }

}  // namespace
