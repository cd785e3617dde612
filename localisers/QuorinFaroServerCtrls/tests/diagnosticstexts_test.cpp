// The FARO page's field formats and error text, against dates and texts worked out by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "framework/core/tests/support/testtext.h"
#include "localisers/QuorinFaroServerCtrls/farodiagnosticstexts.h"

namespace {

using testtext::Utf8;

// LONG is a signed 32-bit type, so a date from 2^31 seconds on reaches the function as a negative
// number: 4000000000 arrives as -294967296 and must still give a day in 2096. The one negative
// value with no date is -1, which gives an empty text.
TEST(FaroDiagnosticsTexts, DatesAreUnsignedSecondsShownAfter2038Too) {
  setenv("TZ", "UTC", 1);
  // tzset makes the C library take up the new TZ, so the expected UTC days hold in whatever zone
  // the machine is set to.
  tzset();
  const struct {
    LONG seconds;
    const char* text;
  } cases[] = {{0, "01/01/1970"},
               {1700000000, "11/14/2023"},
               {0x7FFFFFFF, "01/19/2038"},
               {static_cast<LONG>(0x80000000u), "01/19/2038"},  // 03:14:08, one second later
               {static_cast<LONG>(4000000000u), "10/02/2096"},
               {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(Utf8(FaroDateText(c.seconds)), c.text) << c.seconds;
}

TEST(FaroDiagnosticsTexts, LengthsHaveTheirDecimals) {
  EXPECT_EQ(Utf8(FaroMillimetreText(2.0, 1)), "2.0 mm");
  EXPECT_EQ(Utf8(FaroMillimetreText(0.01234, 4)), "0.0123 mm");
  EXPECT_EQ(Utf8(FaroMillimetreText(0.05, 4)), "0.0500 mm");
}

TEST(FaroDiagnosticsTexts, EachAppendedTextStartsALine) {
  // Nothing precedes the first text, so it gets no line break in front.
  const MString first =
      AppendFaroErrorText(MString(), _T("Failed to retrieve diagnostics information."));
  EXPECT_EQ(Utf8(first), "Failed to retrieve diagnostics information.");
  EXPECT_EQ(Utf8(AppendFaroErrorText(first, _T("No connection with the localizer."))),
            "Failed to retrieve diagnostics information.\r\nNo connection with the localizer.");
  // A lone \n becomes \r\n, while the \r\n already there is not doubled.
  EXPECT_EQ(Utf8(AppendFaroErrorText(_T("a\r\nb"), _T("c\nd"))), "a\r\nb\r\nc\r\nd");
}

}  // namespace
