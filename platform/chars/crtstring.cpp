/*
 * Implements the UTF-16 and narrow string functions with one set of templates over the code unit
 * type. The named functions at the end only choose the unit, the case folding and the length
 * limit, where (size_t)-1 means that the NUL alone ends the work. No state is kept between calls,
 * and the buffers belong to the caller.
 */
#include "platform/chars/crtstring.h"

#include <cerrno>
#include <cstring>

namespace {

template <class C>
std::size_t Length(const C* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Unsigned code units, so that the order is the order of the code values.
template <class C>
unsigned Unit(C c) {
  // Where char is signed, bytes from 0x80 up would otherwise sort before ASCII.
  if constexpr (sizeof(C) == 1) {
    return static_cast<unsigned char>(c);
  } else {
    return static_cast<char16_t>(c);
  }
}

template <class C>
unsigned Folded(C c) {
  if constexpr (sizeof(C) == 1) {
    const unsigned u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + 0x20 : u;
  } else {
    return platform::ToLowerLatin(c);
  }
}

// Stops at the first difference, a common NUL or n units. If one string is shorter, its NUL
// differs from the other's unit, so neither is read past its end; n = 0 compares equal.
template <bool kFold, class C>
int Compare(const C* a, const C* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned x = kFold ? Folded(a[i]) : Unit(a[i]);
    const unsigned y = kFold ? Folded(b[i]) : Unit(b[i]);
    if (x != y) return static_cast<int>(x) - static_cast<int>(y);
    if (x == 0) return 0;
  }
  return 0;
}

template <class C>
errno_t CopyS(C* dst, std::size_t size, const C* src) {
  if (dst == nullptr || size == 0) return EINVAL;
  if (src == nullptr) {
    dst[0] = 0;
    return EINVAL;
  }
  for (std::size_t i = 0; i < size; ++i) {
    dst[i] = src[i];
    if (src[i] == 0) return 0;
  }
  // The loop ran out before copying the NUL, so the source needs more than size units: "abc" fits
  // size 4, but with size 3 it ends here and the partial copy is dropped.
  dst[0] = 0;
  return ERANGE;
}

template <class C>
errno_t CatS(C* dst, std::size_t size, const C* src) {
  if (dst == nullptr || size == 0) return EINVAL;
  if (src == nullptr) {
    dst[0] = 0;
    return EINVAL;
  }
  std::size_t end = 0;
  while (end < size && dst[end] != 0) ++end;
  // No NUL within size units: the scan is bounded so that an unterminated destination is detected
  // instead of overrun.
  if (end == size) {
    dst[0] = 0;
    return EINVAL;
  }
  const errno_t result = CopyS(dst + end, size - end, src);
  // CopyS empties only the tail at dst + end, so the old text in front of it has to be cleared
  // here.
  if (result != 0) dst[0] = 0;
  return result;
}

template <class C>
errno_t NCopyS(C* dst, std::size_t size, const C* src, std::size_t count) {
  // This test must come before the EINVAL check, which would otherwise refuse a call that has
  // nothing to copy and nowhere to copy it.
  if (count == 0 && dst == nullptr && size == 0) return 0;
  if (dst == nullptr || size == 0) return EINVAL;
  // Tested before the source, so a null src is accepted when count is 0.
  if (count == 0) {
    dst[0] = 0;
    return 0;
  }
  if (src == nullptr) {
    dst[0] = 0;
    return EINVAL;
  }
  std::size_t n = 0;
  while (n < count && n < size && src[n] != 0) {
    dst[n] = src[n];
    ++n;
  }
  // Room is left for the NUL. With size 4 and "abcdef", count 3 stores "abc" here; count 4 fills
  // the buffer and ends in ERANGE, while _TRUNCATE keeps "abc" and returns STRUNCATE.
  if (n < size) {
    dst[n] = 0;
    return 0;
  }
  if (count == _TRUNCATE) {
    dst[size - 1] = 0;
    return STRUNCATE;
  }
  dst[0] = 0;
  return ERANGE;
}

template <class C>
C* FindChar(const C* s, C c) {
  for (;; ++s) {
    // Matching before the end test lets a search for 0 return the terminator's position;
    // FindLastChar keeps the same order.
    if (*s == c) return const_cast<C*>(s);
    if (*s == 0) return nullptr;
  }
}

template <class C>
C* FindLastChar(const C* s, C c) {
  const C* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (*s == 0) return const_cast<C*>(found);
  }
}

template <class C>
C* FindString(const C* s, const C* sub) {
  const std::size_t n = Length(sub);
  if (n == 0) return const_cast<C*>(s);
  for (; *s != 0; ++s) {
    // Compare stops at the NUL of s, so a remainder shorter than sub is a mismatch and is not read
    // beyond its end.
    if (Compare<false>(s, sub, n) == 0) return const_cast<C*>(s);
  }
  return nullptr;
}

}  // namespace

std::size_t wcslen(const char16_t* s) { return Length(s); }
int wcscmp(const char16_t* a, const char16_t* b) {
  return Compare<false>(a, b, static_cast<std::size_t>(-1));
}
int wcsncmp(const char16_t* a, const char16_t* b, std::size_t n) { return Compare<false>(a, b, n); }
int _wcsicmp(const char16_t* a, const char16_t* b) {
  return Compare<true>(a, b, static_cast<std::size_t>(-1));
}
int _wcsnicmp(const char16_t* a, const char16_t* b, std::size_t n) {
  return Compare<true>(a, b, n);
}
errno_t wcscpy_s(char16_t* dst, std::size_t size, const char16_t* src) {
  return CopyS(dst, size, src);
}
errno_t wcscat_s(char16_t* dst, std::size_t size, const char16_t* src) {
  return CatS(dst, size, src);
}
errno_t wcsncpy_s(char16_t* dst, std::size_t size, const char16_t* src, std::size_t count) {
  return NCopyS(dst, size, src, count);
}
const char16_t* wcschr(const char16_t* s, char16_t c) { return FindChar(s, c); }
char16_t* wcschr(char16_t* s, char16_t c) { return FindChar<char16_t>(s, c); }
const char16_t* wcsrchr(const char16_t* s, char16_t c) { return FindLastChar(s, c); }
char16_t* wcsrchr(char16_t* s, char16_t c) { return FindLastChar<char16_t>(s, c); }
const char16_t* wcsstr(const char16_t* s, const char16_t* sub) { return FindString(s, sub); }
char16_t* wcsstr(char16_t* s, const char16_t* sub) { return FindString<char16_t>(s, sub); }

errno_t strcpy_s(char* dst, std::size_t size, const char* src) { return CopyS(dst, size, src); }
errno_t strcat_s(char* dst, std::size_t size, const char* src) { return CatS(dst, size, src); }
errno_t strncpy_s(char* dst, std::size_t size, const char* src, std::size_t count) {
  return NCopyS(dst, size, src, count);
}
int _stricmp(const char* a, const char* b) {
  return Compare<true>(a, b, static_cast<std::size_t>(-1));
}
int _strnicmp(const char* a, const char* b, std::size_t n) { return Compare<true>(a, b, n); }
