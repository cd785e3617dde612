// scanf as Windows reads: 32-bit longs, sizes, exponents, string widths, the secure forms and
// scansets.
#include "platform/format/scanf.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/format/convert.h"
#include "platform/format/printf.h"
#include "platform/types/wintypes.h"

namespace {

// A value with a neighbour behind it, to see that a scan stores no more than its size.
template <class T>
struct Guarded {
  T value{};
  // With a 4-byte value the guard follows without padding, so a scan that stored 8 bytes would
  // overwrite it.
  std::uint32_t guard = 0xA5A5A5A5u;
};

// Compares representations, because == treats -0.0 and 0.0 as equal and would hide a lost sign.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

TEST(Scanf, LongIsThirtyTwoBits) {
  Guarded<LONG> l;
  Guarded<ULONG> ul;
  // Both texts fit in 32 bits, 4294967295 being the largest ULONG. The guards then show whether
  // the l modifier stored 4 bytes or a 64-bit long.
  EXPECT_EQ(_stscanf("-5 4294967295", "%ld %lu", &l.value, &ul.value), 2);
  EXPECT_EQ(l.value, -5);
  EXPECT_EQ(ul.value, 0xFFFFFFFFu);
  EXPECT_EQ(l.guard, 0xA5A5A5A5u);
  EXPECT_EQ(ul.guard, 0xA5A5A5A5u);

  ULONG d1 = 0;
  USHORT d2 = 0;
  // The width ends the first field after eight digits, the literal hyphen is matched, and %4hx
  // stores just the 16 bits of a USHORT. Matched literals do not count towards the result of 2.
  EXPECT_EQ(_stscanf("{12345678-9abc}", "{%8lx-%4hx}", &d1, &d2), 2);
  EXPECT_EQ(d1, 0x12345678u);
  EXPECT_EQ(d2, 0x9ABC);

  LONG read = 0;
  // White space in a format also matches nothing, so the trailing newline at the end of the input
  // does not spoil the conversion already made.
  EXPECT_EQ(_stscanf("12", "%ld\n", &read), 1);
  EXPECT_EQ(read, 12);
}

TEST(Scanf, SixtyFourBitAndSmallSizes) {
  LONGLONG i = 0;
  ULONGLONG u = 0;
  // The magnitude of the first number is 2^63, one more than a signed 64-bit integer holds, so the
  // sign has to be applied without overflow.
  EXPECT_EQ(sscanf_s("-9223372036854775808 18446744073709551615", "%I64d %I64u", &i, &u), 2);
  EXPECT_EQ(i, INT64_MIN);
  EXPECT_EQ(u, UINT64_MAX);
  Guarded<SHORT> s;
  Guarded<BYTE> b;
  EXPECT_EQ(sscanf_s("-2 255", "%hd %hhu", &s.value, &b.value), 2);
  EXPECT_EQ(s.value, -2);
  EXPECT_EQ(b.value, 255);
  EXPECT_EQ(s.guard, 0xA5A5A5A5u);
  int oct = 0;
  int hex = 0;
  // %i takes the base from the prefix: 010 is octal 8 and 0x1f is hexadecimal 31.
  EXPECT_EQ(sscanf_s("010 0x1f", "%i %i", &oct, &hex), 2);
  EXPECT_EQ(oct, 8);
  EXPECT_EQ(hex, 31);
}

TEST(Scanf, FloatingPointWithTwoOrThreeExponentDigits) {
  double a = 0;
  double b = 0;
  float f = 0;
  EXPECT_EQ(sscanf_s("1.500000000000000e+000 2.5e-05 0.25", "%le %lf %f", &a, &b, &f), 3);
  EXPECT_EQ(a, 1.5);
  EXPECT_EQ(b, 2.5e-5);
  EXPECT_EQ(f, 0.25f);
  EXPECT_EQ(sscanf_s("-inf nan", "%lf %lf", &a, &b), 2);
  EXPECT_EQ(a, -INFINITY);
  EXPECT_TRUE(std::isnan(b));
  // An exponent without digits does not fail the conversion; the value read before it stands.
  EXPECT_EQ(sscanf_s("1e+", "%lf", &a), 1);
  EXPECT_EQ(a, 1.0);
}

TEST(Scanf, StringsFollowTheFunctionWidth) {
  char buf[8];
  // The secure form takes the buffer size as an extra unsigned argument after the buffer, hence
  // 8u.
  EXPECT_EQ(sscanf_s("hello world", "%s", buf, 8u), 1);
  EXPECT_STREQ(buf, "hello");
  // This form is given no size, so the width is the bound: five characters and the NUL fit in
  // eight.
  EXPECT_EQ(_stscanf("abcdefgh", "%5s", buf), 1);
  EXPECT_STREQ(buf, "abcde");
  char16_t wbuf[8];
  EXPECT_EQ(sscanf_s("wide", "%ls", wbuf, 8u), 1);
  EXPECT_EQ(std::u16string(wbuf), u"wide");

  int i = 0;
  // In a wide scan plain %s fills a wide buffer, while %hs and %S below fill a narrow one.
  EXPECT_EQ(swscanf(u"12 wide", u"%d %s", &i, wbuf), 2);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(std::u16string(wbuf), u"wide");
  // Each U+00E9 becomes two UTF-8 bytes, so the three characters store five bytes and a NUL.
  EXPECT_EQ(swscanf(u"\u00E9t\u00E9", u"%hs", buf), 1);
  EXPECT_STREQ(buf, "\xC3\xA9t\xC3\xA9");
  // The first two characters use 2 + 1 bytes of the width 3, which leaves no room for the last
  // one.
  EXPECT_EQ(swscanf(u"\u00E9t\u00E9", u"%3S", buf), 1);
  EXPECT_STREQ(buf, "\xC3\xA9t");  // the width counts units stored
  EXPECT_EQ(swscanf_s(u"abc", u"%s", wbuf, 8u), 1);
  EXPECT_EQ(std::u16string(wbuf), u"abc");
}

TEST(Scanf, SecureFormsCheckTheBufferSize) {
  char buf[4] = "xyz";
  int after = 0;
  // Seven characters and a NUL do not fit in 4. The string is emptied, the conversion is not
  // counted, and the scan stops before %d.
  EXPECT_EQ(sscanf_s("toolong 5", "%s %d", buf, 4u, &after), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(after, 0);
  char c[2] = {'-', '-'};
  // %c stores no NUL, so a size of 2 is enough for two characters and 1 is refused.
  EXPECT_EQ(sscanf_s("ab", "%2c", c, 1u), 0);
  EXPECT_EQ(sscanf_s("ab", "%2c", c, 2u), 1);
  EXPECT_EQ(c[0], 'a');
  EXPECT_EQ(c[1], 'b');
  char16_t w[3];
  // Three units fill the buffer and leave no place for the NUL.
  EXPECT_EQ(swscanf_s(u"abc", u"%s", w, 3u), 0);
  EXPECT_EQ(w[0], u'\0');
}

TEST(Scanf, ScansetsCountsAndCharacters) {
  char name[16];
  int n = 0;
  // The set stops in front of the comma, so the format has to match the comma itself before %d.
  EXPECT_EQ(sscanf_s("name,5", "%[^,],%d", name, 16u, &n), 2);
  EXPECT_STREQ(name, "name");
  EXPECT_EQ(n, 5);
  EXPECT_EQ(sscanf_s("abc123", "%[a-c]", name, 16u), 1);
  EXPECT_STREQ(name, "abc");
  // A bracket directly after the opening one is a member of the set, not its end.
  EXPECT_EQ(sscanf_s("]x", "%[]]", name, 16u), 1);
  EXPECT_STREQ(name, "]");
  int a = 0;
  int consumed = 0;
  // %n reports the characters consumed without raising the count: two digits plus the blank
  // matched by the space give 3.
  EXPECT_EQ(sscanf_s("12 34", "%d %n", &a, &consumed), 1);
  EXPECT_EQ(consumed, 3);
  char ch = 0;
  // Unlike %d and %s, %c does not skip leading white space.
  EXPECT_EQ(sscanf_s(" x", "%c", &ch, 1u), 1);
  EXPECT_EQ(ch, ' ');
  int skipped = 0;
  // The star reads a number without storing or counting it, so it takes no argument.
  EXPECT_EQ(sscanf_s("7 8", "%*d %d", &skipped), 1);
  EXPECT_EQ(skipped, 8);
}

TEST(Scanf, EndOfInputAndFailures) {
  int i = 0;
  // Input that ends before the first conversion gives EOF, even after blanks; a character that
  // does not match gives 0.
  EXPECT_EQ(sscanf_s("", "%d", &i), EOF);
  EXPECT_EQ(sscanf_s("   ", "%d", &i), EOF);
  EXPECT_EQ(sscanf_s("x", "%d", &i), 0);
  // Once a conversion has succeeded, reaching the end returns the count instead of EOF.
  EXPECT_EQ(sscanf_s("5", "%d %d", &i, &i), 1);
  EXPECT_EQ(sscanf_s("5", "%q", &i), -1);
  EXPECT_EQ(sscanf_s(nullptr, "%d", &i), -1);
  EXPECT_EQ(swscanf(u"", u"%d", &i), EOF);
}

TEST(Scanf, DecimalCommaUnderGermanLocale) {
  _locale_t de = _create_locale(LC_ALL, "de-DE");
  ASSERT_NE(de, nullptr);
  double d = 0;
  EXPECT_EQ(_sscanf_l("3,25", "%lf", de, &d), 1);
  EXPECT_EQ(d, 3.25);
  EXPECT_EQ(_swscanf_l(u"1,5e+000", u"%le", de, &d), 1);
  EXPECT_EQ(d, 1.5);
  // A null locale reads in the classic way, so the comma ends the number after 3.
  EXPECT_EQ(_sscanf_l("3,25", "%lf", nullptr, &d), 1);
  EXPECT_EQ(d, 3.0);
  // Under the German locale the point is not a decimal separator and ends the number after 2.
  EXPECT_EQ(_stscanf_l("2.5", "%lf", de, &d), 1);
  EXPECT_EQ(d, 2.0);
  _free_locale(de);
}

TEST(Scanf, PrintedDoublesReadBackBitExact) {
  const double values[] = {0.1,  1.0 / 3.0,           1e-300, 5e-324,    DBL_MAX, -2.5e15, DBL_MIN,
                           M_PI, 123456789.123456789, -0.0,   1.91858e-5};
  for (double v : values) {
    // Seventeen significant digits identify a double uniquely, which is why even the smallest
    // subnormal, 5e-324, must come back with the same bits.
    std::string text = platform::Format("%.17g", v);
    double scanned = 0;
    ASSERT_EQ(sscanf_s(text.c_str(), "%lf", &scanned), 1) << text;
    EXPECT_TRUE(SameBits(scanned, v)) << text;
    EXPECT_TRUE(SameBits(_strtod_l(text.c_str(), nullptr, nullptr), v)) << text;
  }
  // "%.15le" keeps 16 significant digits: exact for values that have no more.
  for (double v : {0.1, 1.5, 2.5e-300, 123.456, -7.0e+200, 0.25}) {
    std::string text = platform::Format("%.15le", v);
    double scanned = 0;
    ASSERT_EQ(sscanf_s(text.c_str(), "%le", &scanned), 1) << text;
    EXPECT_TRUE(SameBits(scanned, v)) << text;
  }
  for (double v : {1.0 / 3.0, M_PI, 1e-310}) {
    double scanned = _strtod_l(platform::Format("%.15le", v).c_str(), nullptr, nullptr);
    // Rounding to 16 digits costs at most about 5e-16 of the value, inside the bound. For 1e-310
    // the bound itself underflows to 0, so that value must come back exactly.
    EXPECT_LE(std::fabs(scanned - v), std::fabs(v) * 1e-15);
  }
}
