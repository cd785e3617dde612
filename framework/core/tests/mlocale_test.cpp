// MLocale: the classic and German number forms, unknown names, the user default and
// string-to-double conversion.
#include "framework/core/mlocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <iomanip>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::U8;

// Exercises number formatting and parsing through MLocale objects, then the free functions that
// take a locale as an argument. Results pass through U8, so the expectations can be plain narrow
// literals. Locales are built inside each test; one test also changes LC_ALL for the whole process
// and removes it at its end, because a default-constructed MLocale reads it. Two variadic helpers
// near the end supply the va_list that the printf functions under test take.
TEST(MLocaleTest, ClassicHasADecimalPointAndNoGrouping) {
  const MLocale& classic = MLocale::GetClassic();
  EXPECT_EQ(&classic, &MLocale::GetClassic());
  EXPECT_EQ("C", classic.GetName());
  EXPECT_EQ(_T('.'), classic.GetDecimalPoint());
  EXPECT_EQ("1234567.50", U8(classic.Format(_T("%.2f"), 1234567.5)));
  // An empty grouping string means that streams insert no separators, whatever thousands_sep
  // returns.
  const auto& facet = std::use_facet<std::numpunct<char>>(classic.GetLocale());
  EXPECT_EQ('.', facet.decimal_point());
  EXPECT_EQ('\0', facet.thousands_sep());
  EXPECT_EQ("", facet.grouping());
  EXPECT_EQ("true", facet.truename());
}

TEST(MLocaleTest, GermanUsesADecimalCommaWithoutGrouping) {
  const MLocale german("de-DE");
  EXPECT_EQ("de-DE", german.GetName());
  EXPECT_EQ(_T(','), german.GetDecimalPoint());
  EXPECT_EQ("1234567,50", U8(german.Format(_T("%.2f"), 1234567.5)));
  EXPECT_EQ("2,5", U8(german.FormatDouble(2.5, 3, true)));

  // A stream takes its separators from the imbued std::locale, so this checks GetLocale apart from
  // Format. With grouping the text would be longer than 1234567,5.
  std::ostringstream stream;
  stream.imbue(german.GetLocale());
  stream << std::fixed << std::setprecision(1) << 1234567.5;
  EXPECT_EQ("1234567,5", stream.str());

  const MLocale copy(german);
  EXPECT_EQ(_T(','), copy.GetDecimalPoint());
  EXPECT_EQ("de-DE", copy.GetName());
  MLocale assigned;
  assigned = copy;
  EXPECT_EQ(_T(','), assigned.GetDecimalPoint());
  EXPECT_EQ("de-DE", MLocale(u"de-DE").GetName());
}

TEST(MLocaleTest, UnknownNameThrows) {
  EXPECT_THROW(MLocale("xx-Nowhere"), std::runtime_error);
}

TEST(MLocaleTest, UserDefaultFollowsTheEnvironment) {
  // A new MLocale is built after each setenv, so the test shows only that construction reads the
  // environment.
  ASSERT_EQ(0, setenv("LC_ALL", "de_DE.UTF-8", 1));
  EXPECT_EQ(_T(','), MLocale().GetDecimalPoint());
  ASSERT_EQ(0, setenv("LC_ALL", "C", 1));
  EXPECT_EQ(_T('.'), MLocale().GetDecimalPoint());
  unsetenv("LC_ALL");
}

TEST(MLocaleTest, StringToDoubleClassic) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const TCHAR* text;
    bool ok;
    double value;
  };
  // Parsing stops at the first character that does not fit and still succeeds if a number came
  // before it: "12abc" gives 12 and "1,5" gives 1. 1e400 is beyond the range of a double and gives
  // infinity, not failure.
  const Case cases[] = {
      {_T(" -inf"), true, -inf},      {_T("12abc"), true, 12.0},    {_T("abc"), false, 0},
      {_T("INFINITY"), true, inf},    {_T("+inf "), true, inf},     {_T("1.#INF"), true, inf},
      {_T("-1.#INF"), true, -inf},    {_T("2.5e-3"), true, 0.0025}, {_T("1e400"), true, inf},
      {_T(""), false, 0},             {_T("-"), false, 0},          {_T("  7"), true, 7.0},
      {_T("1.5e+000"), true, 1.5},    {_T("1,5"), true, 1.0},
  };
  for (const Case& c : cases) {
    double value = -99;
    EXPECT_EQ(c.ok, MLocale::GetClassic().StringToDouble(c.text, &value)) << U8(c.text);
    if (c.ok) {
      EXPECT_EQ(c.value, value) << U8(c.text);
    }
  }
  for (const TCHAR* nan : {_T("nan"), _T("NAN"), _T("1.#QNAN"), _T("1.#SNAN"), _T("1.#NAN")}) {
    double value = 0;
    EXPECT_TRUE(MLocale::GetClassic().StringToDouble(nan, &value)) << U8(nan);
    // NaN is unequal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(value));
  }
  double value = 0;
  EXPECT_TRUE(MLocale::GetClassic().StringToDouble(_T("-nan"), &value));
  EXPECT_TRUE(std::signbit(value));
  // A null result pointer fails the call although the text is a valid number.
  EXPECT_FALSE(MLocale::GetClassic().StringToDouble(_T("1"), nullptr));
}

TEST(MLocaleTest, StringToDoubleWithDecimalComma) {
  const MLocale german("de-DE");
  double value = 0;
  EXPECT_TRUE(german.StringToDouble(_T("2,5"), &value));
  EXPECT_DOUBLE_EQ(2.5, value);
  // The locale's separator also replaces the point inside the 1.#INF and 1.#QNAN forms.
  EXPECT_TRUE(german.StringToDouble(_T("-1,#INF"), &value));
  EXPECT_EQ(-std::numeric_limits<double>::infinity(), value);
  EXPECT_TRUE(german.StringToDouble(_T("1,#QNAN"), &value));
  EXPECT_TRUE(std::isnan(value));
  // The point is no separator here, so parsing ends after the 2 and reports success with 2.0.
  EXPECT_TRUE(german.StringToDouble(_T("2.5"), &value));
  EXPECT_DOUBLE_EQ(2.0, value);
}

TEST(MLocaleTest, FormatDouble) {
  const MLocale& classic = MLocale::GetClassic();
  EXPECT_EQ("2.5", U8(classic.FormatDouble(2.5, 4, true)));
  EXPECT_EQ("3", U8(classic.FormatDouble(3, 2, true)));
  EXPECT_EQ("3.00", U8(classic.FormatDouble(3, 2, false)));
  // Trimming may remove zeros only after a decimal separator; otherwise 100 would become 1.
  EXPECT_EQ("100", U8(classic.FormatDouble(100, 0, true)));
  EXPECT_EQ("10", U8(classic.FormatDouble(10, 3, true)));
  // A negative digit count acts as 0, so 3.7 rounds to 4. Handed to printf as a precision it would
  // count as omitted and give six decimals.
  EXPECT_EQ("4", U8(classic.FormatDouble(3.7, -2, true)));
  EXPECT_EQ("-0.05", U8(classic.FormatDouble(-0.05, 6, true)));
}

TEST(MLocaleTest, FormatWithNothingToPrintIsEmpty) {
  EXPECT_EQ(0, MLocale::GetClassic().Format(_T("%s"), _T("")).GetLength());
}

TEST(MLocaleTest, FilePrintfUsesTheLocale) {
  FILE* file = std::tmpfile();
  ASSERT_NE(nullptr, file);
  EXPECT_EQ(3, FilePrintfClassic(file, _T("%.1f"), 2.5));
  EXPECT_EQ(4, FilePrintfLocale(file, _T(" %.1f"), MLocale("de-DE"), 2.5));
  // C requires repositioning between writing to an update stream and reading from it.
  std::rewind(file);
  char text[32] = {0};
  ASSERT_NE(nullptr, std::fgets(text, sizeof text, file));
  EXPECT_STREQ("2.5 2,5", text);
  std::fclose(file);
}

TEST(MLocaleTest, LocaleAwareStringFunctions) {
  const MLocale& classic = MLocale::GetClassic();
  EXPECT_EQ(0, StrCompareNoCaseLocale(_T("ABC"), _T("abc"), classic));
  TCHAR* end = nullptr;
  const TCHAR* text = _T("-42x");
  EXPECT_EQ(-42, StrToLongLocale(text, &end, 10, classic));
  EXPECT_EQ(text + 3, end);
  EXPECT_EQ(17, StrToIntLocale(_T("17"), classic));
  EXPECT_EQ(_T('a'), ToLowerLocale(_T('A'), classic));
  EXPECT_EQ(_T('Z'), ToUpperLocale(_T('z'), classic));
}

// The format comes last among the named parameters because va_start needs the one just before the
// variable arguments.
int PrintLocale(TCHAR* dst, std::size_t size, const MLocale& locale, const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = StrPrintfLocaleV(dst, size, format, locale, args);
  va_end(args);
  return n;
}

int CountLocale(const MLocale& locale, const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = StrPrintfCountLocale(format, locale, args);
  va_end(args);
  return n;
}

TEST(MLocaleTest, LocalePrintfIntoBuffers) {
  const MLocale german("de-DE");
  TCHAR buffer[16] = {0};
  EXPECT_EQ(4, PrintLocale(buffer, 16, german, _T("%.2f"), 0.5));
  EXPECT_EQ("0,50", U8(buffer));
  // The count leaves out the terminator: 1000,50 has 7 characters.
  EXPECT_EQ(7, CountLocale(german, _T("%.2f"), 1000.5));
}

}  // namespace
