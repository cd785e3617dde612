// MLocale: a named locale of the run-time library paired with a standard-library locale whose
// numeric punctuation is reduced to the decimal separator; converts numbers to and from text.
// The classic instance ("C": decimal point, no grouping) is what the filers and error
// parameters use. Also the locale-aware NUL-terminated-string functions.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <locale>
#include <string>

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"
#include "platform/format/locales.h"
#include "platform/format/printf.h"

class MLocale {
 public:
  // Numeric punctuation holding only the decimal separator: no thousands separator (NUL), no
  // grouping, the standard true and false names. The standard library has numeric facets for
  // char only, so the facet is a narrow one in both builds; GetSeparator gives the character
  // in the build's type.
  class DecimalSeparatorOnly : public std::numpunct<char> {
   public:
    explicit DecimalSeparatorOnly(char separator, std::size_t refs = 0);
    TCHAR GetSeparator() const { return static_cast<TCHAR>(static_cast<unsigned char>(m_separator)); }

   protected:
    char do_decimal_point() const override { return m_separator; }
    char do_thousands_sep() const override { return '\0'; }
    std::string do_grouping() const override { return std::string(); }

   private:
    char m_separator;
  };

  // The user's default locale (the empty name).
  MLocale();
  // Windows ("de-DE") or POSIX names; "C" is the classic locale. An unknown name throws
  // std::runtime_error, as the standard-library locale does.
  explicit MLocale(const char* name);
  explicit MLocale(const char16_t* name);
  MLocale(const MLocale& other);
  MLocale& operator=(const MLocale& other);
  ~MLocale();

  // The process-wide classic instance, created on first use.
  static const MLocale& GetClassic();

  // The locale's normalised name ("C", "de-DE").
  const std::string& GetName() const { return m_name; }
  // A copy of the standard-library locale (carrying DecimalSeparatorOnly).
  std::locale GetLocale() const { return m_stdLocale; }
  TCHAR GetDecimalPoint() const;
  // The run-time-library locale handle for the _l functions.
  _locale_t GetHandle() const { return m_handle; }

  // Parses a double (also the infinity and NaN spellings); false when nothing could be taken or
  // value is null. Text after the number is ignored; end (when given) receives where it stops.
  bool StringToDouble(const TCHAR* text, double* value, const TCHAR** end = nullptr) const;
  // printf-style text in this locale; empty when the printed length is not positive.
  MString Format(const TCHAR* format, ...) const;
  MString FormatV(const TCHAR* format, va_list args) const;
  // value with "%.*lf" and decimals digits (negative counts as 0), trimmed of trailing zeros
  // and a bare separator when trim is true.
  MString FormatDouble(double value, int decimals, bool trim) const;

 private:
  void Build(const char* name);

  std::string m_name;
  _locale_t m_handle;
  std::locale m_stdLocale;
};

// Locale-aware NUL-terminated-string functions (the run-time's "_l" functions with the
// locale's handle).
int StrPrintfCountLocale(const TCHAR* format, const MLocale& locale, va_list args);
int StrPrintfLocaleV(TCHAR* dst, std::size_t size, const TCHAR* format, const MLocale& locale,
                     va_list args);
int FilePrintfLocaleV(FILE* file, const TCHAR* format, const MLocale& locale, va_list args);
// A template, since a reference parameter cannot start a C variable argument list.
template <class... Args>
int FilePrintfLocale(FILE* file, const TCHAR* format, const MLocale& locale, Args... args) {
  return _ftprintf_l(file, format, locale.GetHandle(), args...);
}
// FilePrintfLocaleV with the classic locale.
int FilePrintfClassic(FILE* file, const TCHAR* format, ...);
int StrCompareNoCaseLocale(const TCHAR* a, const TCHAR* b, const MLocale& locale);
LONG StrToLongLocale(const TCHAR* text, TCHAR** end, int base, const MLocale& locale);
int StrToIntLocale(const TCHAR* text, const MLocale& locale);
TCHAR ToLowerLocale(TCHAR c, const MLocale& locale);
TCHAR ToUpperLocale(TCHAR c, const MLocale& locale);
