// MGuid: the null GUID, its registry text form, equality, generation and its binary and tagged
// forms.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "framework/core/mguid.h"
#include "framework/core/tests/support/testfiler.h"
#include "framework/core/tests/support/testfiler_tagged.h"
#include "framework/filers/mfiler.h"
#include "framework/filers/mfilertagged.h"

namespace {

// Tests MGuid and MGuidVersioned by sending values through in-memory test filers and reading them
// back. The binary form is also compared with literal bytes, while the tagged tests check round
// trips, malformed text and a missing entry. MFiler and MFilerTagged take the input filer first
// and the output filer second, and each test passes null for the direction it does not use. No two
// bytes of kSample are equal, so swapped bytes or parts in the wrong order show up in a
// comparison.
const GUID kSample = {0x12345678, 0x9ABC, 0xDEF0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// Writes text as the String tag "CLSID" inside group tag.
TestOutFilerTagged ClsidDocument(const TCHAR* tag, const TCHAR* text) {
  // The group is written by hand instead of through MGuid::Write, so that it can also hold text
  // that is not a GUID.
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  writer.BeginGroup(tag);
  writer.WriteString(_T("CLSID"), text);
  writer.EndGroup();
  return out;
}

TEST(MGuid, NullGuid) {
  MGuid g;
  EXPECT_FALSE(g.IsSet());
  MString text = g.ToString();
  // 32 hex digits, four hyphens and two braces make 38 characters.
  EXPECT_EQ(text.GetLength(), 38);
  EXPECT_TRUE(text == _T("{00000000-0000-0000-0000-000000000000}"));
}

TEST(MGuid, TextFormIsUpperCaseRegistryForm) {
  MGuid g(kSample);
  EXPECT_TRUE(g.IsSet());
  EXPECT_TRUE(g.ToString() == _T("{12345678-9ABC-DEF0-0123-456789ABCDEF}"));
  // Only the last of the 16 bytes is set, so IsSet has to look at all of them to return true.
  GUID oneByte{};
  oneByte.Data4[7] = 1;
  EXPECT_TRUE(MGuid(oneByte).IsSet());
}

TEST(MGuid, EqualityComparesEveryByte) {
  GUID other = kSample;
  // 0xEF becomes 0xEE in the last byte; a comparison that stopped earlier would still call the two
  // equal.
  other.Data4[7] ^= 1;
  EXPECT_TRUE(MGuid(kSample) == MGuid(kSample));
  EXPECT_FALSE(MGuid(kSample) == MGuid(other));
  MGuid copy = MGuid(kSample);
  EXPECT_TRUE(copy == MGuid(kSample));
}

TEST(MGuid, GenerateGivesNewVersionFourGuids) {
  MGuid a, b;
  ASSERT_TRUE(a.Generate());
  ASSERT_TRUE(b.Generate());
  EXPECT_TRUE(a.IsSet());
  EXPECT_FALSE(a == b);
  // The version is the top four bits of the 16-bit Data3, so the shift by 12 leaves just that
  // digit.
  EXPECT_EQ(a.GetGuid().Data3 >> 12, 4);
}

TEST(MGuid, BinaryFormIsVersionByteAndLittleEndianParts) {
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(MGuid(kSample).WriteBinary(writer));
  // One version byte, then Data1, Data2 and Data3 with their low bytes first (0x9ABC gives BC 9A),
  // then Data4 in its own order: 17 bytes in all.
  const std::vector<std::uint8_t> expected{0x01, 0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                           0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(out.Bytes(), expected);

  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  MGuid back;
  ASSERT_TRUE(back.ReadBinary(reader));
  EXPECT_TRUE(back == MGuid(kSample));

  std::vector<std::uint8_t> wrong = expected;
  // An unknown version must stop the read after the version byte: the position stays at 1 and the
  // object keeps its null GUID.
  wrong[0] = 2;
  TestInFiler wrongIn(wrong);
  MFiler wrongReader(&wrongIn, nullptr);
  MGuid untouched;
  EXPECT_FALSE(untouched.ReadBinary(wrongReader));
  EXPECT_FALSE(untouched.IsSet());
  EXPECT_EQ(wrongIn.Position(), 1u);

  // With 16 of the 17 bytes present, the read has to report failure instead of accepting a partial
  // GUID.
  std::vector<std::uint8_t> cut(expected.begin(), expected.end() - 1);
  TestInFiler cutIn(cut);
  MFiler cutReader(&cutIn, nullptr);
  EXPECT_FALSE(MGuid().ReadBinary(cutReader));

  TestOutFiler full;
  // The record needs 17 bytes, so a limit of 16 makes the write fail at its end.
  full.SetLimit(16);
  MFiler fullWriter(nullptr, &full);
  EXPECT_FALSE(MGuid(kSample).WriteBinary(fullWriter));
}

TEST(MGuid, TaggedFormRoundTrips) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(MGuid(kSample).Write(writer, _T("Class")));
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MGuid back;
  // The default passed here is the null GUID, so falling back to it could not pass the comparison
  // with kSample.
  ASSERT_TRUE(back.Read(reader, _T("Class"), MGuid()));
  EXPECT_TRUE(back == MGuid(kSample));
}

TEST(MGuid, TaggedReadScansTheTextOrTakesTheDefault) {
  struct Case {
    const TCHAR* text;
    bool ok;
  };
  // Letter case does not matter, but the braces, all five groups and hex digits throughout are
  // required.
  const Case cases[] = {
      {_T("{12345678-9ABC-DEF0-0123-456789ABCDEF}"), true},
      {_T("{12345678-9abc-def0-0123-456789abcdef}"), true},
      {_T("12345678-9ABC-DEF0-0123-456789ABCDEF"), false},
      {_T("{12345678-9ABC-DEF0-0123}"), false},
      {_T(""), false},
      {_T("{zz345678-9ABC-DEF0-0123-456789ABCDEF}"), false},
  };
  GUID deflt = kSample;
  // The default differs from kSample in Data1 alone, which is enough to tell a scanned value from
  // the default below.
  deflt.Data1 = 0xCAFEF00D;
  for (const Case& c : cases) {
    TestOutFilerTagged out = ClsidDocument(_T("G"), c.text);
    TestInFilerTagged in(out.Root());
    MFilerTagged reader(&in, nullptr);
    MGuid g;
    // A failed Read returns false and still stores the default. The message prints the text's
    // length to help find the case, such as 36 for the one without braces.
    EXPECT_EQ(g.Read(reader, _T("G"), MGuid(deflt)), c.ok) << MString(c.text).GetLength();
    EXPECT_TRUE(g == MGuid(c.ok ? kSample : deflt));
  }
}

TEST(MGuidVersioned, ConstructionCopyEqualityAndClear) {
  MGuidVersioned v;
  EXPECT_FALSE(v.IsSet());
  EXPECT_EQ(v.GetVersion(), 0);
  MGuidVersioned a(MGuid(kSample), 3);
  MGuidVersioned b(a);
  EXPECT_TRUE(a == b);
  // From here b differs from a only in its version, and c below only in its GUID, so equality has
  // to compare both.
  b.SetVersion(4);
  EXPECT_TRUE(a != b);
  MGuidVersioned c(MGuid(), 3);
  EXPECT_TRUE(a != c);
  a.Clear();
  EXPECT_TRUE(a == MGuidVersioned());
}

TEST(MGuidVersioned, BinaryFormNestsTheGuidRecord) {
  // The two bytes of the version differ, so their order is visible: 0x02 at index 18, then 0x01 at
  // index 19. The 20 bytes are one version byte, the 17-byte GUID record and these two.
  MGuidVersioned v(MGuid(kSample), 0x0102);
  TestOutFiler out;
  MFiler writer(nullptr, &out);
  ASSERT_TRUE(v.WriteBinary(writer));
  ASSERT_EQ(out.Bytes().size(), 20u);
  EXPECT_EQ(out.Bytes()[0], 1);
  EXPECT_EQ(out.Bytes()[1], 1) << "the GUID's own version byte";
  EXPECT_EQ(out.Bytes()[18], 0x02);
  EXPECT_EQ(out.Bytes()[19], 0x01);

  TestInFiler in(out.Bytes());
  MFiler reader(&in, nullptr);
  MGuidVersioned back;
  ASSERT_TRUE(back.ReadBinary(reader));
  EXPECT_TRUE(back == v);

  std::vector<std::uint8_t> wrong = out.Bytes();
  // Index 1 is the version byte of the nested GUID record, so this checks that a failure of the
  // inner read makes the outer read fail.
  wrong[1] = 2;
  TestInFiler wrongIn(wrong);
  MFiler wrongReader(&wrongIn, nullptr);
  EXPECT_FALSE(MGuidVersioned().ReadBinary(wrongReader));
}

TEST(MGuidVersioned, TaggedFormRoundTrips) {
  MGuidVersioned v(MGuid(kSample), 7);
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  ASSERT_TRUE(v.Write(writer, _T("Id")));
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  MGuidVersioned back;
  ASSERT_TRUE(back.Read(reader, _T("Id"), MGuidVersioned()));
  EXPECT_TRUE(back == v);
}

TEST(MGuidVersioned, MissingBaseGuidGivesTheNullGuidAndFails) {
  TestOutFilerTagged out;
  MFilerTagged writer(nullptr, &out);
  writer.BeginGroup(_T("Id"));
  writer.WriteUShort(_T("version"), 9);
  writer.EndGroup();
  TestInFilerTagged in(out.Root());
  MFilerTagged reader(&in, nullptr);
  // Both the object and the default hold kSample before the read, so an unset result shows that
  // neither the old value nor the default's GUID was kept.
  MGuidVersioned back(MGuid(kSample), 1);
  const MGuidVersioned deflt(MGuid(kSample), 5);
  EXPECT_FALSE(back.Read(reader, _T("Id"), deflt));
  EXPECT_FALSE(back.IsSet()) << "the null GUID, not the default object's";
}

}  // namespace
