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

}  // namespace

CString DateText(const MDate& date) {
  SHORT day = 0, month = 0, year = 0;
  date.Get(day, month, year);
  if (year < 1) return LoadModuleText(kUnknownDateId);
  SYSTEMTIME time{};
  time.wYear = static_cast<WORD>(year);
  time.wMonth = static_cast<WORD>(month);
  time.wDay = static_cast<WORD>(day);
  TCHAR text[64] = {};
  if (GetDateFormat(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, text, 64) == 0) {
    return _T("Invalid DateTime");
  }
  return text;
}

CString VersionText(const MString& version, const MDate& built) {
  if (YearOf(built) < 1) return CString(static_cast<const TCHAR*>(version));
  CString text;
  text.Format(LoadModuleText(kVersionWithDateId), static_cast<const TCHAR*>(version),
              static_cast<const TCHAR*>(DateText(built)));
  return text;
}
