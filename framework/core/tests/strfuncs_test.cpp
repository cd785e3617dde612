// The string functions: comparison by code units, copy, concatenation and search, printf forms,
// line reading and character classes.
#include "framework/core/strfuncs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::U8;

// Turns a variable argument list into the va_list that StrPrintfV takes.
int Print(TCHAR* dst, std::size_t size, const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = StrPrintfV(dst, size, format, args);
  va_end(args);
  return n;
}

int Count(const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = StrPrintfCount(format, args);
  va_end(args);
  return n;
}

TEST(StrFuncsTest, CompareByUnsignedCodeUnits) {
  EXPECT_EQ(0, StrCompare(_T("abc"), _T("abc")));
  // A string that is a prefix of the other sorts first.
  EXPECT_EQ(-1, StrCompare(_T("ab"), _T("abc")));
  EXPECT_EQ(1, StrCompare(_T("b"), _T("abc")));
  // Upper case sorts before lower case: B is 0x42 and a is 0x61.
  EXPECT_EQ(-1, StrCompare(_T("B"), _T("a")));
  // The units must be compared as unsigned. In UTF-8 the letter starts with 0xC3, which as a
  // signed char would be negative and sort before z (0x7A).
  EXPECT_EQ(1, StrCompare(_T("\u00e9"), _T("z")));
  EXPECT_EQ(0, StrCompareNoCase(_T("HeLLo"), _T("hello")));
  EXPECT_EQ(0, StrNCompare(_T("abcx"), _T("abcy"), 3));
}

TEST(StrFuncsTest, CopyConcatenateAndSearch) {
  TCHAR buffer[8];
  EXPECT_EQ(buffer, StrCopy(buffer, 8, _T("abc")));
  EXPECT_EQ(0, StrCat(buffer, 8, _T("de")));
  EXPECT_EQ("abcde", U8(buffer));
  EXPECT_EQ(5u, StrLength(buffer));
  // Five characters, three more and the terminator need 9 units, one more than the buffer has.
  EXPECT_NE(0, StrCat(buffer, 8, _T("xyz")));  // does not fit
  // Writes from the start of the buffer, so the check does not depend on what the failed StrCat
  // left there.
  EXPECT_EQ(0, StrNCopy(buffer, 8, _T("hello"), 2));
  EXPECT_EQ("he", U8(buffer));
  const TCHAR* text = _T("one two");
  EXPECT_EQ(text + 4, StrFind(text, _T("tw")));
  EXPECT_EQ(nullptr, StrFind(text, _T("x")));
  EXPECT_EQ(text + 3, StrFindChar(text, _T(' ')));
  TCHAR* end = nullptr;
  // 15 * 16 + 15 = 255; parsing stops at the first character that is no hex digit, and end points
  // to it.
  EXPECT_EQ(255, StrToLong(_T("ff!"), &end, 16));
  EXPECT_EQ(_T('!'), *end);
}

TEST(StrFuncsTest, PrintfAndCount) {
  TCHAR buffer[16];
  EXPECT_EQ(5, StrPrintf(buffer, 16, _T("%d-%s"), 42, _T("ab")));
  EXPECT_EQ("42-ab", U8(buffer));
  // 5 letters, a space and 00007 make 11; the terminator is not counted.
  EXPECT_EQ(11, Count(_T("%s %05d"), _T("abcde"), 7));
  // 1 digit, the point, 15 decimals and the five characters e+000 make 22. A two-digit exponent
  // would give 21.
  EXPECT_EQ(22, Count(_T("%.15e"), 1.5));  // 1.500000000000000e+000
#if !(defined(QUORIN_WIDE) && QUORIN_WIDE)
  // The narrow build cuts over-long output to size - 1 characters.
  TCHAR small[4];
  Print(small, 4, _T("%s"), _T("abcdef"));
  EXPECT_EQ("abc", U8(small));
#else
  EXPECT_EQ(3, Print(buffer, 16, _T("%s"), _T("abc")));
#endif
}

TEST(StrFuncsTest, FileGetLine) {
  FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  std::fputs("first\nsecond", file);
  // A stream needs repositioning between writing and reading.
  std::rewind(file);
  TCHAR line[32];
  ASSERT_NE(nullptr, FileGetLine(line, 32, file));
  // The newline stays in the line, so a last line without one can be told apart.
  EXPECT_EQ("first\n", U8(line));
  ASSERT_NE(nullptr, FileGetLine(line, 32, file));
  EXPECT_EQ("second", U8(line));
  EXPECT_EQ(nullptr, FileGetLine(line, 32, file));
  std::fclose(file);
}

TEST(StrFuncsTest, CharacterClasses) {
  EXPECT_TRUE(IsAlpha(_T('q')));
  EXPECT_FALSE(IsAlpha(_T('1')));
  EXPECT_TRUE(IsDigit(_T('7')));
  EXPECT_EQ(_T('a'), ToLower(_T('A')));
  EXPECT_EQ(_T('A'), ToUpper(_T('a')));
}

}  // namespace
