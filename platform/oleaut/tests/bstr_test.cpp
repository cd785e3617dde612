// BSTRs: the length prefix and terminator, null and empty, embedded NULs, huge lengths and
// reallocation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/oleaut/bstr.h"

namespace {

// Reads the byte count stored in the four bytes before the first character. memcpy avoids reading
// a UINT through a character pointer.
UINT Prefix(BSTR b) {
  UINT n;
  std::memcpy(&n, reinterpret_cast<const char*>(b) - sizeof(UINT), sizeof n);
  return n;
}

// Builds the text from the stored length, so embedded NULs survive; a null BSTR reads as empty.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

TEST(Bstr, CarriesByteLengthPrefixAndTerminator) {
  BSTR b = SysAllocString(u"abc");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Prefix(b), 6u);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], u'\0');
  EXPECT_EQ(Text(b), u"abc");
  SysFreeString(b);
}

TEST(Bstr, NullAndEmptyDiffer) {
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  EXPECT_EQ(empty[0], u'\0');
  SysFreeString(empty);
  SysFreeString(nullptr);
}

TEST(Bstr, LengthFormsKeepEmbeddedNulsAndZeroWithoutSource) {
  BSTR b = SysAllocStringLen(u"a\0b", 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(Text(b), std::u16string(u"a\0b", 3));
  SysFreeString(b);

  BSTR zeroed = SysAllocStringLen(nullptr, 4);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(Text(zeroed), std::u16string(4, u'\0'));
  SysFreeString(zeroed);

  // An odd byte count is kept in the prefix, while the unit count rounds down: 3 / 2 = 1. Two zero
  // bytes follow the data, hence the five bytes compared.
  BSTR odd = SysAllocStringByteLen("xyz", 3);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  EXPECT_EQ(std::memcmp(odd, "xyz\0\0", 5), 0);
  SysFreeString(odd);
}

TEST(Bstr, HugeLengthsFailWithoutAllocating) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  // Twice 0x80000000 is 2^32, which would wrap to 0 in 32 bits and pass for a tiny request.
  EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000u), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
  BSTR b = SysAllocString(u"keep");
  // A failed reallocation must leave the old string in place and still owned by b.
  EXPECT_EQ(SysReAllocStringLen(&b, nullptr, 0xFFFFFFFFu), FALSE);
  EXPECT_EQ(Text(b), u"keep");
  SysFreeString(b);
}

TEST(Bstr, ReAllocAcceptsItsOwnContentAsSource) {
  BSTR b = SysAllocString(u"hello world");
  // The source points into the string being replaced, so the old block may be freed only after its
  // content has been copied.
  ASSERT_EQ(SysReAllocString(&b, b + 6), TRUE);
  EXPECT_EQ(Text(b), u"world");
  ASSERT_EQ(SysReAllocStringLen(&b, b, 3), TRUE);
  EXPECT_EQ(Text(b), u"wor");
  // A null source leaves an empty string here, where SysAllocString would return null.
  ASSERT_EQ(SysReAllocString(&b, nullptr), TRUE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 0u);
  SysFreeString(b);
  EXPECT_EQ(SysReAllocString(nullptr, u"x"), FALSE);
}

}  // namespace
