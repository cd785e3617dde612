// printf with the Microsoft C run-time's semantics, for char (UTF-8) and char16_t (UTF-16)
// output:
// - %s and %c take the function's own character width; %hs/%hc are always narrow, %ls/%lc and
//   %ws/%wc always wide, %S/%C the other width. A null string prints "(null)". Width and
//   precision count units of the output; a precision never cuts a character in two.
// - %ld, %lu, %lx, %I32d take 32-bit values; %lld, %I64d, %jd take 64 bits; %Id, %zd, %td take
//   pointer size. %le, %lf, %lg are double; %Le takes long double.
// - %e, %E, %g, %G print at least three exponent digits ("1.500000000000000e+000").
// - %p prints the pointer as 16 upper-case hex digits, zero-padded, without "0x".
// - Infinity and NaN print as "inf", "-inf", "nan", "-nan" ("INF", "NAN" for %E, %F, %G),
//   which every reader of this run-time accepts; they are padded with spaces, never zeros.
// - The 0 flag pads strings and characters with zeros too, as the Microsoft run-time does.
// - %n is refused, as are unknown conversions, positional arguments and numeric precisions
//   within 1024 of INT_MAX: the result is -1.
// The decimal point is the given locale's (classic when null); no digit grouping is applied.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

#include "platform/format/locales.h"

namespace platform {

// Writes at most size - 1 units and a terminator (nothing when size is 0). Returns the number
// of units the whole output needs without the terminator (so a result >= size means it was
// cut), or -1 for an invalid format, leaving an empty text in buf.
int VFormat(char* buf, std::size_t size, const char* fmt, va_list args,
            const Locale* locale = nullptr);
int VFormat(char16_t* buf, std::size_t size, const char16_t* fmt, va_list args,
            const Locale* locale = nullptr);

// The number of units the output needs without the terminator, or -1.
int VFormatCount(const char* fmt, va_list args, const Locale* locale = nullptr);
int VFormatCount(const char16_t* fmt, va_list args, const Locale* locale = nullptr);

// The whole output as a string (empty for an invalid format), in the classic locale.
std::string Format(const char* fmt, ...);
std::u16string Format(const char16_t* fmt, ...);
std::string VFormatString(const char* fmt, va_list args, const Locale* locale = nullptr);
std::u16string VFormatString(const char16_t* fmt, va_list args, const Locale* locale = nullptr);

}  // namespace platform

#ifndef _TRUNCATE
#define _TRUNCATE (static_cast<std::size_t>(-1))
#endif

// The secure forms. Null buffer, zero size or null format: errno EINVAL and -1 (an empty text
// in the buffer when there is one). sprintf_s and its kin: output that does not fit with its
// terminator leaves an empty text, sets errno ERANGE and returns -1; no invalid-parameter
// handler is run. _snprintf_s and its kin write at most `count` units: with count _TRUNCATE, or
// below size, longer output is cut (at size - 1, or at count) and -1 returned; with any other
// count, output that does not fit is handled as by sprintf_s. Otherwise the result is the
// number of units written without the terminator.
int sprintf_s(char* buf, std::size_t size, const char* fmt, ...);
int vsprintf_s(char* buf, std::size_t size, const char* fmt, va_list args);
int _sprintf_s_l(char* buf, std::size_t size, const char* fmt, _locale_t locale, ...);
int _vsprintf_s_l(char* buf, std::size_t size, const char* fmt, _locale_t locale, va_list args);
int _snprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, ...);
int _vsnprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, va_list args);

int swprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, ...);
int vswprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, va_list args);
int _swprintf_s_l(char16_t* buf, std::size_t size, const char16_t* fmt, _locale_t locale, ...);
int _vswprintf_s_l(char16_t* buf, std::size_t size, const char16_t* fmt, _locale_t locale,
                   va_list args);
int _snwprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt, ...);
int _vsnwprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt,
                  va_list args);

// Count only: the units the output needs without the terminator, or -1.
int _scprintf(const char* fmt, ...);
int _vscprintf(const char* fmt, va_list args);
int _vscprintf_l(const char* fmt, _locale_t locale, va_list args);
int _scwprintf(const char16_t* fmt, ...);
int _vscwprintf(const char16_t* fmt, va_list args);
int _vscwprintf_l(const char16_t* fmt, _locale_t locale, va_list args);

// Writing to a stream. Wide output is written as UTF-8. The result is the number of units
// formatted, or -1 for an invalid format, a null stream or a failed write.
int _fprintf_l(FILE* file, const char* fmt, _locale_t locale, ...);
int _vfprintf_l(FILE* file, const char* fmt, _locale_t locale, va_list args);
int _fwprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, ...);
int _vfwprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, va_list args);
int fwprintf(FILE* file, const char16_t* fmt, ...);
int vfwprintf(FILE* file, const char16_t* fmt, va_list args);

// The TCHAR names, one overload per character type.
int _stprintf_s(char* buf, std::size_t size, const char* fmt, ...);
int _stprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, ...);
int _vstprintf_s(char* buf, std::size_t size, const char* fmt, va_list args);
int _vstprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, va_list args);
int _vstprintf_s_l(char* buf, std::size_t size, const char* fmt, _locale_t locale, va_list args);
int _vstprintf_s_l(char16_t* buf, std::size_t size, const char16_t* fmt, _locale_t locale,
                   va_list args);
int _sntprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, ...);
int _sntprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt, ...);
int _vsntprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, va_list args);
int _vsntprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt,
                  va_list args);
int _sctprintf(const char* fmt, ...);
int _sctprintf(const char16_t* fmt, ...);
int _vsctprintf(const char* fmt, va_list args);
int _vsctprintf(const char16_t* fmt, va_list args);
int _vsctprintf_l(const char* fmt, _locale_t locale, va_list args);
int _vsctprintf_l(const char16_t* fmt, _locale_t locale, va_list args);
int _ftprintf(FILE* file, const char* fmt, ...);
int _ftprintf(FILE* file, const char16_t* fmt, ...);
int _vftprintf(FILE* file, const char* fmt, va_list args);
int _vftprintf(FILE* file, const char16_t* fmt, va_list args);
int _ftprintf_l(FILE* file, const char* fmt, _locale_t locale, ...);
int _ftprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, ...);
int _vftprintf_l(FILE* file, const char* fmt, _locale_t locale, va_list args);
int _vftprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, va_list args);
