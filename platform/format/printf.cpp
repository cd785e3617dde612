/*
 * Implements the printf family for narrow and char16_t text on top of one formatting engine. Each
 * public function passes its arguments to a template that picks the destination: a bounded buffer,
 * a bare count, a file or a string. The templates differ mainly in how they treat failure and
 * output that does not fit. A null locale means the classic one throughout. Sizes, limits and
 * results are in units of the character type, not bytes, and results leave out the terminator.
 */
#include "platform/format/printf.h"

#include <cerrno>
#include <string>
#include <type_traits>

#include "platform/format/format_engine.h"
#include "platform/format/utf.h"

using platform::format_detail::FormatInto;
using platform::format_detail::Output;

namespace {

// Returns the length of the whole output, even when the buffer holds only its start, so a result
// of size or more tells the caller that text was cut. A null buffer or a size of zero still
// measures. A null or invalid format leaves an empty text and gives -1.
template <class C>
int Bounded(C* buf, std::size_t size, const C* fmt, va_list args, const platform::Locale* locale) {
  bool room = buf && size > 0;
  // One unit is held back, so the terminator below has a place even when the output fills the
  // buffer.
  Output<C> out(buf, room ? size - 1 : 0);
  if (!fmt || !FormatInto(out, fmt, args, platform::LocaleOrClassic(locale))) {
    if (room) buf[0] = 0;
    return -1;
  }
  // With size 4 and output "hello", the buffer gets "hel", the terminator goes to index 3 and the
  // result is 5.
  if (room) buf[out.Count() < size ? out.Count() : size - 1] = 0;
  return static_cast<int>(out.Count());
}

// Runs the full formatting with nowhere to store, so the arguments are read just as in a real
// print. A caller that sizes a buffer from the result must add one for the terminator.
template <class C>
int Count(const C* fmt, va_list args, const platform::Locale* locale) {
  if (!fmt) {
    errno = EINVAL;
    return -1;
  }
  Output<C> out(nullptr, 0);
  if (!FormatInto(out, fmt, args, platform::LocaleOrClassic(locale))) return -1;
  return static_cast<int>(out.Count());
}

// Shared argument check of the secure functions. It empties the buffer whenever there is one to
// write to, so a caller that ignores the error does not read old text.
template <class C>
bool Invalid(C* buf, std::size_t size, const C* fmt) {
  if (!buf || size == 0 || !fmt) {
    if (buf && size > 0) buf[0] = 0;
    errno = EINVAL;
    return true;
  }
  return false;
}

// sprintf_s: the whole output or an empty text and -1.
template <class C>
int PrintSecure(C* buf, std::size_t size, const C* fmt, const platform::Locale* locale,
                va_list args) {
  if (Invalid(buf, size, fmt)) return -1;
  int n = Bounded(buf, size, fmt, args, locale);
  if (n < 0) {
    errno = EINVAL;
    return -1;
  }
  // Equality is already too long, because the terminator needs a unit: size 4 takes "abc" but not
  // "abcd". Bounded has stored the cut text by now, so it has to be erased.
  if (static_cast<std::size_t>(n) >= size) {
    buf[0] = 0;
    errno = ERANGE;
    return -1;
  }
  return n;
}

// _snprintf_s: at most count units, cut output reported as -1.
template <class C>
int PrintCounted(C* buf, std::size_t size, std::size_t count, const C* fmt, va_list args) {
  if (Invalid(buf, size, fmt)) return -1;
  // _TRUNCATE is a marker and not a length, so it is kept out of the comparison. A count of size
  // or more cannot shorten the output to fit, so the strict rule applies: size 4, count 4 and
  // "hello" give an empty text and ERANGE.
  if (count != _TRUNCATE && count >= size) return PrintSecure(buf, size, fmt, nullptr, args);
  std::size_t limit = count == _TRUNCATE ? size - 1 : count;
  // The limit is below size in both cases, so limit + 1 stays inside the buffer and makes room for
  // the terminator.
  int n = Bounded(buf, limit + 1, fmt, args, nullptr);
  if (n < 0) {
    errno = EINVAL;
    return -1;
  }
  // The cut text stays in the buffer and errno is not set here: size 10, count 3 and "hello" leave
  // "hel" and return -1.
  return static_cast<std::size_t>(n) > limit ? -1 : n;
}

// Formats everything into memory before touching the file, so an invalid format writes nothing.
template <class C>
int PrintFile(FILE* file, const C* fmt, const platform::Locale* locale, va_list args) {
  if (!file || !fmt) {
    errno = EINVAL;
    return -1;
  }
  std::basic_string<C> text;
  Output<C> out(&text);
  if (!FormatInto(out, fmt, args, platform::LocaleOrClassic(locale))) return -1;
  std::string bytes;
  // Has to be a compile-time choice, since a char16_t string cannot be moved into a std::string.
  if constexpr (std::is_same_v<C, char>) {
    bytes = std::move(text);
  } else {
    bytes = platform::format_detail::ToUtf8(text);
  }
  // Writes by length, so a NUL unit inside the output does not end it. After a short write, part
  // of the text may already have reached the stream.
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) return -1;
  // Counts units of the format's type, so a wide "é" counts as 1 although it takes two bytes in
  // UTF-8. The count is kept in out itself and survives the move of text.
  return static_cast<int>(out.Count());
}

// On failure the partial output is dropped. The empty string is the only sign of it, and looks the
// same as a format that produces nothing.
template <class C>
std::basic_string<C> ToString(const C* fmt, va_list args, const platform::Locale* locale) {
  std::basic_string<C> text;
  Output<C> out(&text);
  if (!fmt || !FormatInto(out, fmt, args, platform::LocaleOrClassic(locale))) text.clear();
  return text;
}

}  // namespace

namespace platform {

// The public overloads fix the character type, which keeps the templates private to this file.
int VFormat(char* buf, std::size_t size, const char* fmt, va_list args, const Locale* locale) {
  return Bounded(buf, size, fmt, args, locale);
}

int VFormat(char16_t* buf, std::size_t size, const char16_t* fmt, va_list args,
            const Locale* locale) {
  return Bounded(buf, size, fmt, args, locale);
}

// Counting uses up args. To print the same arguments afterwards, take a va_copy before this call.
int VFormatCount(const char* fmt, va_list args, const Locale* locale) {
  return Count(fmt, args, locale);
}

int VFormatCount(const char16_t* fmt, va_list args, const Locale* locale) {
  return Count(fmt, args, locale);
}

std::string VFormatString(const char* fmt, va_list args, const Locale* locale) {
  return ToString(fmt, args, locale);
}

std::u16string VFormatString(const char16_t* fmt, va_list args, const Locale* locale) {
  return ToString(fmt, args, locale);
}

// Uses the classic locale, so the decimal point is '.' whatever the user's settings are.
std::string Format(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string s = ToString(fmt, args, nullptr);
  va_end(args);
  return s;
}

std::u16string Format(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::u16string s = ToString(fmt, args, nullptr);
  va_end(args);
  return s;
}

}  // namespace platform

// Each variadic entry point gathers its arguments and calls its va_list form.
#define QUORIN_FORWARD(last, call) \
  va_list args;                    \
  va_start(args, last);            \
  int n = call;                    \
  va_end(args);                    \
  return n

// The forwarding macro declares args and n and also returns, so it must be the whole body of the
// function. The result is stored first because va_end has to run before the return.
int sprintf_s(char* buf, std::size_t size, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintSecure(buf, size, fmt, nullptr, args));
}
int vsprintf_s(char* buf, std::size_t size, const char* fmt, va_list args) {
  return PrintSecure(buf, size, fmt, nullptr, args);
}
// Here the locale is the last named parameter, so va_start must be given locale and not fmt.
int _sprintf_s_l(char* buf, std::size_t size, const char* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, PrintSecure(buf, size, fmt, locale, args));
}
int _vsprintf_s_l(char* buf, std::size_t size, const char* fmt, _locale_t locale, va_list args) {
  return PrintSecure(buf, size, fmt, locale, args);
}
// size is the capacity with the terminator, while count limits the text without it.
int _snprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintCounted(buf, size, count, fmt, args));
}
int _vsnprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, va_list args) {
  return PrintCounted(buf, size, count, fmt, args);
}

// size counts char16_t units, so pass the number of array elements and not sizeof the array.
int swprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintSecure(buf, size, fmt, nullptr, args));
}
int vswprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, va_list args) {
  return PrintSecure(buf, size, fmt, nullptr, args);
}
int _swprintf_s_l(char16_t* buf, std::size_t size, const char16_t* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, PrintSecure(buf, size, fmt, locale, args));
}
int _vswprintf_s_l(char16_t* buf, std::size_t size, const char16_t* fmt, _locale_t locale,
                   va_list args) {
  return PrintSecure(buf, size, fmt, locale, args);
}
int _snwprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintCounted(buf, size, count, fmt, args));
}
int _vsnwprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt,
                  va_list args) {
  return PrintCounted(buf, size, count, fmt, args);
}

int _scprintf(const char* fmt, ...) { QUORIN_FORWARD(fmt, Count(fmt, args, nullptr)); }
int _vscprintf(const char* fmt, va_list args) { return Count(fmt, args, nullptr); }
int _vscprintf_l(const char* fmt, _locale_t locale, va_list args) {
  return Count(fmt, args, locale);
}
int _scwprintf(const char16_t* fmt, ...) { QUORIN_FORWARD(fmt, Count(fmt, args, nullptr)); }
int _vscwprintf(const char16_t* fmt, va_list args) { return Count(fmt, args, nullptr); }
int _vscwprintf_l(const char16_t* fmt, _locale_t locale, va_list args) {
  return Count(fmt, args, locale);
}

// The result is the number of units formatted, or -1 when formatting or writing fails.
int _fprintf_l(FILE* file, const char* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, PrintFile(file, fmt, locale, args));
}
int _vfprintf_l(FILE* file, const char* fmt, _locale_t locale, va_list args) {
  return PrintFile(file, fmt, locale, args);
}
int _fwprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, PrintFile(file, fmt, locale, args));
}
int _vfwprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, va_list args) {
  return PrintFile(file, fmt, locale, args);
}
int fwprintf(FILE* file, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintFile(file, fmt, nullptr, args));
}
int vfwprintf(FILE* file, const char16_t* fmt, va_list args) {
  return PrintFile(file, fmt, nullptr, args);
}

// From here on, narrow and wide versions share one name and the argument types choose between
// them. Buffer and format must use the same character type.
int _stprintf_s(char* buf, std::size_t size, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintSecure(buf, size, fmt, nullptr, args));
}
int _stprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintSecure(buf, size, fmt, nullptr, args));
}
int _vstprintf_s(char* buf, std::size_t size, const char* fmt, va_list args) {
  return PrintSecure(buf, size, fmt, nullptr, args);
}
int _vstprintf_s(char16_t* buf, std::size_t size, const char16_t* fmt, va_list args) {
  return PrintSecure(buf, size, fmt, nullptr, args);
}
int _vstprintf_s_l(char* buf, std::size_t size, const char* fmt, _locale_t locale, va_list args) {
  return PrintSecure(buf, size, fmt, locale, args);
}
int _vstprintf_s_l(char16_t* buf, std::size_t size, const char16_t* fmt, _locale_t locale,
                   va_list args) {
  return PrintSecure(buf, size, fmt, locale, args);
}
// As in the other counted functions, there is no locale parameter and numbers follow the classic
// locale.
int _sntprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintCounted(buf, size, count, fmt, args));
}
int _sntprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintCounted(buf, size, count, fmt, args));
}
int _vsntprintf_s(char* buf, std::size_t size, std::size_t count, const char* fmt, va_list args) {
  return PrintCounted(buf, size, count, fmt, args);
}
int _vsntprintf_s(char16_t* buf, std::size_t size, std::size_t count, const char16_t* fmt,
                  va_list args) {
  return PrintCounted(buf, size, count, fmt, args);
}
int _sctprintf(const char* fmt, ...) { QUORIN_FORWARD(fmt, Count(fmt, args, nullptr)); }
int _sctprintf(const char16_t* fmt, ...) { QUORIN_FORWARD(fmt, Count(fmt, args, nullptr)); }
int _vsctprintf(const char* fmt, va_list args) { return Count(fmt, args, nullptr); }
int _vsctprintf(const char16_t* fmt, va_list args) { return Count(fmt, args, nullptr); }
int _vsctprintf_l(const char* fmt, _locale_t locale, va_list args) {
  return Count(fmt, args, locale);
}
int _vsctprintf_l(const char16_t* fmt, _locale_t locale, va_list args) {
  return Count(fmt, args, locale);
}
// Nothing is cut on the way to a file; the text grows as needed, up to INT_MAX units.
int _ftprintf(FILE* file, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintFile(file, fmt, nullptr, args));
}
int _ftprintf(FILE* file, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, PrintFile(file, fmt, nullptr, args));
}
int _vftprintf(FILE* file, const char* fmt, va_list args) {
  return PrintFile(file, fmt, nullptr, args);
}
int _vftprintf(FILE* file, const char16_t* fmt, va_list args) {
  return PrintFile(file, fmt, nullptr, args);
}
int _ftprintf_l(FILE* file, const char* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, PrintFile(file, fmt, locale, args));
}
int _ftprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, PrintFile(file, fmt, locale, args));
}
int _vftprintf_l(FILE* file, const char* fmt, _locale_t locale, va_list args) {
  return PrintFile(file, fmt, locale, args);
}
int _vftprintf_l(FILE* file, const char16_t* fmt, _locale_t locale, va_list args) {
  return PrintFile(file, fmt, locale, args);
}
