// printf as Windows formats: three exponent digits, infinities and NaNs, integer sizes, flags,
// widths and pointers.
#include "platform/format/printf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/types/wintypes.h"

using platform::Format;

namespace {

// The Format calls run while the array is being initialized, so the loops after it only compare
// finished texts.
struct Case {
  const char* expected;
  std::string actual;
};

struct WideCase {
  std::u16string expected;
  std::u16string actual;
};

// Turns variable arguments into the va_list that VFormat takes. The result is the length the whole
// text needs, even when the buffer cuts it.
int Bounded(char* buf, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = platform::VFormat(buf, size, fmt, args);
  va_end(args);
  return n;
}

int CountWide(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = _vscwprintf(fmt, args);
  va_end(args);
  return n;
}

// Passes size - 1 as the count, so a long text is cut and kept with room for the terminator
// instead of being refused. The size must be at least 1, or the subtraction wraps.
int CutAtSizeMinusOne(char* buf, std::size_t size, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  int n = _vsnprintf_s(buf, size, size - 1, fmt, args);
  va_end(args);
  return n;
}

}  // namespace

// The third exponent digit counts towards the width: "1.500e+000" has 10 characters, so width 12
// adds two spaces, and "%013.3e" of -1.5 adds two zeros after the sign. With %g the exponent form
// starts where the exponent reaches the precision, 6 by default, so 100000 stays plain and 1e6
// does not.
TEST(Printf, FloatingPointHasThreeExponentDigits) {
  const Case cases[] = {
      {"1.500000000000000e+000", Format("%.15le", 1.5)},
      {"2.50000000e-001", Format("%.8e", 0.25)},
      {"1.91858e-005", Format("%g", 1.91858e-5)},
      {"1.23456780000000e+004", Format("%.14le", 12345.678)},
      {"1.000000e+100", Format("%e", 1e100)},
      {"1.000000e-310", Format("%e", 1e-310)},
      {"1.500000E+000", Format("%E", 1.5)},
      {"  1.500e+000", Format("%12.3e", 1.5)},
      {"1.500e+000  |", Format("%-12.3e|", 1.5)},
      {"-001.500e+000", Format("%013.3e", -1.5)},
      {"+1.50e+000", Format("%+.2e", 1.5)},
      {"100000 1e+006", Format("%g %g", 100000.0, 1e6)},
      {"1E-010", Format("%G", 1e-10)},
      {"0.000000e+000", Format("%e", 0.0)},
      {"1.500000 2.000000 2", Format("%f %lf %.0f", 1.5, 2.0, 2.5)},
      {"3.14", Format("%.*f", 2, 3.14159)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The zero flag does not apply to these texts: "%08.3f" pads "inf" with five spaces, since zeros
// in front would make it unreadable as a number.
TEST(Printf, InfinityAndNanUseTheTextsTheReadersAccept) {
  const Case cases[] = {
      {"inf -inf INF", Format("%f %e %E", INFINITY, -INFINITY, INFINITY)},
      {"nan NAN", Format("%g %F", std::nan(""), std::nan(""))},
      {"     inf", Format("%08.3f", INFINITY)},
      {"inf   |", Format("%-6e|", INFINITY)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Flags, signs of zero, the alternative form and outputs too long for the number buffer.
TEST(Printf, DoubleFlagsAndLongFormsMatchTheRunTime) {
  // The plus flag wins over the space flag in either order. A value exactly halfway rounds to the
  // even digit, so 0.125 gives 0.12 and 0.375 gives 0.38. With %g an exponent of -4 is still
  // written plainly and -5 is not, and precision 0 counts as 1.
  const Case cases[] = {
      {" 1.500e+000 -1.500e+000", Format("% .3e % .3e", 1.5, -1.5)},
      {"+1.5e+000 +1.5e+000", Format("%+ .1e %+.1e", 1.5, 1.5)},
      {"-0 -0.000000e+000 -0", Format("%+.0f %e %g", -0.0, -0.0, -0.0)},
      {"2.e+000 2. 1.50000", Format("%#.0e %#.0f %#g", 2.0, 2.0, 1.5)},
      {"0.000123 1.23e-005 1e+006 1E+006",
       Format("%.3g %.3g %.0g %.0G", 0.0001234, 0.00001234, 1e6, 1e6)},
      {"0.12 0.38 2 4", Format("%.2f %.2f %.0f %.0f", 0.125, 0.375, 2.5, 3.5)},
      {"1.797693134862316e+308 4.940656458412465e-324",
       Format("%.15e %.15e", 1.7976931348623157e308, 4.9406564584124654e-324)},
      {"10000000000000000525047602552044202487044685811081591549158541155118024579889081"
       "95786371375080447864043704443832883878176942523235360430575644792184786706982848"
       "38720092657580373783023379478809005936895323497079994508111903896764088007465274"
       "2780142494579258788820056842838115669472196386865459400540160"
       ".000000",
       Format("%f", 1e300)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The l prefix reads 32 bits, which is why the arguments are LONG and ULONG and not the platform's
// long. The value -4294967296 has 32 zero low bits, so a %lld that read only 32 would print 0. The
// h and hh prefixes cut the promoted int: 65535 becomes -1 and 257 becomes 1.
TEST(Printf, IntegerSizesFollowTheWindowsModel) {
  LONG minusOne = -1;
  ULONG allOnes = 0xFFFFFFFFu;
  const Case cases[] = {
      {"-9223372036854775808", Format("%I64d", INT64_MIN)},
      {"18446744073709551615", Format("%I64u", UINT64_MAX)},
      {"deadbeefcafe DEADBEEFCAFE", Format("%I64x %I64X", 0xDEADBEEFCAFEull, 0xDEADBEEFCAFEull)},
      {"-5", Format("%I32d", -5)},
      {"-7 7", Format("%Id %Iu", static_cast<std::intptr_t>(-7), static_cast<std::size_t>(7))},
      {"-1 4294967295 ffffffff", Format("%ld %lu %lx", minusOne, allOnes, allOnes)},
      {"-1 7", Format("%ld %d", minusOne, 7)},
      {"-4294967296", Format("%lld", -4294967296ll)},
      {"12.000005", Format("%I64d.%06I64d", 12ll, 5ll)},
      {"-1 1", Format("%hd %hhu", 65535, 257)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// A precision switches the zero flag off for integers, so "%08.3d" of 5 gives five spaces and 005.
// The width of "%#010x" includes the 0x, which leaves eight digits. A negative star width means
// left alignment with its absolute value, and 0 with precision 0 prints nothing.
TEST(Printf, FlagsWidthAndPrecision) {
  const Case cases[] = {
      {"   42|42   |00042", Format("%5d|%-5d|%05d", 42, 42, 42)},
      {"+3  3", Format("%+d % d", 3, 3)},
      {"005|     005", Format("%.3d|%08.3d", 5, 5)},
      {"0xff 010 FF", Format("%#x %#o %X", 255, 8, 255)},
      {"0x000000ff", Format("%#010x", 255)},
      {"   7|7   |", Format("%*d|%*d|", 4, 7, -4, 7)},
      {"|", Format("%.0d|", 0)},
      {"100%", Format("%d%%", 100)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// The address has 16 digits whatever its value, null included; a larger width adds spaces in
// front, four of them for 20.
TEST(Printf, PointersAreUpperCaseAndZeroPadded) {
  EXPECT_EQ(Format("%p", reinterpret_cast<void*>(0x12FF7C)), "000000000012FF7C");
  EXPECT_EQ(Format("%p", static_cast<void*>(nullptr)), "0000000000000000");
  EXPECT_EQ(Format("[%20p]", reinterpret_cast<void*>(0xABCDEF)), "[    0000000000ABCDEF]");
}

// Precision counts bytes of output and a character is not split: one byte cannot hold the two of
// U+00E9, nor three the four of U+1F600, so both results are empty. The zero flag does pad strings
// with zeros.
TEST(Printf, NarrowStringsAndCharacters) {
  const Case cases[] = {
      {"abc", Format("%s", "abc")},
      {"  abc|abc  |", Format("%5s|%-5s|", "abc", "abc")},
      {"ab", Format("%.2s", "abc")},
      {"000ab", Format("%05s", "ab")},
      {"(null)", Format("%s", static_cast<const char*>(nullptr))},
      {"wide wide wide n", Format("%ls %S %ws %hs", u"wide", u"wide", u"wide", "n")},
      {"\xC3\xA9", Format("%ls", u"\u00E9")},
      {"\xF0\x9F\x98\x80", Format("%ls", u"\U0001F600")},
      {"", Format("%.1s", "\xC3\xA9")},
      {"", Format("%.3ls", u"\U0001F600")},
      {"ab", Format("%c%c", 'a', 'b')},
      {"\xC3\xA9|\xC3\xA9", Format("%lc|%C", u'\u00E9', u'\u00E9')},
      {"  x", Format("%3c", 'x')},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// In a wide format %s takes char16_t text and %S takes char, the reverse of the narrow function.
// Precision counts UTF-16 units here, and one unit is too few for a surrogate pair, so the pair is
// dropped whole.
TEST(Printf, WideStringsFollowTheWideFunction) {
  const WideCase cases[] = {
      {u"wide", Format(u"%s", u"wide")},
      {u"narrow n", Format(u"%S %hs", "narrow", "n")},
      {u"w w", Format(u"%ls %ws", u"w", u"w")},
      {u"\u00E9", Format(u"%hs", "\xC3\xA9")},
      {u"\u00E9 a a", Format(u"%c %hc %C", u'\u00E9', 'a', 'a')},
      {u"1.500000000000000e+000", Format(u"%.15le", 1.5)},
      {u"-9223372036854775808", Format(u"%I64d", INT64_MIN)},
      {u"000000000012FF7C", Format(u"%p", reinterpret_cast<void*>(0x12FF7C))},
      {u"", Format(u"%.1s", u"\U0001F600")},
      {u"(null)", Format(u"%s", static_cast<const char16_t*>(nullptr))},
      {u"  ab", Format(u"%4s", u"ab")},
  };
  for (const WideCase& c : cases) EXPECT_EQ(c.actual, c.expected);
}

TEST(Printf, InvalidFormatsAreRefused) {
  int n = 0;
  char buf[16] = "unchanged";
  // %n is refused, not carried out: n stays 0, and the "ab" in front of it does not remain in the
  // buffer.
  EXPECT_EQ(Bounded(buf, sizeof buf, "ab%n", &n), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(n, 0);
  for (const char* fmt : {"%q", "abc%", "%1$d", "%Ls", "%hf"}) {
    EXPECT_EQ(Bounded(buf, sizeof buf, fmt, 1), -1) << fmt;
  }
  EXPECT_EQ(_scprintf("%n", &n), -1);
  // Each width fits an int but their sum does not, and the count is returned as an int. In the
  // next call the width alone is already too large.
  EXPECT_EQ(_scprintf("%2147483647d%2147483647d", 1, 2), -1);
  EXPECT_EQ(_scprintf("%99999999999d", 1), -1);
  EXPECT_EQ(_scprintf("%.2147483647f", 1.0), -1);
  // Format has no error result, so an invalid format shows up as an empty string.
  EXPECT_EQ(Format("%k"), "");
}

TEST(Printf, VFormatCutsAndReportsTheNeededCount) {
  char buf[8];
  std::memset(buf, 'X', sizeof buf);
  // The result is the full length of 6 although only three characters and the terminator fit; the
  // byte after the given size must stay untouched.
  EXPECT_EQ(Bounded(buf, 4, "abcdef"), 6);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(buf[4], 'X');
  // A null buffer of size 0 just counts.
  EXPECT_EQ(Bounded(nullptr, 0, "%d", 12345), 5);
}

TEST(Printf, SecureFormsRefuseOutputThatDoesNotFit) {
  char buf[8];
  errno = 0;
  // Size 5 is the exact fit for four characters and the terminator. With size 4 the text is not
  // cut: the buffer is emptied and ERANGE set.
  EXPECT_EQ(sprintf_s(buf, 5, "abcd"), 4);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(sprintf_s(buf, 4, "abcd"), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(sprintf_s(nullptr, 4, "a"), -1);
  EXPECT_EQ(errno, EINVAL);
  EXPECT_EQ(sprintf_s(buf, 0, "a"), -1);
  EXPECT_EQ(sprintf_s(buf, sizeof buf, nullptr), -1);

  char16_t wbuf[8];
  EXPECT_EQ(swprintf_s(wbuf, 8, u"%s-%d", u"ab", 7), 4);
  EXPECT_EQ(std::u16string(wbuf), u"ab-7");
  EXPECT_EQ(swprintf_s(wbuf, 3, u"abc"), -1);
  EXPECT_EQ(wbuf[0], u'\0');
}

TEST(Printf, CountedFormsTruncate) {
  char buf[12];
  std::memset(buf, 'X', sizeof buf);
  // With _TRUNCATE the size is the limit: five characters and the terminator are kept, and -1
  // reports the cut.
  EXPECT_EQ(_snprintf_s(buf, 6, _TRUNCATE, "abcdefgh"), -1);
  EXPECT_STREQ(buf, "abcde");
  EXPECT_EQ(buf[6], 'X');
  EXPECT_EQ(_snprintf_s(buf, 6, _TRUNCATE, "abc"), 3);
  EXPECT_STREQ(buf, "abc");
  // Here the count does the cutting: 3 of 6 characters are kept with -1, while a count of 6 takes
  // the whole text and returns its length.
  EXPECT_EQ(_snprintf_s(buf, 10, 3, "abcdef"), -1);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(_snprintf_s(buf, 10, 6, "abcdef"), 6);
  errno = 0;
  // The count of 10 does not shorten the text and the buffer cannot hold it, so this is an error
  // that empties the buffer, not a cut.
  EXPECT_EQ(_snprintf_s(buf, 4, 10, "abcdef"), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(CutAtSizeMinusOne(buf, 5, "%s", "abcdefgh"), -1);
  EXPECT_STREQ(buf, "abcd");

  char16_t wbuf[6];
  EXPECT_EQ(_snwprintf_s(wbuf, 6, _TRUNCATE, u"%s", u"abcdefgh"), -1);
  EXPECT_EQ(std::u16string(wbuf), u"abcde");
  EXPECT_EQ(_snwprintf_s(wbuf, 6, 2, u"abc"), -1);
  EXPECT_EQ(std::u16string(wbuf), u"ab");
}

// Counts are in units of the function's own character type: U+00E9 is one unit in the wide form
// and two bytes in the narrow one. The 22 is 17 characters of mantissa and 5 of exponent.
TEST(Printf, CountOnly) {
  EXPECT_EQ(_scprintf("%s-%d", "ab", 12), 5);
  EXPECT_EQ(CountWide(u"%.15le", 1.5), 22);
  EXPECT_EQ(CountWide(u"%hs", "\xC3\xA9"), 1);
  EXPECT_EQ(_sctprintf("%ls", u"\u00E9"), 2);
  EXPECT_EQ(_sctprintf(u"%5d", 1), 5);
  EXPECT_EQ(_scprintf(""), 0);
}

// The buffer type picks the overload, and with it the kind of text %s expects.
TEST(Printf, TcharOverloadsPickTheCharacterType) {
  char buf[16];
  char16_t wbuf[16];
  EXPECT_EQ(_stprintf_s(buf, 16, "%s %I64d", "n", 5ll), 3);
  EXPECT_STREQ(buf, "n 5");
  EXPECT_EQ(_stprintf_s(wbuf, 16, u"%s %I64d", u"w", 5ll), 3);
  EXPECT_EQ(std::u16string(wbuf), u"w 5");
  EXPECT_EQ(_sntprintf_s(wbuf, 16, _TRUNCATE, u"%d", 42), 2);
}

TEST(Printf, DecimalCommaUnderGermanLocale) {
  _locale_t de = _create_locale(LC_ALL, "de-DE");
  ASSERT_NE(de, nullptr);
  char buf[64];
  // The locale stands before the variable arguments. It changes the decimal point only: 1234567
  // gets no thousands separators. The 35 is 4 + 1 + 22 + 1 + 7.
  EXPECT_EQ(_sprintf_s_l(buf, sizeof buf, "%.2f %.15le %d", de, 3.5, 1.5, 1234567), 35);
  EXPECT_STREQ(buf, "3,50 1,500000000000000e+000 1234567");
  char16_t wbuf[32];
  EXPECT_EQ(_swprintf_s_l(wbuf, 32, u"%g", de, 0.25), 4);
  EXPECT_EQ(std::u16string(wbuf), u"0,25");
  EXPECT_EQ(_sprintf_s_l(buf, sizeof buf, "%.1f", nullptr, 0.5), 3);
  EXPECT_STREQ(buf, "0.5");
  _free_locale(de);
}

TEST(Printf, StreamsReceiveUtf8) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  _locale_t de = _create_locale(LC_ALL, "de-DE");
  EXPECT_EQ(_fprintf_l(file, "%.1f;", de, 2.5), 4);
  // The result counts UTF-16 units, 2, although three bytes reach the file.
  EXPECT_EQ(_fwprintf_l(file, u"%s;", nullptr, u"\u00E9"), 2);
  EXPECT_EQ(_ftprintf(file, "%e", 1.0), 13);
  // A stream open for update needs repositioning between writing and reading, and the text is to
  // be read from its start.
  std::rewind(file);
  char text[64] = {};
  std::size_t n = std::fread(text, 1, sizeof text - 1, file);
  EXPECT_EQ(std::string(text, n), "2,5;\xC3\xA9;1.000000e+000");
  EXPECT_EQ(_fprintf_l(nullptr, "x", nullptr), -1);
  _free_locale(de);
  std::fclose(file);
}
