// The C run-time string functions the system calls, for UTF-16 (char16_t) strings under their
// Windows run-time names, plus the narrow Windows-only ones (strcpy_s, _stricmp, ...).
//
// Rules shared by every function here:
// - The _s functions follow the Windows checks, with the invalid-parameter handler returning:
//   a null destination or a zero size gives EINVAL and leaves the destination alone; otherwise
//   every failure (null source EINVAL, too small ERANGE, unterminated destination of *cat_s
//   EINVAL) leaves the destination an empty string.
// - Integers are 32 bits (LONG/ULONG), as on Windows; out of range gives LONG_MAX, LONG_MIN or
//   ULONG_MAX with errno ERANGE. Numbers follow the classic "C" rules whatever the locale.
// - Case-insensitive comparison lower-cases both sides with platform::ToLowerLatin and compares
//   the results as unsigned 16-bit code units (narrow: ASCII letters only, unsigned bytes). Only
//   the sign of the result is meaningful.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdio>
#include <cwchar>
#include <cwctype>

#include "platform/types/wintypes.h"

using errno_t = int;
#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<std::size_t>(-1))
#endif
inline constexpr errno_t STRUNCATE = 80;

namespace platform {

// Simple case mapping of ASCII, Latin-1 Supplement and Latin Extended-A letters; every other
// unit (and the dotted/dotless i, kra, long s, sharp s and the letters whose partner lies outside
// these blocks) is returned unchanged.
constexpr char16_t ToLowerLatin(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  if (c == 0x178) return 0xFF;
  const bool even_upper = (c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c >= 0x100 && ((even_upper && c % 2 == 0) || (odd_upper && c % 2 == 1))) return c + 1;
  return c;
}

constexpr char16_t ToUpperLatin(char16_t c) {
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0xFF) return 0x178;
  const bool even_upper = (c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  const bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if (c >= 0x100 && ((even_upper && c % 2 == 1) || (odd_upper && c % 2 == 0))) return c - 1;
  return c;
}

// Letters of the blocks ToLowerLatin covers.
constexpr bool IsLatinLetter(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == 0xAA || c == 0xB5 ||
         c == 0xBA || (c >= 0xC0 && c <= 0x17F && c != 0xD7 && c != 0xF7);
}

// The classic white space: space, tab, line feed, vertical tab, form feed, carriage return.
constexpr bool IsClassicSpace(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// strtol/strtoul/strtod for narrow text with the rules above (32-bit results, classic locale).
LONG StrToLong32(const char* text, char** end, int base);
ULONG StrToULong32(const char* text, char** end, int base);
double StrToDoubleClassic(const char* text, char** end);

}  // namespace platform

// UTF-16 forms.
std::size_t wcslen(const char16_t* s);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, std::size_t n);
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n);
errno_t wcscpy_s(char16_t* dst, std::size_t size, const char16_t* src);
errno_t wcscat_s(char16_t* dst, std::size_t size, const char16_t* src);
// Copies at most count units; count _TRUNCATE copies what fits and returns STRUNCATE when cut.
errno_t wcsncpy_s(char16_t* dst, std::size_t size, const char16_t* src, std::size_t count);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* sub);
char16_t* wcsstr(char16_t* s, const char16_t* sub);
LONG wcstol(const char16_t* text, char16_t** end, int base);
ULONG wcstoul(const char16_t* text, char16_t** end, int base);
double wcstod(const char16_t* text, char16_t** end);
int _wtoi(const char16_t* text);

// Reads one line of UTF-8 from `file` as UTF-16: at most size - 1 units, up to and including a
// line feed, NUL-terminated. Ill-formed bytes become U+FFFD; a surrogate pair is never split
// (it stays in the file when only one unit is left). Null at end of file with nothing read, on a
// read error, or for bad arguments (errno EINVAL). No line-end or byte-order-mark translation.
char16_t* fgetws(char16_t* buf, int size, FILE* file);

// towlower/towupper for char16_t (ToLowerLatin/ToUpperLatin). Templates so that int and
// wint_t arguments still reach the C library's functions without ambiguity.
template <class C>
  requires std::same_as<C, char16_t>
constexpr char16_t towlower(C c) {
  return platform::ToLowerLatin(c);
}
template <class C>
  requires std::same_as<C, char16_t>
constexpr char16_t towupper(C c) {
  return platform::ToUpperLatin(c);
}

// Narrow forms that the C library lacks.
errno_t strcpy_s(char* dst, std::size_t size, const char* src);
errno_t strcat_s(char* dst, std::size_t size, const char* src);
errno_t strncpy_s(char* dst, std::size_t size, const char* src, std::size_t count);
int _stricmp(const char* a, const char* b);
int _strnicmp(const char* a, const char* b, std::size_t n);
