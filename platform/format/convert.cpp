#include "platform/format/convert.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/format/scan_engine.h"

namespace {

// Goes through the unsigned type of the same width, so a byte such as 0xC3 in a signed char
// becomes 0xC3 and not a huge sign-extended value.
template <class C>
unsigned Unit(C c) {
  return static_cast<std::make_unsigned_t<C>>(c);
}

bool IsSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
  // Larger than any allowed base, so the terminator and other non-digits end the digit loop in
  // ParseInteger.
  return 99;
}

template <class C>
double ToDouble(const C* s, C** end, _locale_t locale) {
  if (!s) {
    errno = EINVAL;
    return 0.0;
  }
  const C* p = s;
  while (*p && IsSpace(Unit(*p))) ++p;
  std::string token = platform::format_detail::TakeFloatText(
      p, 0, platform::LocaleOrClassic(locale).DecimalPoint());
  if (token.empty()) {
    // With no number found, the end is the original start, before any skipped blanks.
    if (end) *end = const_cast<C*>(s);
    return 0.0;
  }
  // Created once, on first use. Parsing in a fixed "C" locale keeps the result independent of
  // setlocale.
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  if (end) *end = const_cast<C*>(p);
  return strtod_l(token.c_str(), nullptr, classic);
}

// An integer's magnitude and sign; the magnitude saturates just past 32 bits.
struct Parsed {
  std::uint64_t magnitude = 0;
  bool negative = false;
  bool valid = false;
};

template <class C>
Parsed ParseInteger(const C* s, C** end, int base) {
  Parsed r;
  // Set up front so that the early returns report that nothing was consumed.
  if (end) *end = const_cast<C*>(s);
  if (!s || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return r;
  }
  const C* p = s;
  while (*p && IsSpace(Unit(*p))) ++p;
  if (*p == C('+') || *p == C('-')) r.negative = *p++ == C('-');
  // The prefix counts only when a hexadecimal digit follows: "0xg" converts as "0" with the end at
  // the "x". The tests run left to right, so nothing past the terminator is read.
  if ((base == 0 || base == 16) && *p == C('0') && (p[1] == C('x') || p[1] == C('X')) &&
      DigitValue(Unit(p[2])) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading zero is not skipped, so that "0" alone still has a digit and is valid.
    base = *p == C('0') ? 8 : 10;
  }
  const C* digits = p;
  while (DigitValue(Unit(*p)) < base) {
    r.magnitude =
        r.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(Unit(*p)));
    // Capping at 2^32 keeps the next multiplication well inside 64 bits while staying out of range
    // for the callers. The loop still consumes the remaining digits, so the end lies after the
    // whole number.
    if (r.magnitude > UINT32_MAX) r.magnitude = std::uint64_t{UINT32_MAX} + 1;
    ++p;
  }
  if (p == digits) return r;
  r.valid = true;
  if (end) *end = const_cast<C*>(p);
  return r;
}

template <class C>
LONG ToLong(const C* s, C** end, int base) {
  Parsed r = ParseInteger(s, end, base);
  if (!r.valid) return 0;
  // The negative side reaches one further: "-2147483648" is in range, "2147483648" is not and
  // gives 2147483647.
  std::uint64_t limit = r.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (r.magnitude > limit) {
    errno = ERANGE;
    return r.negative ? INT32_MIN : INT32_MAX;
  }
  auto m = static_cast<std::int64_t>(r.magnitude);
  return static_cast<LONG>(r.negative ? -m : m);
}

template <class C>
ULONG ToULong(const C* s, C** end, int base) {
  Parsed r = ParseInteger(s, end, base);
  if (!r.valid) return 0;
  if (r.magnitude > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  auto m = static_cast<ULONG>(r.magnitude);
  // Unsigned wrap-around is intended: "-1" gives 4294967295 without a range error.
  return r.negative ? static_cast<ULONG>(0u - m) : m;
}

unsigned LowerAscii(unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

}  // namespace

double _strtod_l(const char* s, char** end, _locale_t locale) { return ToDouble(s, end, locale); }
double _wcstod_l(const char16_t* s, char16_t** end, _locale_t locale) {
  return ToDouble(s, end, locale);
}
LONG _strtol_l(const char* s, char** end, int base, _locale_t) { return ToLong(s, end, base); }
LONG _wcstol_l(const char16_t* s, char16_t** end, int base, _locale_t) {
  return ToLong(s, end, base);
}
ULONG _strtoul_l(const char* s, char** end, int base, _locale_t) { return ToULong(s, end, base); }
ULONG _wcstoul_l(const char16_t* s, char16_t** end, int base, _locale_t) {
  return ToULong(s, end, base);
}
// Clamps as _strtol_l does: "99999999999" gives 2147483647 and sets errno to ERANGE.
int _atoi_l(const char* s, _locale_t locale) { return _strtol_l(s, nullptr, 10, locale); }
double _atof_l(const char* s, _locale_t locale) { return _strtod_l(s, nullptr, locale); }

int _stricmp_l(const char* a, const char* b, _locale_t) {
  if (!a || !b) {
    errno = EINVAL;
    return _NLSCMPERROR;
  }
  // Bytes are compared as unsigned values, so those of UTF-8 sequences sort after ASCII. "abc"
  // against "ABD" gives 'c' - 'd' = -1.
  unsigned ca;
  unsigned cb;
  do {
    ca = LowerAscii(Unit(*a++));
    cb = LowerAscii(Unit(*b++));
  } while (ca == cb && ca != 0);
  return static_cast<int>(ca) - static_cast<int>(cb);
}

int _wcsicmp_l(const char16_t* a, const char16_t* b, _locale_t locale) {
  if (!a || !b) {
    errno = EINVAL;
    return _NLSCMPERROR;
  }
  const platform::Locale& l = platform::LocaleOrClassic(locale);
  char32_t ca;
  char32_t cb;
  // Works on single UTF-16 units; the halves of a surrogate pair are mapped and compared
  // separately.
  do {
    ca = l.ToLower(*a++);
    cb = l.ToLower(*b++);
  } while (ca == cb && ca != 0);
  return static_cast<int>(ca) - static_cast<int>(cb);
}

// Values outside the letter range, EOF among them, come back unchanged.
int _tolower_l(int c, _locale_t) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }
int _toupper_l(int c, _locale_t) { return c >= 'a' && c <= 'z' ? c - 32 : c; }

double _tcstod_l(const char* s, char** end, _locale_t locale) { return _strtod_l(s, end, locale); }
double _tcstod_l(const char16_t* s, char16_t** end, _locale_t locale) {
  return _wcstod_l(s, end, locale);
}
LONG _tcstol_l(const char* s, char** end, int base, _locale_t locale) {
  return _strtol_l(s, end, base, locale);
}
LONG _tcstol_l(const char16_t* s, char16_t** end, int base, _locale_t locale) {
  return _wcstol_l(s, end, base, locale);
}
ULONG _tcstoul_l(const char* s, char** end, int base, _locale_t locale) {
  return _strtoul_l(s, end, base, locale);
}
ULONG _tcstoul_l(const char16_t* s, char16_t** end, int base, _locale_t locale) {
  return _wcstoul_l(s, end, base, locale);
}
int _tcsicmp_l(const char* a, const char* b, _locale_t locale) { return _stricmp_l(a, b, locale); }
int _tcsicmp_l(const char16_t* a, const char16_t* b, _locale_t locale) {
  return _wcsicmp_l(a, b, locale);
}
