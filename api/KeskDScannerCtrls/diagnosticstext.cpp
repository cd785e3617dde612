/*
 * Turns scanner dates into text by ruling out first a missing year, then a day the calendar lacks,
 * before Windows formats the rest; VersionText builds on that.
 */
#include "api/KeskDScannerCtrls/diagnosticstext.h"

#include "framework/controls/moduletext.h"
#include "platform/ui/user_locale.h"

namespace {

constexpr UINT kVersionWithDateId = 33;
constexpr UINT kUnknownDateId = 34;

SHORT YearOf(const MDate& date) {
  SHORT day = 0, month = 0, year = 0;
  date.Get(day, month, year);
  return year;
}

bool Exists(SHORT day, SHORT month, SHORT year) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  // 29 February passes for 2000 and 2024 but not for 1900.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

}  // namespace

CString DateText(const MDate& date) {
  SHORT day = 0, month = 0, year = 0;
  date.Get(day, month, year);
  if (year < 1) return LoadModuleText(kUnknownDateId);
  if (!Exists(day, month, year)) return _T("Invalid DateTime");
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  TCHAR text[64] = {};
  // A zero result means Windows cannot format the date, as with years before 1601.
  if (GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 64) == 0) {
    return _T("Invalid DateTime");
  }
  return text;
}

CString VersionText(const MString& version, const MDate& built) {
  if (YearOf(built) < 1) return CString(static_cast<const TCHAR*>(version));
  CString text;
  // The module text must take two strings, version first. A build date such as month 13 still gets
  // here and shows as "Invalid DateTime" behind the version.
  text.Format(LoadModuleText(kVersionWithDateId), static_cast<const TCHAR*>(version),
              static_cast<const TCHAR*>(DateText(built)));
  return text;
}
