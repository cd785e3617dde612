// The user's locale for dates and numbers shown to a person: its decimal point, thousands
// separator and short date form. The user locale is a setting (tests choose it); by default it
// is en-US. Locales come from the platform's table (platform/format/locale_table.h); the short
// date forms are "M/d/yyyy" (en-US), "dd.MM.yyyy" (de, ru, pl, cs), "yyyy/MM/dd" (ja, zh) and
// "dd/MM/yyyy" for the others.
#pragma once

#include <string>

#include "platform/time/system_time.h"
#include "platform/types/lcid.h"
#include "platform/types/wintypes.h"

using LCTYPE = DWORD;
constexpr LCTYPE LOCALE_SDECIMAL = 0x0000000E;
constexpr LCTYPE LOCALE_STHOUSAND = 0x0000000F;
constexpr LCTYPE LOCALE_SSHORTDATE = 0x0000001F;
constexpr LCTYPE LOCALE_SNAME = 0x0000005C;
constexpr DWORD DATE_SHORTDATE = 0x00000001;

// Only the user and system default locales; the characters copied with their NUL, or the size
// needed when `size` is 0, or 0 (ERROR_INSUFFICIENT_BUFFER, ERROR_INVALID_PARAMETER).
int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size);
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size);
inline int GetLocaleInfo(LCID l, LCTYPE t, LPWSTR d, int n) { return GetLocaleInfoW(l, t, d, n); }
inline int GetLocaleInfo(LCID l, LCTYPE t, LPSTR d, int n) { return GetLocaleInfoA(l, t, d, n); }
// The date in `format` (d, dd, M, MM, yy, yyyy; text in single quotes) or, when null, the
// locale's short date form; a null `date` is today. Sizes as GetLocaleInfo.
int GetDateFormatW(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int size);
int GetDateFormatA(LCID locale, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR out, int size);
inline int GetDateFormat(LCID l, DWORD f, const SYSTEMTIME* d, LPCWSTR fmt, LPWSTR o, int n) {
  return GetDateFormatW(l, f, d, fmt, o, n);
}
inline int GetDateFormat(LCID l, DWORD f, const SYSTEMTIME* d, LPCSTR fmt, LPSTR o, int n) {
  return GetDateFormatA(l, f, d, fmt, o, n);
}

namespace platform::ui {

// False (nothing changed) for a name the table does not know.
bool SetUserLocale(const std::string& name);
std::string UserLocale();

}  // namespace platform::ui
