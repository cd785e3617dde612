// The number conversions: strtod's exponents and specials, the German decimal comma and 32-bit
// strtol and strtoul.
#include "platform/format/convert.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <memory>

namespace {

// Each test gets its own German locale, and the pointer frees it even when an assertion ends the
// test early. The check in SetUp keeps the test body from running with a null locale, which would
// mean the classic one.
struct German : testing::Test {
  void SetUp() override { ASSERT_NE(de.get(), nullptr); }
  std::unique_ptr<platform::Locale, void (*)(_locale_t)> de{_create_locale(LC_ALL, "de-DE"),
                                                            _free_locale};
};

}  // namespace

TEST(Convert, StrtodReadsThreeDigitExponentsAndPrintedSpecials) {
  char* end = nullptr;
  const char* text = "1.500000000000000e+000";
  EXPECT_EQ(_strtod_l(text, &end, nullptr), 1.5);
  EXPECT_EQ(*end, '\0');
  text = "  2.5e-005xyz";
  EXPECT_EQ(_strtod_l(text, &end, nullptr), 2.5e-5);
  EXPECT_STREQ(end, "xyz");
  EXPECT_EQ(_strtod_l("inf", nullptr, nullptr), INFINITY);
  EXPECT_EQ(_strtod_l("-INF", nullptr, nullptr), -INFINITY);
  EXPECT_EQ(_strtod_l("infinity", nullptr, nullptr), INFINITY);
  EXPECT_TRUE(std::isnan(_strtod_l("-nan", nullptr, nullptr)));
  EXPECT_TRUE(std::isnan(_strtod_l("nan(ind)", nullptr, nullptr)));
  // Without a number the end pointer goes back to the very start of the text, and a lone sign
  // counts as no number.
  text = "abc";
  EXPECT_EQ(_strtod_l(text, &end, nullptr), 0.0);
  EXPECT_EQ(end, text);
  text = "-";
  EXPECT_EQ(_strtod_l(text, &end, nullptr), 0.0);
  EXPECT_EQ(end, text);
  // Cleared first so that the ERANGE below can come only from the overflowing call.
  errno = 0;
  EXPECT_EQ(_strtod_l("1e999", nullptr, nullptr), HUGE_VAL);
  EXPECT_EQ(errno, ERANGE);
}

TEST_F(German, StrtodTakesTheDecimalComma) {
  char* end = nullptr;
  EXPECT_EQ(_strtod_l("3,5", nullptr, de.get()), 3.5);
  // The point is an ordinary character under this locale: reading stops after "3", one character
  // in.
  const char* text = "3.5";
  EXPECT_EQ(_strtod_l(text, &end, de.get()), 3.0);
  EXPECT_EQ(end, text + 1);
  char16_t* wend = nullptr;
  const char16_t* wide = u"1,25e+000;";
  EXPECT_EQ(_wcstod_l(wide, &wend, de.get()), 1.25);
  EXPECT_EQ(*wend, u';');
  EXPECT_EQ(_atof_l("2,5", de.get()), 2.5);
  EXPECT_EQ(_tcstod_l(u"0,5", nullptr, de.get()), 0.5);
}

TEST(Convert, StrtolIsThirtyTwoBits) {
  errno = 0;
  EXPECT_EQ(_strtol_l("2147483647", nullptr, 10, nullptr), INT32_MAX);
  EXPECT_EQ(errno, 0);
  // One above the largest value is clamped and sets ERANGE, while the limits themselves, checked
  // before and after this, leave errno at 0.
  EXPECT_EQ(_strtol_l("2147483648", nullptr, 10, nullptr), INT32_MAX);
  EXPECT_EQ(errno, ERANGE);
  errno = 0;
  EXPECT_EQ(_strtol_l("-2147483648", nullptr, 10, nullptr), INT32_MIN);
  EXPECT_EQ(errno, 0);
  // Twenty digits are too many for 64 bits as well, so this would catch a conversion that reads
  // into a 64-bit integer unchecked and clamps afterwards.
  EXPECT_EQ(_strtol_l("-99999999999999999999", nullptr, 10, nullptr), INT32_MIN);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_strtol_l("0x1F", nullptr, 16, nullptr), 31);
  // Base 0 takes the base from the prefix: "010" is octal 8, and "0x" with no hex digit after it
  // still reads as 0.
  EXPECT_EQ(_strtol_l("010", nullptr, 0, nullptr), 8);
  EXPECT_EQ(_strtol_l("0x", nullptr, 0, nullptr), 0);
  char* end = nullptr;
  const char* text = "  -42abc";
  EXPECT_EQ(_strtol_l(text, &end, 10, nullptr), -42);
  EXPECT_STREQ(end, "abc");
  text = "zz";
  EXPECT_EQ(_strtol_l(text, &end, 10, nullptr), 0);
  EXPECT_EQ(end, text);
  errno = 0;
  // Base 1 is invalid and is told apart from a plain 0 by EINVAL.
  EXPECT_EQ(_strtol_l("5", nullptr, 1, nullptr), 0);
  EXPECT_EQ(errno, EINVAL);
  char16_t* wend = nullptr;
  EXPECT_EQ(_wcstol_l(u"123 ", &wend, 10, nullptr), 123);
  EXPECT_EQ(*wend, u' ');
  EXPECT_EQ(_atoi_l("-17", nullptr), -17);
}

TEST(Convert, StrtoulIsThirtyTwoBits) {
  errno = 0;
  EXPECT_EQ(_strtoul_l("4294967295", nullptr, 10, nullptr), 0xFFFFFFFFu);
  // A minus sign negates modulo 2^32 without a range error, so "-2" gives 4294967294; only a
  // magnitude above 32 bits, such as 4294967296, is clamped with ERANGE.
  EXPECT_EQ(_strtoul_l("-1", nullptr, 10, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(_strtoul_l("-2", nullptr, 10, nullptr), 0xFFFFFFFEu);
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(_strtoul_l("4294967296", nullptr, 10, nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_wcstoul_l(u"ff", nullptr, 16, nullptr), 255u);
  EXPECT_EQ(_tcstoul_l("7", nullptr, 10, nullptr), 7u);
}

TEST_F(German, CaseInsensitiveComparison) {
  EXPECT_EQ(_stricmp_l("ABC", "abc", nullptr), 0);
  EXPECT_LT(_stricmp_l("a", "B", nullptr), 0);
  // '_' is 0x5F, below 'a' (0x61) but above 'A' (0x41), so folding to upper case would turn the
  // result round.
  EXPECT_LT(_stricmp_l("_", "A", nullptr), 0);  // compared lower-cased, as Windows does
  EXPECT_GT(_stricmp_l("abcd", "ABC", nullptr), 0);
  // Narrow text folds ASCII only, even with a German locale: the two letters differ in their
  // second UTF-8 byte, 0x84 against 0xA4. The wide form below does fold them, but only when given
  // the locale.
  EXPECT_NE(_stricmp_l("\xC3\x84", "\xC3\xA4", de.get()), 0);
  EXPECT_EQ(_stricmp_l(nullptr, "a", nullptr), _NLSCMPERROR);
  EXPECT_EQ(_wcsicmp_l(u"\u00C4BC", u"\u00E4bc", de.get()), 0);
  EXPECT_NE(_wcsicmp_l(u"\u00C4BC", u"\u00E4bc", nullptr), 0);
  EXPECT_EQ(_wcsicmp_l(u"ABC", u"abc", nullptr), 0);
  EXPECT_EQ(_tcsicmp_l(u"X", u"x", nullptr), 0);
  EXPECT_EQ(_tolower_l('A', de.get()), 'a');
  EXPECT_EQ(_toupper_l('z', nullptr), 'Z');
  EXPECT_EQ(_tolower_l('1', nullptr), '1');
  // 0xE4 alone is not a whole UTF-8 character, so it comes back unchanged.
  EXPECT_EQ(_toupper_l(0xE4, de.get()), 0xE4);
}
