// The character type of the build: UTF-16 code units in the wide build (QUORIN_WIDE), 8-bit
// (UTF-8) in the narrow build. Compiled platform code never uses TCHAR itself; it offers
// overloads for both char and char16_t so that TCHAR code picks the right one.
//
// The generic-text functions below exist for both character types. The narrow ones use the C
// library where it has Windows semantics, with these exceptions: integers are 32 bits
// (platform::StrToLong32), _tcstod reads numbers in the classic "C" locale, and _tcsicmp folds
// ASCII letters only. The narrow character classes and case mappings are those of the current C
// locale (unsigned bytes); the UTF-16 ones are classic white space, ASCII digits and the Latin
// letters of platform::ToLowerLatin.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/chars/crtstring.h"
#include "platform/types/wintypes.h"

#if defined(QUORIN_WIDE) && QUORIN_WIDE
using TCHAR = char16_t;
#define QUORIN_T_(x) u##x
#else
using TCHAR = char;
#define QUORIN_T_(x) x
#endif
#define _T(x) QUORIN_T_(x)
#define TEXT(x) QUORIN_T_(x)

using LPTSTR = TCHAR*;
using LPCTSTR = const TCHAR*;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;

// Length, copy, compare.
inline std::size_t _tcslen(const char* s) { return std::strlen(s); }
inline std::size_t _tcslen(const char16_t* s) { return wcslen(s); }
inline errno_t _tcscpy_s(char* d, std::size_t n, const char* s) { return strcpy_s(d, n, s); }
inline errno_t _tcscpy_s(char16_t* d, std::size_t n, const char16_t* s) {
  return wcscpy_s(d, n, s);
}
inline errno_t _tcscat_s(char* d, std::size_t n, const char* s) { return strcat_s(d, n, s); }
inline errno_t _tcscat_s(char16_t* d, std::size_t n, const char16_t* s) {
  return wcscat_s(d, n, s);
}
inline errno_t _tcsncpy_s(char* d, std::size_t n, const char* s, std::size_t count) {
  return strncpy_s(d, n, s, count);
}
inline errno_t _tcsncpy_s(char16_t* d, std::size_t n, const char16_t* s, std::size_t count) {
  return wcsncpy_s(d, n, s, count);
}
inline int _tcscmp(const char* a, const char* b) { return std::strcmp(a, b); }
inline int _tcscmp(const char16_t* a, const char16_t* b) { return wcscmp(a, b); }
inline int _tcsncmp(const char* a, const char* b, std::size_t n) { return std::strncmp(a, b, n); }
inline int _tcsncmp(const char16_t* a, const char16_t* b, std::size_t n) {
  return wcsncmp(a, b, n);
}
inline int _tcsicmp(const char* a, const char* b) { return _stricmp(a, b); }
inline int _tcsicmp(const char16_t* a, const char16_t* b) { return _wcsicmp(a, b); }
inline int _tcsnicmp(const char* a, const char* b, std::size_t n) { return _strnicmp(a, b, n); }
inline int _tcsnicmp(const char16_t* a, const char16_t* b, std::size_t n) {
  return _wcsnicmp(a, b, n);
}

// Search.
inline const char* _tcschr(const char* s, char c) { return std::strchr(s, c); }
inline char* _tcschr(char* s, char c) { return std::strchr(s, c); }
inline const char16_t* _tcschr(const char16_t* s, char16_t c) { return wcschr(s, c); }
inline char16_t* _tcschr(char16_t* s, char16_t c) { return wcschr(s, c); }
inline const char* _tcsrchr(const char* s, char c) { return std::strrchr(s, c); }
inline char* _tcsrchr(char* s, char c) { return std::strrchr(s, c); }
inline const char16_t* _tcsrchr(const char16_t* s, char16_t c) { return wcsrchr(s, c); }
inline char16_t* _tcsrchr(char16_t* s, char16_t c) { return wcsrchr(s, c); }
inline const char* _tcsstr(const char* s, const char* sub) { return std::strstr(s, sub); }
inline char* _tcsstr(char* s, const char* sub) { return std::strstr(s, sub); }
inline const char16_t* _tcsstr(const char16_t* s, const char16_t* sub) { return wcsstr(s, sub); }
inline char16_t* _tcsstr(char16_t* s, const char16_t* sub) { return wcsstr(s, sub); }

// Numbers.
inline LONG _tcstol(const char* s, char** end, int base) {
  return platform::StrToLong32(s, end, base);
}
inline LONG _tcstol(const char16_t* s, char16_t** end, int base) { return wcstol(s, end, base); }
inline ULONG _tcstoul(const char* s, char** end, int base) {
  return platform::StrToULong32(s, end, base);
}
inline ULONG _tcstoul(const char16_t* s, char16_t** end, int base) {
  return wcstoul(s, end, base);
}
inline double _tcstod(const char* s, char** end) { return platform::StrToDoubleClassic(s, end); }
inline double _tcstod(const char16_t* s, char16_t** end) { return wcstod(s, end); }
inline int _ttoi(const char* s) { return platform::StrToLong32(s, nullptr, 10); }
inline int _ttoi(const char16_t* s) { return _wtoi(s); }

// Characters.
inline char _totlower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}
inline char16_t _totlower(char16_t c) { return platform::ToLowerLatin(c); }
inline char _totupper(char c) {
  return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}
inline char16_t _totupper(char16_t c) { return platform::ToUpperLatin(c); }
inline bool _istspace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
inline bool _istspace(char16_t c) { return platform::IsClassicSpace(c); }
inline bool _istdigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
inline bool _istdigit(char16_t c) { return c >= u'0' && c <= u'9'; }
inline bool _istalpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
inline bool _istalpha(char16_t c) { return platform::IsLatinLetter(c); }
inline bool _istalnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
inline bool _istalnum(char16_t c) { return _istalpha(c) || _istdigit(c); }

// Line input: the narrow build reads bytes as they are, the wide build decodes UTF-8.
inline char* _fgetts(char* buf, int n, FILE* file) { return std::fgets(buf, n, file); }
inline char16_t* _fgetts(char16_t* buf, int n, FILE* file) { return fgetws(buf, n, file); }
