// scanf with the Microsoft C run-time's semantics, for char (UTF-8) and char16_t (UTF-16)
// input:
// - %ld, %lu, %lx, %I32d store 32 bits; %lld, %I64d, %jd store 64 bits; %Id, %zd store pointer
//   size; %hd 16 bits, %hhd 8 bits. Values that overflow wrap around.
// - %f, %e, %g store float, %lf, %le, %lg double, %Lf long double. Exponents of any number of
//   digits are read, and so are "inf", "infinity" and "nan" with a sign; the decimal point is
//   the locale's (classic when null).
// - %s, %c and %[ store the function's own character width; %hs/%hc always narrow, %ls/%lc and
//   %ws/%wc always wide, %S/%C the other width. Across widths the text is converted (UTF-8 and
//   UTF-16); the field width then counts units stored, and %c takes ASCII only.
// - In the secure forms (the _s names) each %s, %c and %[ pointer is followed by the buffer
//   capacity in units (an unsigned); a field that does not fit leaves an empty text and ends the
//   scan. The plain forms trust the caller's buffer.
// - %n stores the units consumed so far.
// The result is the number of fields assigned, EOF when the input ends before the first
// conversion, or -1 (errno EINVAL) for a null argument or an invalid format.
//
// The narrow plain form is _stscanf(const char*, ...) or platform::VScan: the C library's own
// sscanf keeps its 64-bit %ld.
#pragma once

#include <cstdarg>

#include "platform/format/locales.h"

namespace platform {

int VScan(const char* in, const char* fmt, va_list args, const Locale* locale = nullptr);
int VScan(const char16_t* in, const char16_t* fmt, va_list args, const Locale* locale = nullptr);
int VScanSecure(const char* in, const char* fmt, va_list args, const Locale* locale = nullptr);
int VScanSecure(const char16_t* in, const char16_t* fmt, va_list args,
                const Locale* locale = nullptr);

}  // namespace platform

int sscanf_s(const char* in, const char* fmt, ...);
int _sscanf_l(const char* in, const char* fmt, _locale_t locale, ...);
int _sscanf_s_l(const char* in, const char* fmt, _locale_t locale, ...);
int vsscanf_s(const char* in, const char* fmt, va_list args);

int swscanf(const char16_t* in, const char16_t* fmt, ...);
int swscanf_s(const char16_t* in, const char16_t* fmt, ...);
int _swscanf_l(const char16_t* in, const char16_t* fmt, _locale_t locale, ...);
int _swscanf_s_l(const char16_t* in, const char16_t* fmt, _locale_t locale, ...);
int vswscanf(const char16_t* in, const char16_t* fmt, va_list args);
int vswscanf_s(const char16_t* in, const char16_t* fmt, va_list args);

// The TCHAR names, one overload per character type.
int _stscanf(const char* in, const char* fmt, ...);
int _stscanf(const char16_t* in, const char16_t* fmt, ...);
int _stscanf_s(const char* in, const char* fmt, ...);
int _stscanf_s(const char16_t* in, const char16_t* fmt, ...);
int _stscanf_l(const char* in, const char* fmt, _locale_t locale, ...);
int _stscanf_l(const char16_t* in, const char16_t* fmt, _locale_t locale, ...);
