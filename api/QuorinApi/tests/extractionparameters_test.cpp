// The extraction parameters: defaults, the tagged form (exact document, defaults for missing
// members) and the binary form in every version from hand-written records.
#include "api/QuorinApi/mextractionparameters.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using ByteVector = std::vector<std::uint8_t>;

using testtext::T;
using testtext::Utf8;

// Builds a binary record by hand, field by field, so the expected layout is stated independently
// of WriteBinary. The calls chain, and the version is always the first byte.
class Record {
 public:
  explicit Record(std::uint8_t version) { m_bytes.push_back(version); }
  Record& Byte(std::uint8_t b) { m_bytes.push_back(b); return *this; }
  Record& Long(std::int32_t v) { return Put(&v, 4); }
  Record& Double(double v) { return Put(&v, 8); }
  // The reference lives only as long as the Record. Use it within the same expression or copy it,
  // as RefusedVersionsChangeNothing does with its local vector.
  const ByteVector& Get() const { return m_bytes; }

 private:
  Record& Put(const void* p, std::size_t n) {
    // Copies the value's bytes in the byte order of the host, without padding between fields.
    const auto* b = static_cast<const std::uint8_t*>(p);
    m_bytes.insert(m_bytes.end(), b, b + n);
    return *this;
  }
  ByteVector m_bytes;
};

bool ReadRecord(MExtractionParameters& p, const ByteVector& bytes) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  // Reading must also end exactly at the last byte; a reader that skips a trailing field of its
  // version would otherwise pass.
  return p.ReadBinary(filer) && in.Position() == bytes.size();
}

// Every member set away from its default.
MExtractionParameters Changed() {
  MExtractionParameters p;
  p.XMinIntensity = 5;
  p.XIntensity = 250;
  p.XQuality = 0.5;
  p.XChannelMask = 6;
  p.XPointInterval = 0.25;
  p.ClippingBorder = 1;
  // Both mask bytes have the top bit set, so treating them as signed would show: the tagged
  // document expects 129 and 128.
  p.Mask = 0x81;
  p.MaskValue = 0x80;
  p.Flag = 3;
  return p;
}

void ExpectSame(const MExtractionParameters& a, const MExtractionParameters& b) {
  EXPECT_EQ(a.XMinIntensity, b.XMinIntensity);
  EXPECT_EQ(a.XIntensity, b.XIntensity);
  EXPECT_EQ(a.XQuality, b.XQuality);
  EXPECT_EQ(a.XChannelMask, b.XChannelMask);
  EXPECT_EQ(a.XPointInterval, b.XPointInterval);
  EXPECT_EQ(a.ClippingBorder, b.ClippingBorder);
  EXPECT_EQ(a.Mask, b.Mask);
  EXPECT_EQ(a.MaskValue, b.MaskValue);
  EXPECT_EQ(a.Flag, b.Flag);
}

TEST(ExtractionParameters, DefaultsAndClass) {
  const MExtractionParameters p;
  EXPECT_EQ(p.XMinIntensity, -1.0);
  EXPECT_EQ(p.XIntensity, -1.0);
  EXPECT_EQ(p.XQuality, -1.0);
  EXPECT_EQ(p.XChannelMask, 255);
  EXPECT_EQ(p.XPointInterval, 0.0);
  EXPECT_EQ(p.ClippingBorder, 0);
  EXPECT_EQ(p.Mask, 0);
  EXPECT_EQ(p.MaskValue, 0);
  EXPECT_EQ(p.Flag, 0);
  EXPECT_EQ(p.GetRefCount(), 1);
  EXPECT_EQ(Utf8(p.GetDynClass().GetName()), "MExtractionParameters");
  EXPECT_TRUE(p.IsKindOf(MDynObject::kDynClass));
  // Neither Clone nor CreateNew yields an object for this class, so copies are made by value, as
  // in these tests.
  EXPECT_EQ(p.Clone(), nullptr);
  EXPECT_EQ(p.CreateNew(), nullptr);
}

TEST(ExtractionParametersBinary, Version7BytesAndRoundTrip) {
  const MExtractionParameters p = Changed();
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  ASSERT_TRUE(p.WriteBinary(filer));
  // The order is version, XMinIntensity, XQuality, XIntensity, XChannelMask, XPointInterval,
  // ClippingBorder, Mask, MaskValue, Flag: 1 + 3 * 8 + 4 + 8 + 4 + 3 = 44 bytes. Stored records
  // depend on it.
  EXPECT_EQ(out.Bytes(), Record(7).Double(5).Double(0.5).Double(250).Long(6).Double(0.25)
                             .Long(1).Byte(0x81).Byte(0x80).Byte(3).Get());
  MExtractionParameters r;
  ASSERT_TRUE(ReadRecord(r, out.Bytes()));
  ExpectSame(r, p);
}

TEST(ExtractionParametersBinary, FailedWriteIsReported) {
  TestOutFiler out;
  // The limit makes the filer fail, and WriteBinary has to pass that on as false.
  out.SetLimit(20);
  MFiler filer(nullptr, &out);
  EXPECT_FALSE(Changed().WriteBinary(filer));
}

TEST(ExtractionParametersBinary, ChannelNumberOfVersions1And2) {
  struct Case {
    std::int32_t channel;
    LONG mask;
  };
  // These versions store a channel number, which is turned into a mask with that one bit set:
  // channel 2 gives 1 << 2 = 4. Numbers outside 0 to 2 select all channels, 255.
  const Case cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 255}, {5, 255}, {-1, 255}};
  for (const Case& c : cases) {
    MExtractionParameters v2;
    ASSERT_TRUE(ReadRecord(v2, Record(2).Double(3).Double(0.5).Double(100).Long(c.channel).Get()));
    EXPECT_EQ(v2.XChannelMask, c.mask) << c.channel;
    EXPECT_EQ(v2.XMinIntensity, 3.0);
  }
}

TEST(ExtractionParametersBinary, Version1KeepsWhatItDoesNotHold) {
  MExtractionParameters p = Changed();
  // Version 1 holds only quality, intensity and channel number, without the minimum intensity that
  // version 2 puts first. Channel 1 becomes mask 2.
  ASSERT_TRUE(ReadRecord(p, Record(1).Double(0.75).Double(90).Long(1).Get()));
  const MExtractionParameters before = Changed();
  EXPECT_EQ(p.XQuality, 0.75);
  EXPECT_EQ(p.XIntensity, 90.0);
  EXPECT_EQ(p.XChannelMask, 2);
  // Fields absent from the record keep what the object held before the read; they are not reset to
  // the class defaults.
  EXPECT_EQ(p.XMinIntensity, before.XMinIntensity);
  EXPECT_EQ(p.XPointInterval, before.XPointInterval);
  EXPECT_EQ(p.ClippingBorder, before.ClippingBorder);
  EXPECT_EQ(p.Mask, before.Mask);
  EXPECT_EQ(p.MaskValue, before.MaskValue);
  EXPECT_EQ(p.Flag, before.Flag);
}

TEST(ExtractionParametersBinary, IntermediateVersions) {
  MExtractionParameters v4 = Changed();
  ASSERT_TRUE(ReadRecord(v4, Record(4).Double(1).Double(2).Double(3).Long(4).Double(5).Get()));
  // From here the stored number is already a mask and is taken as it is. Read as a channel number,
  // 4 would have given 255.
  EXPECT_EQ(v4.XChannelMask, 4);
  EXPECT_EQ(v4.XPointInterval, 5.0);
  EXPECT_EQ(v4.ClippingBorder, 1) << "kept";

  MExtractionParameters v6 = Changed();
  ASSERT_TRUE(ReadRecord(v6, Record(6).Double(1).Double(2).Double(3).Long(4).Double(5).Long(0)
                                .Byte(7).Byte(8).Get()));
  // The record holds 0 while the object held 1, so this shows that version 6 really reads the
  // border; only Flag is still absent.
  EXPECT_EQ(v6.ClippingBorder, 0);
  EXPECT_EQ(v6.Mask, 7);
  EXPECT_EQ(v6.MaskValue, 8);
  EXPECT_EQ(v6.Flag, 3) << "kept";
}

TEST(ExtractionParametersBinary, RefusedVersionsChangeNothing) {
  // The nearest values outside the accepted range of 1 to 7.
  for (std::uint8_t version : {0, 8}) {
    MExtractionParameters p = Changed();
    const ByteVector bytes = Record(version).Double(1).Double(2).Double(3).Long(4).Get();
    TestInFiler in(bytes);
    MFiler filer(&in, nullptr);
    EXPECT_FALSE(p.ReadBinary(filer));
    // Only the version byte is consumed: the refusal comes before any field is read, which is why
    // the object is unchanged.
    EXPECT_EQ(in.Position(), 1u);
    ExpectSame(p, Changed());
  }
  MExtractionParameters empty;
  // With no bytes at all even the version cannot be read, and the result is false as well.
  TestInFiler in(nullptr, 0);
  MFiler filer(&in, nullptr);
  EXPECT_FALSE(empty.ReadBinary(filer));
}

TEST(ExtractionParametersBinary, ShortRecordReadsFalse) {
  MExtractionParameters p;
  EXPECT_FALSE(ReadRecord(p, Record(7).Double(1).Double(2).Get()));
  // Fields are stored as they are read and not rolled back, so after a false result the object may
  // be partly filled. Callers must not rely on the old values, unlike with a refused version.
  EXPECT_EQ(p.XMinIntensity, 1.0);
  EXPECT_EQ(p.XQuality, 2.0);
}

// Compared character for character, including the three-digit exponents and line breaks. The
// members come in a different order from the binary record: quality, intensity, minimum intensity.
const char kTaggedDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MFilerTaggedXml>\n"
    "<Extraction>\n"
    "<XQuality type=\"float\">5.000000000000000e-001</XQuality>\n"
    "<XIntensity type=\"float\">2.500000000000000e+002</XIntensity>\n"
    "<XMinIntensity type=\"float\">5.000000000000000e+000</XMinIntensity>\n"
    "<XChannelMask type=\"int\">6</XChannelMask>\n"
    "<XPointInterval type=\"float\">2.500000000000000e-001</XPointInterval>\n"
    "<ClippingBorder type=\"int\">1</ClippingBorder>\n"
    "<Mask type=\"byte\">129</Mask>\n"
    "<MaskValue type=\"byte\">128</MaskValue>\n"
    "</Extraction>\n"
    "</MFilerTaggedXml>\n";

TEST(ExtractionParametersTagged, DocumentWithoutTheFlag) {
  MOutFilerTaggedXml writer(T("MFilerTaggedXml"));
  MFilerTagged out(nullptr, &writer);
  ASSERT_TRUE(Changed().WriteTagged(out, T("Extraction")));
  MString text;
  ASSERT_TRUE(writer.GetDocument(&text));
  EXPECT_EQ(Utf8(text), kTaggedDocument);

  MInFilerTaggedXml reader(T(kTaggedDocument), T("MFilerTaggedXml"));
  MFilerTagged in(&reader, nullptr);
  MExtractionParameters p;
  ASSERT_TRUE(p.ReadTagged(in, T("Extraction"), MExtractionParameters()));
  MExtractionParameters expected = Changed();
  // Flag is not part of the tagged form, so the 3 set by Changed does not survive the round trip.
  expected.Flag = 0;
  ExpectSame(p, expected);
}

TEST(ExtractionParametersTagged, MissingMembersTakeTheDefaults) {
  const char document[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><Extraction>"
      "<XQuality type=\"float\">0.9</XQuality></Extraction><After type=\"int\">3</After>"
      "</MFilerTaggedXml>";
  MInFilerTaggedXml reader(T(document), T("MFilerTaggedXml"));
  MFilerTagged in(&reader, nullptr);
  // The defaults passed in differ from those of the class, so the test can tell which of the two
  // fills the gaps.
  MExtractionParameters defaults = Changed();
  MExtractionParameters p;
  // False reports that members were missing, yet the object is completely filled: XQuality from
  // the document and the others from the defaults.
  EXPECT_FALSE(p.ReadTagged(in, T("Extraction"), defaults));
  EXPECT_EQ(p.XQuality, 0.9);
  defaults.XQuality = 0.9;
  // Flag does not follow the passed defaults either: it is 0 although they hold 3.
  defaults.Flag = 0;
  ExpectSame(p, defaults);
  LONG after = 0;
  // After stands beside the group, not in it, so it is found only if ReadTagged left the group
  // despite returning false.
  EXPECT_TRUE(in.ReadLong(T("After"), &after, 0)) << "the group is closed";
  EXPECT_EQ(after, 3);
}

}  // namespace
