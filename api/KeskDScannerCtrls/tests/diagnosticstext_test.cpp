// The diagnostics page's dates and versions in the user's short date forms, worked out by hand.
#include <gtest/gtest.h>

#include <string>

#include "api/KeskDScannerCtrls/diagnosticstext.h"
#include "platform/chars/utf.h"
#include "platform/ui/user_locale.h"

namespace {

// Takes the day first and passes the numbers on unchecked, so the table can also hold 0/0/0 and 31
// February.
MDate Date(SHORT day, SHORT month, SHORT year) {
  MDate date;
  date.Set(day, month, year);
  return date;
}

// UTF-8 lets the texts be compared with plain literals and printed in a failure.
std::string Text(const CString& text) { return platform::Utf16ToUtf8(static_cast<const TCHAR*>(text)); }

TEST(DiagnosticsText, DatesAndVersionsInTheUsersShortDateForm) {
  // The two 29 February rows test the century rule: 2024 is a leap year, while 1900 divides by 100
  // but not by 400 and is not.
  const struct {
    const char* locale;
    MDate date;
    const char* dateText;
    const char* versionText;  // of version "2.5"
  } cases[] = {
      {"en-US", Date(15, 4, 2023), "4/15/2023", "2.5 (4/15/2023)"},
      {"de-DE", Date(15, 4, 2023), "15.04.2023", "2.5 (15.04.2023)"},
      {"ja-JP", Date(1, 12, 2022), "2022/12/01", "2.5 (2022/12/01)"},
      {"en-US", Date(0, 0, 0), "Unknown", "2.5"},  // not reported: the version alone
      {"en-US", Date(31, 2, 2023), "Invalid DateTime", "2.5 (Invalid DateTime)"},
      {"en-US", Date(29, 2, 2024), "2/29/2024", "2.5 (2/29/2024)"},
      {"en-US", Date(29, 2, 1900), "Invalid DateTime", "2.5 (Invalid DateTime)"},
  };
  for (const auto& c : cases) {
    // Both texts depend on the locale, so a locale that cannot be set ends the test.
    ASSERT_TRUE(platform::ui::SetUserLocale(c.locale)) << c.locale;
    EXPECT_EQ(Text(DateText(c.date)), c.dateText) << c.locale;
    EXPECT_EQ(Text(VersionText(MString(_T("2.5")), c.date)), c.versionText) << c.locale;
  }
  // The locale outlives the test, so it is left at en-US whatever row comes last.
  platform::ui::SetUserLocale("en-US");
}

}  // namespace
