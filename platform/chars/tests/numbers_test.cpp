// The number parsers: wcstol, wcstoul, _wtoi and wcstod with 32-bit results, saturation and end
// pointers.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <string>

#include "platform/chars/crtstring.h"

namespace {

// Runs the wide and narrow number parsers over literals and checks the value, the end pointer and
// errno. Results are 32 bits wide whatever the platform's long is: out-of-range input saturates
// and sets ERANGE. The end pointer tells how much was used, and it equals the start when no number
// was found.
TEST(WcsToL, ParsesLikeTheCLibraryWith32BitResults) {
  struct Case {
    const char16_t* text;
    int base;
    LONG value;
    std::size_t consumed;
    int error;
  } cases[] = {
      {u"42", 10, 42, 2, 0},
      {u" \t\n-17xyz", 10, -17, 6, 0},
      {u"+7", 10, 7, 2, 0},
      {u"0x1F", 0, 31, 4, 0},
      {u"0X1f", 16, 31, 4, 0},
      {u"1f", 16, 31, 2, 0},
      {u"017", 0, 15, 3, 0},
      {u"0x", 0, 0, 1, 0},  // the 0 is a number, the x is not part of it
      {u"z", 36, 35, 1, 0},
      {u"2147483647", 10, 2147483647, 10, 0},
      {u"-2147483648", 10, INT32_MIN, 11, 0},
      {u"2147483648", 10, INT32_MAX, 10, ERANGE},  // 32 bits, not the 64 of Linux long
      {u"-2147483649", 10, INT32_MIN, 11, ERANGE},
      {u"99999999999999999999", 10, INT32_MAX, 20, ERANGE},
      {u"", 10, 0, 0, 0},
      {u"  -", 10, 0, 0, 0},  // no digits: nothing consumed, not even the spaces
      {u"\u0661", 10, 0, 0, 0},  // only ASCII digits count
      {u"12", 1, 0, 0, EINVAL},
      {u"12", 37, 0, 0, EINVAL},
  };
  for (const Case& c : cases) {
    // A successful parse is expected to leave errno at 0, so it must be cleared before every row.
    errno = 0;
    char16_t* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.value) << std::u16string(c.text).size();
    // For " \t\n-17xyz" this is 6: three white space characters, the sign and two digits.
    EXPECT_EQ(end - c.text, static_cast<std::ptrdiff_t>(c.consumed));
    EXPECT_EQ(errno, c.error);
  }
}

TEST(WcsToUL, WrapsNegativesAndSaturates) {
  errno = 0;
  EXPECT_EQ(wcstoul(u"4294967295", nullptr, 10), 0xFFFFFFFFu);
  // A minus sign negates modulo 2^32, so -1 becomes 4294967295 without an error.
  EXPECT_EQ(wcstoul(u"-1", nullptr, 10), 0xFFFFFFFFu);
  EXPECT_EQ(wcstoul(u"0xFFFFFFFF", nullptr, 16), 0xFFFFFFFFu);
  // Covers the three calls above; 4294967296, one past the maximum, is the first to set ERANGE.
  EXPECT_EQ(errno, 0);
  EXPECT_EQ(wcstoul(u"4294967296", nullptr, 10), 0xFFFFFFFFu);
  EXPECT_EQ(errno, ERANGE);
}

TEST(Narrow32Bit, MatchesTheWideForms) {
  errno = 0;
  char* end = nullptr;
  // 3000000000 lies between the signed and the unsigned 32-bit maximum, so the signed parser
  // saturates while the unsigned one returns it exactly.
  const char* text = "3000000000";
  EXPECT_EQ(platform::StrToLong32(text, &end, 10), INT32_MAX);
  EXPECT_EQ(errno, ERANGE);
  // Saturation still consumes all ten digits.
  EXPECT_EQ(end, text + 10);
  EXPECT_EQ(platform::StrToULong32("3000000000", nullptr, 10), 3000000000u);
  EXPECT_EQ(platform::StrToLong32(nullptr, nullptr, 10), 0);
}

TEST(WToI, SaturatesAndToleratesNull) {
  EXPECT_EQ(_wtoi(u"  123abc"), 123);
  EXPECT_EQ(_wtoi(u"-99999999999"), INT32_MIN);
  EXPECT_EQ(_wtoi(u"abc"), 0);
  errno = 0;
  EXPECT_EQ(_wtoi(nullptr), 0);
  // The result 0 is the same as for text without digits; only errno marks the null argument.
  EXPECT_EQ(errno, EINVAL);
}

TEST(WcsToD, ClassicRulesAndEndPointer) {
  struct Case {
    const char16_t* text;
    double value;
    std::size_t consumed;
  } cases[] = {
      {u"1.5", 1.5, 3},
      {u"  -2.5e+003 rest", -2500.0, 11},
      {u"1,5", 1.0, 1},  // never a decimal comma
      {u"1.5e-005", 1.5e-5, 8},
      {u"0x1p4", 16.0, 5},
      {u".5\u00B2", 0.5, 2},
      {u"x", 0.0, 0},
  };
  for (const Case& c : cases) {
    char16_t* end = nullptr;
    EXPECT_DOUBLE_EQ(wcstod(c.text, &end), c.value);
    // For "  -2.5e+003 rest" this is 11: two spaces and nine characters of number. For "1,5" it is
    // 1, as parsing stops at the comma.
    EXPECT_EQ(end - c.text, static_cast<std::ptrdiff_t>(c.consumed));
  }
  EXPECT_TRUE(std::isinf(wcstod(u"-inf", nullptr)));
  EXPECT_TRUE(std::isnan(wcstod(u"nan", nullptr)));
  char* end = nullptr;
  EXPECT_DOUBLE_EQ(platform::StrToDoubleClassic("2.25x", &end), 2.25);
  // The narrow parser likewise leaves the end pointer on the first character it did not use.
  EXPECT_EQ(*end, 'x');
}

}  // namespace
