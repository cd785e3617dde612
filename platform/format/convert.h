// Number conversions and case-insensitive comparison under a locale, with the Microsoft C
// run-time's integer model: the "long" results are 32 bits. A null locale means the classic
// one. The string-to-double conversions take the locale's decimal point, exponents of any
// number of digits, and "inf", "infinity", "nan" and "nan(chars)" with a sign; hexadecimal
// floating-point text is not read (it converts as its leading "0").
#pragma once

#include "platform/format/locales.h"
#include "platform/types/wintypes.h"

double _strtod_l(const char* s, char** end, _locale_t locale);
double _wcstod_l(const char16_t* s, char16_t** end, _locale_t locale);
// Out of range: LONG_MIN or LONG_MAX of 32 bits and errno ERANGE. A base other than 0 and 2 to
// 36 gives 0 and errno EINVAL.
LONG _strtol_l(const char* s, char** end, int base, _locale_t locale);
LONG _wcstol_l(const char16_t* s, char16_t** end, int base, _locale_t locale);
// A leading minus negates the 32-bit value; out of range gives 0xFFFFFFFF and errno ERANGE.
ULONG _strtoul_l(const char* s, char** end, int base, _locale_t locale);
ULONG _wcstoul_l(const char16_t* s, char16_t** end, int base, _locale_t locale);
int _atoi_l(const char* s, _locale_t locale);
double _atof_l(const char* s, _locale_t locale);

// The difference of the first pair of characters that differ after lower-casing, 0 when equal;
// null text gives INT_MAX (_NLSCMPERROR) and errno EINVAL. Narrow text lower-cases ASCII only
// (other bytes belong to UTF-8 sequences); wide text follows the locale's case mapping.
int _stricmp_l(const char* a, const char* b, _locale_t locale);
int _wcsicmp_l(const char16_t* a, const char16_t* b, _locale_t locale);
// Narrow characters are bytes of UTF-8 text: only ASCII letters change.
int _tolower_l(int c, _locale_t locale);
int _toupper_l(int c, _locale_t locale);

// The TCHAR names, one overload per character type.
double _tcstod_l(const char* s, char** end, _locale_t locale);
double _tcstod_l(const char16_t* s, char16_t** end, _locale_t locale);
LONG _tcstol_l(const char* s, char** end, int base, _locale_t locale);
LONG _tcstol_l(const char16_t* s, char16_t** end, int base, _locale_t locale);
ULONG _tcstoul_l(const char* s, char** end, int base, _locale_t locale);
ULONG _tcstoul_l(const char16_t* s, char16_t** end, int base, _locale_t locale);
int _tcsicmp_l(const char* a, const char* b, _locale_t locale);
int _tcsicmp_l(const char16_t* a, const char16_t* b, _locale_t locale);

#ifndef _NLSCMPERROR
#define _NLSCMPERROR 2147483647
#endif
