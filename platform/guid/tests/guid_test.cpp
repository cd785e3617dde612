// GUID texts: the registry form written and read in either case, refused forms, StringFromGUID2 and
// IIDFromString.
#include "platform/guid/guid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// All sixteen bytes differ, so a swapped or misplaced byte shows up in the text.
constexpr GUID kSample = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};
constexpr const char* kSampleText = "{00112233-4455-6677-8899-AABBCCDDEEFF}";

TEST(GuidText, WritesTheRegistryForm) {
  EXPECT_EQ(platform::GuidToString(kSample), kSampleText);
  EXPECT_EQ(platform::GuidToString<char16_t>(kSample), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(platform::GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
  // Small bytes such as 1 need a leading zero, and the high values would show a sign extension.
  const GUID high = {0xFEDCBA98, 0xF00D, 0xBEEF, {1, 2, 3, 4, 5, 6, 7, 0xA0}};
  EXPECT_EQ(platform::GuidToString(high), "{FEDCBA98-F00D-BEEF-0102-0304050607A0}");
}

TEST(GuidText, ReadsEitherCase) {
  GUID guid = GUID_NULL;
  ASSERT_TRUE(platform::GuidFromString(kSampleText, guid));
  EXPECT_EQ(guid, kSample);
  // Cleared again so that the second check cannot pass on the result of the first read.
  guid = GUID_NULL;
  ASSERT_TRUE(platform::GuidFromString(u"{00112233-4455-6677-8899-aabbccddeeff}", guid));
  EXPECT_EQ(guid, kSample);
}

// Random values reach digit patterns that the fixed samples do not, and each goes through the
// narrow and the wide form.
TEST(GuidText, RoundTripsGeneratedGuids) {
  for (int i = 0; i < 100; ++i) {
    GUID guid;
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    GUID back = GUID_NULL;
    ASSERT_TRUE(platform::GuidFromString(platform::GuidToString(guid), back));
    EXPECT_EQ(back, guid);
    // Without this reset a wide read that stored nothing would go unnoticed.
    back = GUID_NULL;
    ASSERT_TRUE(platform::GuidFromString(platform::GuidToString<char16_t>(guid), back));
    EXPECT_EQ(back, guid);
  }
}

TEST(GuidText, RejectsEverythingButTheBracedForm) {
  using namespace std::string_literals;
  // Many entries keep the length of 38, so they get past the length check and test the braces,
  // hyphens and digits instead. The s suffix on the last one keeps the text behind its embedded
  // NUL, which a plain literal would lose on conversion.
  const std::string bad[] = {
      "",
      "00112233-4455-6677-8899-AABBCCDDEEFF",     // no braces
      "{00112233-4455-6677-8899-AABBCCDDEEFF",    // no closing brace
      "{00112233-4455-6677-8899-AABBCCDDEEFF}x",  // trailing text
      "{00112233-4455-6677-8899-AABBCCDDEEFF} ",
      " {00112233-4455-6677-8899-AABBCCDDEEFF}",
      "{100112233-455-6677-8899-AABBCCDDEEFF}",   // 9-digit first part
      "{0011223-44556-6677-8899-AABBCCDDEEFF}",   // short group
      "{00112233-4455-6677-8899AABBCCDDEEFF0}",   // missing hyphen
      "{00112233-4455-6677-8899-AABBCCDDEEFG}",   // not hexadecimal
      "{+0112233-4455-6677-8899-AABBCCDDEEFF}",   // sign
      "{ 0112233-4455-6677-8899-AABBCCDDEEFF}",   // space
      "{0x112233-4455-6677-8899-AABBCCDDEEFF}",   // prefix
      "(00112233-4455-6677-8899-AABBCCDDEEFF)",
      "{00112233-4455-6677-8899-AABBCCDDEE\0F}"s,  // embedded NUL
  };
  for (const std::string& text : bad) {
    // Starting from a known value shows that a refused text leaves the output alone, even when the
    // bad digit comes last.
    GUID guid = kSample;
    EXPECT_FALSE(platform::GuidFromString(text, guid)) << text;
    EXPECT_EQ(guid, kSample) << "changed by " << text;
  }
  GUID guid = kSample;
  // U+FF10 is a full-width zero: a digit in Unicode, but not a hexadecimal digit here. The text
  // still has 38 units, so the digit check must refuse it.
  EXPECT_FALSE(platform::GuidFromString(u"{00112233-4455-6677-8899-AABBCCDDEE\uFF10F}", guid));
}

TEST(StringFromGUID2, NeedsRoomForTheNul) {
  char16_t buf[40];
  // The filler makes it visible whether a refused call has written anything.
  std::fill(std::begin(buf), std::end(buf), u'x');
  // 38 units would hold the text but not its NUL.
  EXPECT_EQ(StringFromGUID2(kSample, buf, 38), 0);
  EXPECT_EQ(buf[0], u'x');
  EXPECT_EQ(StringFromGUID2(kSample, nullptr, 40), 0);
  // Asserted, since the next line reads up to the NUL and would run on without one.
  ASSERT_EQ(StringFromGUID2(kSample, buf, 39), 39);
  EXPECT_EQ(std::u16string(buf), u"{00112233-4455-6677-8899-AABBCCDDEEFF}");
}

TEST(IIDFromString, ParsesOrRefuses) {
  IID iid = GUID_NULL;
  EXPECT_EQ(IIDFromString(u"{00112233-4455-6677-8899-aabbccddeeff}", &iid), S_OK);
  EXPECT_EQ(iid, kSample);
  // The extra brace makes 39 units, so a valid beginning is not enough.
  EXPECT_EQ(IIDFromString(u"{00112233-4455-6677-8899-AABBCCDDEEFF}}", &iid), E_INVALIDARG);
  EXPECT_EQ(IIDFromString(u"00112233-4455-6677-8899-AABBCCDDEEFF", &iid), E_INVALIDARG);
  EXPECT_EQ(IIDFromString(nullptr, &iid), E_INVALIDARG);
  EXPECT_EQ(IIDFromString(u"{00112233-4455-6677-8899-AABBCCDDEEFF}", nullptr), E_INVALIDARG);
  // The value from the one successful call is still there after the refusals.
  EXPECT_EQ(iid, kSample);
}

TEST(CoCreateGuid, MakesDistinctVersion4Guids) {
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
  // The set finds a repeat because insert reports false for a value it already holds.
  std::set<GUID> seen;
  for (int i = 0; i < 5000; ++i) {
    GUID guid;
    ASSERT_EQ(CoCreateGuid(&guid), S_OK);
    // The version is the top four bits of Data3, which the shift by 12 isolates.
    EXPECT_EQ(guid.Data3 >> 12, 4);              // version 4: random
    EXPECT_EQ(guid.Data4[0] & 0xC0, 0x80);       // RFC 4122 variant
    EXPECT_TRUE(seen.insert(guid).second) << platform::GuidToString(guid);
  }
  // The text form shows the version and the variant where RFC 4122 puts them.
  const std::string text = platform::GuidToString(*seen.begin());
  // Index 15 is the first digit of Data3 and index 20 that of Data4[0]. The variant bits 10 allow
  // four values for the latter, 8 to B.
  EXPECT_EQ(text[15], '4');
  EXPECT_NE(std::string("89AB").find(text[20]), std::string::npos);
}

}  // namespace
