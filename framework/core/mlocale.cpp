/*
 * Ties number parsing, formatting and character case to an explicit locale object instead of the
 * process-wide locale. Each MLocale owns a run-time handle and keeps the normalised name from
 * which copies make their own handle, plus a std::locale that differs from the classic one in its
 * number punctuation. The free functions at the end pass the handle to the run-time's locale-aware
 * calls. Formatting runs in two passes, one to count the characters and one to write them.
 */
#include "framework/core/mlocale.h"

#include <cerrno>
#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "framework/core/mexception.h"
#include "platform/chars/utf.h"
#include "platform/format/convert.h"
#include "platform/format/printf.h"

namespace {

// True when text starts with word, compared as ASCII.
bool StartsWith(const TCHAR* text, const char* word, std::size_t* length) {
  // The terminator of a shorter text counts as a mismatch, so the comparison stops there and does
  // not read past it.
  std::size_t i = 0;
  for (; word[i] != 0; ++i) {
    if (text[i] != static_cast<TCHAR>(word[i])) return false;
  }
  *length = i;
  return true;
}

bool AtWordEnd(TCHAR c) { return c == 0 || _istspace(c); }

const TCHAR* TextEnd(const TCHAR* text) { return text + _tcslen(text); }

// "1.#INF" and its kin with the locale's separator in place of '.'.
bool StartsWithSpecial(const TCHAR* text, char separator, const char* tail) {
  // The tests run left to right, so text[1] is read only after text[0] proved not to be the
  // terminator.
  if (text[0] != _T('1') || text[1] != static_cast<TCHAR>(static_cast<unsigned char>(separator))) {
    return false;
  }
  std::size_t length = 0;
  return StartsWith(text + 2, tail, &length);
}

}  // namespace

MLocale::DecimalSeparatorOnly::DecimalSeparatorOnly(char separator, std::size_t refs)
    : std::numpunct<char>(refs), m_separator(separator) {}

MLocale::MLocale() : m_handle(nullptr) { Build(""); }

// A null name is treated as the empty one, which selects the user's default locale.
MLocale::MLocale(const char* name) : m_handle(nullptr) { Build(name ? name : ""); }

MLocale::MLocale(const char16_t* name) : m_handle(nullptr) {
  Build(name ? platform::Utf16ToUtf8(name).c_str() : "");
}

// The copy makes a handle of its own from the stored name, since each destructor frees its handle.
// That name was accepted when the source was built, so a failure here is reported as lack of
// memory and not as an unknown locale.
MLocale::MLocale(const MLocale& other)
    : m_name(other.m_name), m_handle(_create_locale(LC_ALL, other.m_name.c_str())),
      m_stdLocale(other.m_stdLocale) {
  if (m_handle == nullptr) ThrowOutOfMemory();
}

MLocale& MLocale::operator=(const MLocale& other) {
  if (this == &other) return *this;
  // The new handle is made before the old one is freed, so a failure leaves this object usable
  // with its former locale.
  _locale_t handle = _create_locale(LC_ALL, other.m_name.c_str());
  if (handle == nullptr) ThrowOutOfMemory();
  _free_locale(m_handle);
  m_handle = handle;
  m_name = other.m_name;
  m_stdLocale = other.m_stdLocale;
  return *this;
}

MLocale::~MLocale() { _free_locale(m_handle); }

void MLocale::Build(const char* name) {
  // The run-time locale table knows the Windows and POSIX names; its name for the locale is
  // the normalised one, from which the handle of this object is made.
  _locale_t probe = _create_locale(LC_ALL, name);
  if (probe == nullptr) throw std::runtime_error(std::string("unknown locale: ") + name);
  m_name = probe->Name();
  _free_locale(probe);
  m_handle = _create_locale(LC_ALL, m_name.c_str());
  if (m_handle == nullptr) throw std::runtime_error("unknown locale: " + m_name);
  // Everything but the number punctuation comes from the classic locale. With a reference count of
  // 0 the std::locale owns the facet and deletes it.
  m_stdLocale = std::locale(std::locale::classic(), new DecimalSeparatorOnly(m_handle->DecimalPoint()));
}

const MLocale& MLocale::GetClassic() {
  static const MLocale classic("C");
  return classic;
}

TCHAR MLocale::GetDecimalPoint() const {
  // The step through unsigned char keeps a separator above 7F from being sign-extended when TCHAR
  // is wider than char.
  return static_cast<TCHAR>(static_cast<unsigned char>(m_handle->DecimalPoint()));
}

// Infinity and NaN spellings are recognised here first, with the locale's own separator in forms
// such as 1.#INF, and other text goes to the run-time parser. When nothing can be converted, value
// keeps its old content and end points to the start of text.
bool MLocale::StringToDouble(const TCHAR* text, double* value, const TCHAR** end) const {
  if (value == nullptr || text == nullptr) return false;
  const TCHAR* p = text;
  while (_istspace(*p)) ++p;
  double sign = 1.0;
  if (*p == _T('+') || *p == _T('-')) {
    if (*p == _T('-')) sign = -1.0;
    ++p;
  }
  const char separator = m_handle->DecimalPoint();
  std::size_t length = 0;
  for (const char* word : {"infinity", "INFINITY", "inf", "INF"}) {
    if (StartsWith(p, word, &length) && AtWordEnd(p[length])) {
      *value = sign * std::numeric_limits<double>::infinity();
      if (end) *end = TextEnd(text);
      return true;
    }
  }
  if (StartsWithSpecial(p, separator, "#INF")) {
    *value = sign * std::numeric_limits<double>::infinity();
    if (end) *end = TextEnd(text);
    return true;
  }
  if (StartsWith(p, "nan", &length) || StartsWith(p, "NAN", &length) ||
      StartsWithSpecial(p, separator, "#NAN") || StartsWithSpecial(p, separator, "#QNAN") ||
      StartsWithSpecial(p, separator, "#SNAN")) {
    *value = std::copysign(std::numeric_limits<double>::quiet_NaN(), sign);
    if (end) *end = TextEnd(text);
    return true;
  }
  TCHAR* stop = nullptr;
  // The parser sets errno only on trouble, so an old value has to be cleared before the call.
  errno = 0;
  // Parsing starts at text and not at p, because the sign skipped above has not been applied to an
  // ordinary number.
  const double result = _tcstod_l(text, &stop, m_handle);
  // ERANGE is accepted: an overflow then delivers a signed infinity, and an underflow a value at
  // or near zero.
  const bool ok = stop != text && (errno == 0 || errno == ERANGE);
  if (ok) *value = result;
  if (end) *end = stop;
  return ok;
}

MString MLocale::Format(const TCHAR* format, ...) const {
  va_list args;
  va_start(args, format);
  MString result = FormatV(format, args);
  va_end(args);
  return result;
}

MString MLocale::FormatV(const TCHAR* format, va_list args) const {
  va_list copy;
  // A formatting pass uses up its va_list, so each of the two passes works on a fresh copy of
  // args.
  va_copy(copy, args);
  const int count = StrPrintfCountLocale(format, *this, copy);
  va_end(copy);
  MString result;
  // Covers both an empty result and a negative count from a failed format; either way the caller
  // gets an empty string.
  if (count <= 0) return result;
  TCHAR* buffer = result.GetBuffer(count);
  va_copy(copy, args);
  // The count leaves out the terminator, so the size passed is one larger; a result of 5
  // characters needs 6.
  StrPrintfLocaleV(buffer, static_cast<std::size_t>(count) + 1, format, *this, copy);
  va_end(copy);
  result.ReleaseBuffer();
  return result;
}

// Negative decimals count as 0. With trim, "1.500" becomes "1.5" and "2.000" becomes "2".
MString MLocale::FormatDouble(double value, int decimals, bool trim) const {
  MString text = Format(_T("%.*lf"), decimals < 0 ? 0 : decimals, value);
  if (!trim) return text;
  const TCHAR separator =
      static_cast<TCHAR>(static_cast<unsigned char>(
          std::use_facet<std::numpunct<char>>(m_stdLocale).decimal_point()));
  int last = text.GetLength() - 1;
  while (last >= 0 && text.GetAt(last) == _T('0')) --last;
  int point = last;
  while (point >= 0 && text.GetAt(point) != separator) --point;
  // Without a separator the zeros belong to the whole number, so "100" is returned uncut although
  // the scan above had already passed over its zeros.
  if (point < 0) return text;
  // Cut after the last non-zero digit, or at the separator when only zeros follow it.
  return text.Left(last == point ? point : last + 1);
}

int StrPrintfCountLocale(const TCHAR* format, const MLocale& locale, va_list args) {
  return _vsctprintf_l(format, locale.GetHandle(), args);
}

int StrPrintfLocaleV(TCHAR* dst, std::size_t size, const TCHAR* format, const MLocale& locale,
                     va_list args) {
  return _vstprintf_s_l(dst, size, format, locale.GetHandle(), args);
}

int FilePrintfLocaleV(FILE* file, const TCHAR* format, const MLocale& locale, va_list args) {
  return _vftprintf_l(file, format, locale.GetHandle(), args);
}

int FilePrintfClassic(FILE* file, const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  // The classic locale keeps the decimal separator a point whatever locale the user has.
  const int n = FilePrintfLocaleV(file, format, MLocale::GetClassic(), args);
  va_end(args);
  return n;
}

int StrCompareNoCaseLocale(const TCHAR* a, const TCHAR* b, const MLocale& locale) {
  return _tcsicmp_l(a, b, locale.GetHandle());
}

LONG StrToLongLocale(const TCHAR* text, TCHAR** end, int base, const MLocale& locale) {
  return _tcstol_l(text, end, base, locale.GetHandle());
}

// Reads decimal digits up to the first character that does not fit; text without a number gives 0,
// just as the text "0" does.
int StrToIntLocale(const TCHAR* text, const MLocale& locale) {
  return _tcstol_l(text, nullptr, 10, locale.GetHandle());
}

#if defined(QUORIN_WIDE) && QUORIN_WIDE
TCHAR ToLowerLocale(TCHAR c, const MLocale& locale) {
  return static_cast<TCHAR>(locale.GetHandle()->ToLower(c));
}

TCHAR ToUpperLocale(TCHAR c, const MLocale& locale) {
  return static_cast<TCHAR>(locale.GetHandle()->ToUpper(c));
}
#else
// Narrow characters are bytes of UTF-8 text: only ASCII letters change.
TCHAR ToLowerLocale(TCHAR c, const MLocale& locale) {
  // The conversion functions take values in the range of unsigned char. Where char is signed, the
  // byte E9 would arrive as -23; the cast makes it 233.
  return static_cast<TCHAR>(_tolower_l(static_cast<unsigned char>(c), locale.GetHandle()));
}

TCHAR ToUpperLocale(TCHAR c, const MLocale& locale) {
  // Needs the same cast as ToLowerLocale, for the same range of argument values.
  return static_cast<TCHAR>(_toupper_l(static_cast<unsigned char>(c), locale.GetHandle()));
}
#endif
