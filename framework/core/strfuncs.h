// The NUL-terminated-string functions through which the framework reaches the run-time library,
// over the build's character type.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "platform/chars/tchar.h"

std::size_t StrLength(const TCHAR* s);
TCHAR* StrCopy(TCHAR* dst, std::size_t size, const TCHAR* src);
errno_t StrCat(TCHAR* dst, std::size_t size, const TCHAR* src);
// -1, 0 or 1 by unsigned code-unit comparison.
int StrCompare(const TCHAR* a, const TCHAR* b);
int StrCompareNoCase(const TCHAR* a, const TCHAR* b);
int StrNCompare(const TCHAR* a, const TCHAR* b, std::size_t n);
errno_t StrNCopy(TCHAR* dst, std::size_t size, const TCHAR* src, std::size_t n);
LONG StrToLong(const TCHAR* s, TCHAR** end, int base);
int StrPrintf(TCHAR* dst, std::size_t size, const TCHAR* format, ...);
// The narrow build cuts over-long output to size - 1 characters.
int StrPrintfV(TCHAR* dst, std::size_t size, const TCHAR* format, va_list args);
// Characters the output needs, without terminator; negative for a bad format.
int StrPrintfCount(const TCHAR* format, va_list args);
const TCHAR* StrFind(const TCHAR* s, const TCHAR* sub);
const TCHAR* StrFindChar(const TCHAR* s, TCHAR c);
TCHAR* FileGetLine(TCHAR* buf, int size, FILE* file);

bool IsAlpha(TCHAR c);
bool IsDigit(TCHAR c);
TCHAR ToLower(TCHAR c);
TCHAR ToUpper(TCHAR c);
