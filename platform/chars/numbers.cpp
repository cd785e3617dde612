// String-to-number conversions with 32-bit results and the classic "C" rules.
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "platform/chars/crtstring.h"

namespace {

template <class C>
unsigned DigitValue(C c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A' + 10);
  // Above the largest base, 36, so a single comparison with the base also stops at any character
  // that is no digit.
  return 99;
}

template <class C>
struct ParsedInteger {
  ULONGLONG magnitude = 0;  // at most limit + 1, which marks an overflow
  bool negative = false;
};

// Parses [space][sign][prefix]digits; the magnitude saturates at limit + 1. Returns false (end
// set to text) when there are no digits or the base is invalid (errno EINVAL).
template <class C>
bool ParseInteger(const C* text, C** end, int base, ULONGLONG limit, ParsedInteger<C>& out) {
  if (end != nullptr) *end = const_cast<C*>(text);
  if (text == nullptr || base < 0 || base == 1 || base > 36) {
    errno = EINVAL;
    return false;
  }
  const C* p = text;
  while (platform::IsClassicSpace(*p)) ++p;
  if (*p == '+' || *p == '-') out.negative = *p++ == '-';
  // The prefix counts only when a hex digit follows: "0x1F" gives 31, while "0xg" gives 0 with end
  // at the 'x'.
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    // The leading 0 is not skipped, so that "0" alone still has a digit; "010" gives 8.
    base = p[0] == '0' ? 8 : 10;
  }
  const C* digits = p;
  for (unsigned d; (d = DigitValue(*p)) < static_cast<unsigned>(base); ++p) {
    out.magnitude = out.magnitude * static_cast<unsigned>(base) + d;
    // Once past the limit the value is pinned at limit + 1, so the 64-bit product cannot wrap
    // however long the number is. The loop goes on so that end lies after all the digits.
    if (out.magnitude > limit) out.magnitude = limit + 1;
  }
  // Here end still points to text, even if spaces or a sign were passed, and errno is left alone.
  if (p == digits) return false;
  if (end != nullptr) *end = const_cast<C*>(p);
  return true;
}

template <class C>
LONG ToLong(const C* text, C** end, int base) {
  ParsedInteger<C> parsed;
  // The limit is the larger of the two magnitudes, that of -2147483648; the test by sign below
  // then turns 2147483648 into ERANGE and INT32_MAX.
  if (!ParseInteger(text, end, base, 0x80000000ull, parsed)) return 0;
  const ULONGLONG limit = parsed.negative ? 0x80000000ull : 0x7FFFFFFFull;
  if (parsed.magnitude > limit) {
    errno = ERANGE;
    return parsed.negative ? INT32_MIN : INT32_MAX;
  }
  // Negated in 64 bits, because the magnitude 0x80000000 does not fit in a positive LONG.
  const LONGLONG value = static_cast<LONGLONG>(parsed.magnitude);
  return static_cast<LONG>(parsed.negative ? -value : value);
}

template <class C>
ULONG ToULong(const C* text, C** end, int base) {
  ParsedInteger<C> parsed;
  if (!ParseInteger(text, end, base, 0xFFFFFFFFull, parsed)) return 0;
  if (parsed.magnitude > 0xFFFFFFFFull) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  const ULONG value = static_cast<ULONG>(parsed.magnitude);
  // A minus sign wraps modulo 2^32 as in strtoul: "-1" gives 4294967295 without ERANGE.
  return parsed.negative ? 0u - value : value;
}

locale_t ClassicLocale() {
  // Made once, on first use, and kept for the life of the process.
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return classic;
}

// The characters a number's text may hold; a UTF-16 number is copied this far to narrow text.
bool IsNumberChar(char16_t c) {
  // Letters cover exponents, hex digits, "inf" and "nan", and the parentheses and underscore
  // "nan(...)". Accepting too much does no harm, as strtod_l decides where the number ends.
  return DigitValue(c) < 36 || c == '+' || c == '-' || c == '.' || c == '(' || c == ')' ||
         c == '_' || platform::IsClassicSpace(c);
}

}  // namespace

namespace platform {

LONG StrToLong32(const char* text, char** end, int base) { return ToLong(text, end, base); }
ULONG StrToULong32(const char* text, char** end, int base) { return ToULong(text, end, base); }

double StrToDoubleClassic(const char* text, char** end) {
  if (text == nullptr) {
    errno = EINVAL;
    if (end != nullptr) *end = nullptr;
    return 0.0;
  }
  return strtod_l(text, end, ClassicLocale());
}

}  // namespace platform

LONG wcstol(const char16_t* text, char16_t** end, int base) { return ToLong(text, end, base); }
ULONG wcstoul(const char16_t* text, char16_t** end, int base) { return ToULong(text, end, base); }

double wcstod(const char16_t* text, char16_t** end) {
  if (text == nullptr) {
    if (end != nullptr) *end = nullptr;
    return platform::StrToDoubleClassic(nullptr, nullptr);
  }
  std::string narrow;
  // Only ASCII passes the test, so the cast loses nothing and each unit becomes exactly one byte,
  // which the end calculation below relies on.
  for (const char16_t* p = text; *p != 0 && IsNumberChar(*p); ++p) narrow += static_cast<char>(*p);
  char* narrow_end = nullptr;
  const double value = platform::StrToDoubleClassic(narrow.c_str(), &narrow_end);
  // The narrow offset is also the UTF-16 offset: "  1.5mm" is copied whole, parsing stops at
  // offset 5, and end points to the first 'm'.
  if (end != nullptr) *end = const_cast<char16_t*>(text) + (narrow_end - narrow.c_str());
  return value;
}

int _wtoi(const char16_t* text) { return wcstol(text, nullptr, 10); }
