/*
 * Forwards calls to the matching run-time function for the build's TCHAR, so argument rules and
 * results are mostly those of that function. StrCompare has its own loop, and the wide and narrow
 * builds part in StrPrintfV, which StrPrintf also uses.
 */
#include "framework/core/strfuncs.h"

#include <type_traits>

#include "platform/format/printf.h"

std::size_t StrLength(const TCHAR* s) { return _tcslen(s); }

TCHAR* StrCopy(TCHAR* dst, std::size_t size, const TCHAR* src) {
  _tcscpy_s(dst, size, src);
  return dst;
}

errno_t StrCat(TCHAR* dst, std::size_t size, const TCHAR* src) { return _tcscat_s(dst, size, src); }

// With signed narrow characters, the unit 0xE9 counts as 233, not -23, and so sorts after "z". A
// prefix sorts first: "ab" against "abc" ends at 0 against 99 and gives -1.
int StrCompare(const TCHAR* a, const TCHAR* b) {
  using Unit = std::make_unsigned_t<TCHAR>;
  for (;; ++a, ++b) {
    const Unit x = static_cast<Unit>(*a);
    const Unit y = static_cast<Unit>(*b);
    if (x != y) return x < y ? -1 : 1;
    // The units are equal here, so both strings end together and neither is read past its
    // terminator.
    if (x == 0) return 0;
  }
}

int StrCompareNoCase(const TCHAR* a, const TCHAR* b) { return _tcsicmp(a, b); }

int StrNCompare(const TCHAR* a, const TCHAR* b, std::size_t n) { return _tcsncmp(a, b, n); }

errno_t StrNCopy(TCHAR* dst, std::size_t size, const TCHAR* src, std::size_t n) {
  return _tcsncpy_s(dst, size, src, n);
}

LONG StrToLong(const TCHAR* s, TCHAR** end, int base) { return _tcstol(s, end, base); }

int StrPrintf(TCHAR* dst, std::size_t size, const TCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = StrPrintfV(dst, size, format, args);
  va_end(args);
  return n;
}

int StrPrintfV(TCHAR* dst, std::size_t size, const TCHAR* format, va_list args) {
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  return vswprintf_s(dst, size, format, args);
#else
  // A size of 10 allows 9 characters plus the terminator. The test for 0 keeps the unsigned
  // subtraction from wrapping.
  return _vsnprintf_s(dst, size, size == 0 ? 0 : size - 1, format, args);
#endif
}

int StrPrintfCount(const TCHAR* format, va_list args) { return _vsctprintf(format, args); }

const TCHAR* StrFind(const TCHAR* s, const TCHAR* sub) { return _tcsstr(s, sub); }

const TCHAR* StrFindChar(const TCHAR* s, TCHAR c) { return _tcschr(s, c); }

TCHAR* FileGetLine(TCHAR* buf, int size, FILE* file) { return _fgetts(buf, size, file); }

bool IsAlpha(TCHAR c) { return _istalpha(c); }
bool IsDigit(TCHAR c) { return _istdigit(c); }
TCHAR ToLower(TCHAR c) { return _totlower(c); }
TCHAR ToUpper(TCHAR c) { return _totupper(c); }
