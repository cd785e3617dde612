/*
 * Formats printf-style text into an Output of narrow or wide characters. FormatAll copies literal
 * text and, for each "%", lets ParseSpec fill a Spec and FormatOne choose the conversion. Numbers
 * are printed as ASCII into a NumberText without any width, then adjusted and padded by PutNumber;
 * strings and characters are converted between UTF-8 and UTF-16 where needed and padded by
 * PutPadded. The helpers share one Args, so they must fetch in the order of the format: width,
 * precision, value. A false result anywhere stops the formatting.
 */
#include "platform/format/format_engine.h"

#include <locale.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

#include "platform/format/size_prefix.h"
#include "platform/format/utf.h"

namespace platform::format_detail {

namespace {

// The arguments, held so that helpers can take them by reference.
struct Args {
  va_list ap;
};

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  std::size_t width = 0;
  // -1 means that no precision was given, which differs from 0: "%.0f" prints no decimals, "%f"
  // prints six.
  int precision = -1;
  Size size = Size::kNone;
  char conv = 0;
};

// Runs the C library's printf in the classic locale for as long as the object lives, so that
// its decimal point is '.' whatever setlocale() or uselocale() did.
class ClassicScope {
 public:
  ClassicScope() {
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    // uselocale changes the calling thread only and returns the handle that the destructor puts
    // back. If the locale could not be created, previous_ stays null and nothing is switched.
    if (classic) previous_ = uselocale(classic);
  }
  ~ClassicScope() {
    if (previous_) uselocale(previous_);
  }
  ClassicScope(const ClassicScope&) = delete;
  ClassicScope& operator=(const ClassicScope&) = delete;

 private:
  locale_t previous_ = nullptr;
};

// The text of one number as the C library prints it, with two spare bytes for the exponent digit
// that is added afterwards.
class NumberText {
 public:
  // The attribute counts the hidden this pointer as argument 1, which makes the format argument 2.
  bool Print(const char* f, ...) __attribute__((format(printf, 2, 3))) {
    ClassicScope classic;
    va_list ap;
    va_start(ap, f);
    int n = std::vsnprintf(small_, sizeof small_ - 2, f, ap);
    va_end(ap);
    if (n < 0) return false;
    size_ = static_cast<std::size_t>(n);
    data_ = small_;
    // vsnprintf returns the full length even when it cut the text. Up to 253 characters fit here
    // with the terminator; longer text is printed a second time into a buffer of the right size.
    if (size_ < sizeof small_ - 2) return true;
    big_.resize(size_ + 3);
    // The first pass used up the argument list, so it has to be started again.
    va_start(ap, f);
    std::vsnprintf(big_.data(), size_ + 1, f, ap);
    va_end(ap);
    data_ = big_.data();
    return true;
  }

  // A finite double as the C library prints it with the conversion's flags and precision,
  // written by std::to_chars, which rounds as the C library does; false for the alternative
  // form, hexadecimal conversions and output longer than the buffer.
  bool PrintDouble(double v, const Spec& spec) {
    std::chars_format form;
    switch (spec.conv) {
      case 'e':
      case 'E':
        form = std::chars_format::scientific;
        break;
      case 'f':
      case 'F':
        form = std::chars_format::fixed;
        break;
      case 'g':
      case 'G':
        form = std::chars_format::general;
        break;
      default:
        return false;
    }
    if (spec.alt) return false;
    char* p = small_;
    // to_chars writes a minus but no plus or blank. signbit is tested instead of v < 0 because
    // -0.0 is printed with a minus and must not get a second sign.
    if (!std::signbit(v) && (spec.plus || spec.space)) *p++ = spec.plus ? '+' : ' ';
    const auto [end, error] =
        std::to_chars(p, small_ + sizeof small_ - 2, v, form, spec.precision < 0 ? 6 : spec.precision);
    // Reached, for example, by "%f" of 1e300, which needs over 300 characters; FormatFloat then
    // falls back to Print.
    if (error != std::errc()) return false;
    data_ = small_;
    size_ = static_cast<std::size_t>(end - small_);
    if (spec.conv == 'E' || spec.conv == 'G') {
      if (char* e = static_cast<char*>(std::memchr(p, 'e', size_))) *e = 'E';
    }
    return true;
  }

  // Widens the exponent after the last 'e' or 'E' to at least three digits.
  void WidenExponent() {
    std::size_t e = size_;
    while (e > 0 && data_[e - 1] != 'e' && data_[e - 1] != 'E') --e;
    // No exponent is present, as when "%g" chose the plain form.
    if (e == 0 || e + 1 >= size_) return;
    std::size_t digits = size_ - e - 1;
    if (digits >= 3) return;
    // In "1.5e+05" there are two digits after the sign, so one zero is inserted and the text
    // becomes "1.5e+005".
    std::size_t add = 3 - digits;
    std::memmove(data_ + e + 1 + add, data_ + e + 1, digits);
    std::memset(data_ + e + 1, '0', add);
    size_ += add;
  }

  void SetDecimalPoint(char point) {
    if (point == '.') return;
    if (char* dot = static_cast<char*>(std::memchr(data_, '.', size_))) *dot = point;
  }

  const char* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  char small_[256];
  std::string big_;
  char* data_ = small_;
  std::size_t size_ = 0;
};

template <class C>
void PutAscii(Output<C>& out, const char* s, std::size_t n) {
  if constexpr (std::is_same_v<C, char>) {
    out.Put(s, n);
  } else {
    // Widens in pieces of 64, so text of any length needs no allocation.
    C wide[64];
    while (n > 0) {
      std::size_t k = n < 64 ? n : 64;
      for (std::size_t i = 0; i < k; ++i)
        wide[i] = static_cast<C>(static_cast<unsigned char>(s[i]));
      out.Put(wide, k);
      s += k;
      n -= k;
    }
  }
}

// Where zero padding goes: after a sign or blank, and after a "0x" prefix.
std::size_t ZeroPadPosition(const char* s, std::size_t n) {
  std::size_t pos = 0;
  if (pos < n && (s[pos] == '-' || s[pos] == '+' || s[pos] == ' ')) ++pos;
  if (pos + 1 < n && s[pos] == '0' && (s[pos + 1] == 'x' || s[pos + 1] == 'X')) pos += 2;
  return pos;
}

// The minus flag wins over zero padding. With zeros, -42 in a width of 6 gives "-00042".
template <class C>
void PutNumber(Output<C>& out, const NumberText& text, const Spec& spec, bool zeroPad) {
  std::size_t n = text.size();
  std::size_t pad = spec.width > n ? spec.width - n : 0;
  if (spec.left) {
    PutAscii(out, text.data(), n);
    out.Fill(C(' '), pad);
  } else if (zeroPad) {
    std::size_t pos = ZeroPadPosition(text.data(), n);
    PutAscii(out, text.data(), pos);
    out.Fill(C('0'), pad);
    PutAscii(out, text.data() + pos, n - pos);
  } else {
    out.Fill(C(' '), pad);
    PutAscii(out, text.data(), n);
  }
}

// Width is counted in output units, bytes or UTF-16 units, not in visible characters. The zero
// flag pads text with zeros too, but only on the left.
template <class C>
void PutPadded(Output<C>& out, const C* s, std::size_t n, const Spec& spec) {
  std::size_t pad = spec.width > n ? spec.width - n : 0;
  if (!spec.left) out.Fill(C(spec.zero ? '0' : ' '), pad);
  out.Put(s, n);
  if (spec.left) out.Fill(C(' '), pad);
}

// The conversion handed to the C library: the flags it applies itself, a precision taken from
// the arguments, and the given length and conversion letters.
class LibraryFormat {
 public:
  // The width and the "-" and "0" flags are left out, because padding must wait until the exponent
  // has its final length. The precision is always passed through "*"; the C library treats a
  // negative one as absent. The longest result, such as "%+ #.*lld", takes ten bytes with its
  // terminator.
  LibraryFormat(const Spec& spec, const char* tail) {
    Add('%');
    if (spec.plus) Add('+');
    if (spec.space) Add(' ');
    if (spec.alt) Add('#');
    Add('.');
    Add('*');
    while (*tail) Add(*tail++);
    Add(spec.conv);
    text_[size_] = 0;
  }
  const char* c_str() const { return text_; }

 private:
  void Add(char c) { text_[size_++] = c; }
  char text_[12];
  std::size_t size_ = 0;
};

bool IsSignedConversion(char c) { return c == 'd' || c == 'i'; }
bool IsUnsignedConversion(char c) { return c == 'u' || c == 'o' || c == 'x' || c == 'X'; }
// strchr also finds the terminator of its string, so zero has to be ruled out separately.
bool IsFloatConversion(char c) { return std::strchr("eEfFgGaA", c) != nullptr && c != 0; }

// Numbers are at least this long, so a precision above it has no countable output (and the
// C library mishandles a precision of INT_MAX).
constexpr int kMaxPrecision = INT_MAX - 1024;

bool IntegerSizeValid(Size s) { return s != Size::kLongDouble && s != Size::kWide; }

// Types smaller than int arrive promoted to int and are cut back after the fetch, so 300 under
// kChar becomes 44. kNone and kLong both use the default branch and read 32 bits; a 64-bit value
// needs one of the 64-bit sizes.
std::int64_t FetchSigned(Args& a, Size s) {
  switch (s) {
    case Size::kChar:
      return static_cast<signed char>(va_arg(a.ap, int));
    case Size::kShort:
      return static_cast<short>(va_arg(a.ap, int));
    case Size::kLongLong:
    case Size::kInt64:
      return va_arg(a.ap, long long);
    case Size::kPtr:
      return va_arg(a.ap, std::intptr_t);
    default:
      return va_arg(a.ap, std::int32_t);
  }
}

// Narrowing to an unsigned type keeps a promoted negative value from being extended with ones: -1
// under kChar becomes 255.
std::uint64_t FetchUnsigned(Args& a, Size s) {
  switch (s) {
    case Size::kChar:
      return static_cast<unsigned char>(va_arg(a.ap, int));
    case Size::kShort:
      return static_cast<unsigned short>(va_arg(a.ap, int));
    case Size::kLongLong:
    case Size::kInt64:
      return va_arg(a.ap, unsigned long long);
    case Size::kPtr:
      return va_arg(a.ap, std::uintptr_t);
    default:
      return va_arg(a.ap, std::uint32_t);
  }
}

template <class C>
bool FormatInteger(Output<C>& out, Args& a, const Spec& spec) {
  if (!IntegerSizeValid(spec.size) || spec.precision > kMaxPrecision) return false;
  NumberText text;
  // The fetched value has already been widened to 64 bits, so one length, "ll", serves every size.
  LibraryFormat f(spec, "ll");
  bool ok =
      IsSignedConversion(spec.conv)
          ? text.Print(f.c_str(), spec.precision, static_cast<long long>(FetchSigned(a, spec.size)))
          : text.Print(f.c_str(), spec.precision,
                       static_cast<unsigned long long>(FetchUnsigned(a, spec.size)));
  if (!ok) return false;
  // A precision switches zero padding off, as in C: "%05.3d" of 7 gives two blanks and "007".
  PutNumber(out, text, spec, spec.zero && spec.precision < 0);
  return true;
}

template <class C>
bool FormatPointer(Output<C>& out, Args& a, const Spec& spec) {
  NumberText text;
  Spec hex = spec;
  hex.conv = 'X';
  LibraryFormat f(hex, "ll");
  auto value = reinterpret_cast<std::uintptr_t>(va_arg(a.ap, void*));
  // The digit count comes from the pointer size, 16 digits for 64-bit pointers, and replaces any
  // precision in the format.
  if (!text.Print(f.c_str(), static_cast<int>(2 * sizeof(void*)),
                  static_cast<unsigned long long>(value))) {
    return false;
  }
  PutNumber(out, text, spec, false);
  return true;
}

template <class C>
bool FormatFloat(Output<C>& out, Args& a, const Spec& spec, const Locale& locale) {
  if (spec.precision > kMaxPrecision) return false;
  NumberText text;
  bool finite;
  bool ok;
  if (spec.size == Size::kLongDouble) {
    long double v = va_arg(a.ap, long double);
    finite = std::isfinite(v);
    ok = text.Print(LibraryFormat(spec, "L").c_str(), spec.precision, v);
  } else if (spec.size == Size::kNone || spec.size == Size::kLong) {
    double v = va_arg(a.ap, double);
    finite = std::isfinite(v);
    // Infinities and NaNs skip PrintDouble, and so does what it turns down; the C library prints
    // those. PrintDouble takes v by value, so the same argument can be used again without another
    // fetch.
    ok = (finite && text.PrintDouble(v, spec)) ||
         text.Print(LibraryFormat(spec, "").c_str(), spec.precision, v);
  } else {
    return false;
  }
  if (!ok) return false;
  // The hexadecimal conversions are excluded because an "e" in their text can be a digit.
  if (finite && std::strchr("eEgG", spec.conv)) text.WidenExponent();
  text.SetDecimalPoint(locale.DecimalPoint());
  // Zeros in front of "inf" or "nan" would make no sense, so those are padded with blanks.
  PutNumber(out, text, spec, spec.zero && finite);
  return true;
}

// Whether %c or %s takes a wide argument; false in `valid` for a size that fits neither.
bool WideArgument(const Spec& spec, bool wideFunction, bool& valid) {
  valid = true;
  switch (spec.size) {
    case Size::kShort:
      return false;
    case Size::kLong:
    case Size::kWide:
      return true;
    case Size::kNone:
      // With no size given, the capital letters take the opposite character type from the
      // function's own: "%S" reads narrow text in a wide function and wide text in a narrow one.
      return (spec.conv == 'S' || spec.conv == 'C') ? !wideFunction : wideFunction;
    default:
      valid = false;
      return false;
  }
}

template <class C, class In>
void Convert(const In* s, std::size_t n, std::basic_string<C>& to, int precision) {
  std::size_t limit = precision < 0 ? SIZE_MAX : static_cast<std::size_t>(precision);
  std::size_t i = 0;
  while (i < n && s[i] != 0) {
    char32_t cp;
    std::size_t used = Decode(s + i, n - i, cp);
    C units[4];
    std::size_t k = Encode(cp, units);
    // The limit counts output units and a character is added whole or not at all. With 2 bytes
    // allowed, "a" followed by U+20AC stops after "a", since three more bytes would make 4.
    if (to.size() + k > limit) break;
    to.append(units, k);
    i += used;
  }
}

template <class T>
std::size_t BoundedLength(const T* s, int precision) {
  std::size_t n = 0;
  // The limit is tested before the unit is read, so text without a terminator is fine as long as
  // the precision stays within its length.
  std::size_t limit = precision < 0 ? SIZE_MAX : static_cast<std::size_t>(precision);
  while (n < limit && s[n] != 0) ++n;
  return n;
}

template <class C, class In>
void PutString(Output<C>& out, const In* s, const Spec& spec) {
  // Built from character literals so that it works for both character types. The precision applies
  // to it as well: "%.3s" with a null narrow string in a narrow function gives "(nu".
  static constexpr In kNull[] = {'(', 'n', 'u', 'l', 'l', ')', 0};
  if (!s) s = kNull;
  std::size_t n = BoundedLength(s, spec.precision);
  if constexpr (std::is_same_v<C, In>) {
    PutPadded(out, s, spec.precision < 0 ? n : WholeUnits(s, n), spec);
  } else {
    std::basic_string<C> converted;
    Convert(s, n, converted, spec.precision);
    PutPadded(out, converted.data(), converted.size(), spec);
  }
}

template <class C>
bool FormatString(Output<C>& out, Args& a, const Spec& spec) {
  bool valid;
  bool wide = WideArgument(spec, std::is_same_v<C, char16_t>, valid);
  if (!valid) return false;
  if (wide) {
    PutString(out, va_arg(a.ap, const char16_t*), spec);
  } else {
    PutString(out, va_arg(a.ap, const char*), spec);
  }
  return true;
}

template <class C>
bool FormatChar(Output<C>& out, Args& a, const Spec& spec) {
  bool valid;
  bool wide = WideArgument(spec, std::is_same_v<C, char16_t>, valid);
  if (!valid) return false;
  int value = va_arg(a.ap, int);
  C units[4];
  std::size_t n = 1;
  // The argument already has the output's character type. The length is passed along explicitly,
  // so a zero value is written as a character and does not end the text.
  if (wide == std::is_same_v<C, char16_t>) {
    units[0] = static_cast<C>(value);
  } else if constexpr (std::is_same_v<C, char>) {
    // One UTF-16 unit can need several bytes: U+20AC becomes three.
    n = Encode(static_cast<char16_t>(value), units);
  } else {
    auto byte = static_cast<unsigned char>(value);  // a lone byte is a character only in ASCII
    units[0] = byte < 0x80 ? byte : static_cast<C>(kReplacement);
  }
  PutPadded(out, units, n, spec);
  return true;
}

// Reads a decimal count; false when it does not fit an int.
template <class C>
bool ReadCount(const C*& p, int& value) {
  // No digits at all count as 0, which is how "%.f" gets a precision of 0. The test after each
  // digit keeps v far below the limit of long long.
  long long v = 0;
  while (*p >= C('0') && *p <= C('9')) {
    v = v * 10 + (*p - C('0'));
    if (v > INT_MAX) return false;
    ++p;
  }
  value = static_cast<int>(v);
  return true;
}

template <class C>
bool ParseSpec(const C*& p, Args& a, Spec& spec) {
  // Flags may come in any order and repeat. A leading zero is taken here, so "%05d" yields the
  // zero flag and a width of 5.
  for (;; ++p) {
    if (*p == C('-'))
      spec.left = true;
    else if (*p == C('+'))
      spec.plus = true;
    else if (*p == C(' '))
      spec.space = true;
    else if (*p == C('#'))
      spec.alt = true;
    else if (*p == C('0'))
      spec.zero = true;
    else
      break;
  }
  int width = 0;
  if (*p == C('*')) {
    ++p;
    width = va_arg(a.ap, int);
    if (width < 0) {
      // INT_MIN has no positive counterpart in an int, so negating it would overflow.
      if (width == INT_MIN) return false;
      // A negative width argument means left alignment: "%*d" with -6 acts like "%-6d".
      spec.left = true;
      width = -width;
    }
  } else if (!ReadCount(p, width)) {
    return false;
  }
  spec.width = static_cast<std::size_t>(width);
  if (*p == C('.')) {
    ++p;
    if (*p == C('*')) {
      ++p;
      int precision = va_arg(a.ap, int);
      // A negative precision argument counts as none given.
      spec.precision = precision < 0 ? -1 : precision;
    } else if (!ReadCount(p, spec.precision)) {
      return false;
    }
  }
  spec.size = ReadSizePrefix(p);
  auto unit = static_cast<std::make_unsigned_t<C>>(*p);
  // Catches a format that ends inside a conversion, before p could move past the terminator, and
  // ensures that the cast to char below loses nothing.
  if (unit == 0 || unit >= 0x80) return false;
  spec.conv = static_cast<char>(*p++);
  return true;
}

template <class C>
bool FormatOne(Output<C>& out, Args& a, const Spec& spec, const Locale& locale) {
  char c = spec.conv;
  // Takes no argument, and a width or flags in front of it have no effect.
  if (c == '%') {
    out.Put(C('%'));
    return true;
  }
  if (IsSignedConversion(c) || IsUnsignedConversion(c)) return FormatInteger(out, a, spec);
  if (IsFloatConversion(c)) return FormatFloat(out, a, spec, locale);
  if (c == 'p') return FormatPointer(out, a, spec);
  if (c == 's' || c == 'S') return FormatString(out, a, spec);
  if (c == 'c' || c == 'C') return FormatChar(out, a, spec);
  return false;  // %n and everything unknown
}

template <class C>
bool FormatAll(Output<C>& out, const C* fmt, va_list args, const Locale& locale) {
  Args a;
  // Working on a copy leaves the caller's va_list where it was. The loop has no early return, so
  // the matching va_end is reached on failure too.
  va_copy(a.ap, args);
  bool ok = true;
  const C* p = fmt;
  while (ok && *p) {
    const C* literal = p;
    while (*p && *p != C('%')) ++p;
    out.Put(literal, static_cast<std::size_t>(p - literal));
    if (!*p) break;
    ++p;
    Spec spec;
    // A failed conversion ends the loop, but the text put out before it stays in the output.
    ok = ParseSpec(p, a, spec) && FormatOne(out, a, spec, locale);
  }
  va_end(a.ap);
  // Overflow is looked at only here, so the rest of the format is still processed after the output
  // is full.
  return ok && !out.Overflow();
}

}  // namespace

bool FormatInto(Output<char>& out, const char* fmt, va_list args, const Locale& locale) {
  return FormatAll(out, fmt, args, locale);
}

bool FormatInto(Output<char16_t>& out, const char16_t* fmt, va_list args, const Locale& locale) {
  return FormatAll(out, fmt, args, locale);
}

}  // namespace platform::format_detail
