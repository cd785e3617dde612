/*
 * Keeps one user locale for the whole process and answers locale and date queries from it.
 * SetUserLocale switches a pointer to a table entry, and queries read it through User. The wide
 * and narrow entry points share the LocaleInfo and DateFormat templates, which work out the text
 * in narrow characters and leave conversion, size checks and the returned length to Copy.
 */
#include "platform/ui/user_locale.h"

#include <algorithm>
#include <mutex>

#include "platform/chars/utf.h"
#include "platform/format/locale_table.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace platform::ui {
namespace {

std::mutex g_localeLock;
const LocaleEntry* g_user = nullptr;  // null: en-US

// The lock covers only the pointer. The entry is read after it is released, so entries must stay
// alive and unchanged once they have been set.
const LocaleEntry& User() {
  std::lock_guard lock(g_localeLock);
  if (!g_user) g_user = FindLocaleEntry("en-US");
  return g_user ? *g_user : ClassicEntry();
}

// The language is the part before the first hyphen, so "de-AT" is treated as "de"; a name without
// a hyphen is taken whole. Only "en-US" and "C" put the month first: "en-GB" reaches the last
// line.
std::string ShortDate(const std::string& name) {
  const std::string language = name.substr(0, name.find('-'));
  if (name == "en-US" || name == "C") return "M/d/yyyy";
  if (language == "de" || language == "ru" || language == "pl" || language == "cs") return "dd.MM.yyyy";
  if (language == "ja" || language == "zh") return "yyyy/MM/dd";
  return "dd/MM/yyyy";
}

std::string Info(LCTYPE type, bool& ok) {
  const LocaleEntry& e = User();
  ok = true;
  switch (type) {
    case LOCALE_SDECIMAL: return std::string(1, e.decimal_point);
    case LOCALE_STHOUSAND: return e.thousands;
    case LOCALE_SSHORTDATE: return ShortDate(e.name);
    case LOCALE_SNAME: return e.name;
    default: ok = false; return {};
  }
}

// Widens but never cuts: 7 at width 2 gives "07", 2024 at width 2 stays "2024".
std::string Padded(int value, std::size_t width) {
  std::string digits = std::to_string(value);
  return std::string(digits.size() < width ? width - digits.size() : 0, '0') + digits;
}

// Reads the format in runs of one repeated character. For 5 March 2024, "dd.MM.yyyy" gives
// "05.03.2024" and "M/d/yy" gives "3/5/24". Other characters are copied as they are.
std::string FormatDate(const SYSTEMTIME& d, const std::string& format) {
  std::string out;
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i];
    if (c == '\'') {
      // Quoted text is copied without its quotes, so letters such as d or M can stand in it as
      // plain text. Without a closing quote, the rest of the format is literal.
      const auto end = format.find('\'', i + 1);
      out += format.substr(i + 1, (end == std::string::npos ? format.size() : end) - i - 1);
      i = end == std::string::npos ? format.size() : end + 1;
      continue;
    }
    std::size_t run = 1;
    while (i + run < format.size() && format[i + run] == c) ++run;
    if (c == 'd') {
      out += Padded(d.wDay, run >= 2 ? 2 : 1);
    } else if (c == 'M') {
      out += Padded(d.wMonth, run >= 2 ? 2 : 1);
    } else if (c == 'y') {
      out += run >= 3 ? Padded(d.wYear, 4) : Padded(d.wYear % 100, 2);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

// Sizes count the NUL: "M/d/yyyy" needs 9. Size 0 asks for that number and ignores `out`; a buffer
// that is too small gets nothing, not a shortened text.
template <class Char>
int Copy(const std::string& text, Char* out, int size) {
  const std::basic_string<Char> converted = platform::ToTString<Char>(std::string_view(text));
  const int needed = static_cast<int>(converted.size()) + 1;
  if (size == 0) return needed;
  if (!out || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::copy(converted.c_str(), converted.c_str() + needed, out);
  return needed;
}

// Only the two default identifiers are accepted, and both lead to the one locale held here. Sets
// the last error itself, so DateFormat can simply return 0.
bool KnownLocale(LCID locale) {
  if (locale == LOCALE_USER_DEFAULT || locale == LOCALE_SYSTEM_DEFAULT) return true;
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

template <class Char>
int LocaleInfo(LCID locale, LCTYPE type, Char* data, int size) {
  bool ok = false;
  const std::string text = KnownLocale(locale) ? Info(type, ok) : std::string();
  // `ok` is still false when the locale was refused and Info never ran, so one test covers a bad
  // locale and an unknown type.
  if (!ok) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Copy(text, data, size);
}

template <class Char>
int DateFormat(LCID locale, const SYSTEMTIME* date, const Char* format, Char* out, int size) {
  if (!KnownLocale(locale)) return 0;
  SYSTEMTIME today{};
  if (!date) GetLocalTime(&today);
  // A null date means today in local time. `today` is declared outside the test because `d` may
  // refer to it until the end.
  const SYSTEMTIME& d = date ? *date : today;
  if (d.wMonth < 1 || d.wMonth > 12 || d.wDay < 1 || d.wDay > 31) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool ok = false;
  // `ok` needs no check, as Info always knows LOCALE_SSHORTDATE.
  const std::string pattern = format ? platform::ToTString<char>(std::basic_string_view<Char>(format)) : Info(LOCALE_SSHORTDATE, ok);
  return Copy(FormatDate(d, pattern), out, size);
}

}  // namespace

// An unknown name returns false and leaves the current locale in place.
bool SetUserLocale(const std::string& name) {
  const LocaleEntry* entry = FindLocaleEntry(name);
  if (!entry) return false;
  std::lock_guard lock(g_localeLock);
  g_user = entry;
  return true;
}

std::string UserLocale() { return User().name; }

}  // namespace platform::ui

int GetLocaleInfoW(LCID locale, LCTYPE type, LPWSTR data, int size) { return platform::ui::LocaleInfo(locale, type, data, size); }
int GetLocaleInfoA(LCID locale, LCTYPE type, LPSTR data, int size) { return platform::ui::LocaleInfo(locale, type, data, size); }

int GetDateFormatW(LCID locale, DWORD, const SYSTEMTIME* date, LPCWSTR format, LPWSTR out, int size) {
  return platform::ui::DateFormat(locale, date, format, out, size);
}

int GetDateFormatA(LCID locale, DWORD, const SYSTEMTIME* date, LPCSTR format, LPSTR out, int size) {
  return platform::ui::DateFormat(locale, date, format, out, size);
}
