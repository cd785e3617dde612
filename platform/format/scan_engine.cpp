/*
 * Scans char or char16_t text by a scanf format, with the same templates serving both widths.
 * ScanAll walks format and input together: it matches whitespace and literals itself, parses each
 * % into a ScanSpec and hands that to ScanOne, which picks the integer, float or text scanner. The
 * scanners advance the caller's input pointer by reference and draw destinations from one shared
 * ScanArgs, so fields must be handled strictly in format order. A Result other than kOk ends the
 * loop, and ScanAll turns it into the return value. TakeFloatText offers the float tokenizer by
 * itself.
 */
#include "platform/format/scan_engine.h"

#include <locale.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/format/size_prefix.h"
#include "platform/format/utf.h"

namespace platform::format_detail {

namespace {

// va_list may be an array type, which decays to a pointer when passed as a parameter. Wrapped in a
// struct it can be passed by reference, so a va_arg in one helper moves the list on for the next.
struct ScanArgs {
  va_list ap;
};

struct ScanSpec {
  bool suppress = false;
  std::size_t width = 0;  // 0: no width given
  Size size = Size::kNone;
  char conv = 0;
  std::vector<std::pair<char32_t, char32_t>> set;  // %[ ranges
  bool negated = false;
};

// Both failures stop the scan and keep the fields already stored; they differ in that
// kInputFailure before the first conversion yields EOF. kInvalid yields -1 with EINVAL.
enum class Result { kOk, kMatchFailure, kInputFailure, kInvalid };

// Goes through the unsigned type of the same width, since a signed char holding 0xE9 would
// otherwise widen to 0xFFFFFFE9 and fail the range tests and set lookups.
template <class C>
unsigned Unit(C c) {
  return static_cast<std::make_unsigned_t<C>>(c);
}

bool IsSpace(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(unsigned c) { return c >= '0' && c <= '9'; }

// The 99 for a non-digit exceeds every base used here, so "DigitValue(c) < base" also fails at the
// 0 that Peek returns at the end of a field.
int DigitValue(unsigned c) {
  if (IsDigit(c)) return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A' + 10);
  return 99;
}

unsigned Lower(unsigned c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

// Created once and kept for the life of the process. Float tokens carry '.' whatever the locale,
// so they must be converted in the "C" locale.
locale_t CLocale() {
  static const locale_t classic = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return classic;
}

// The input of one field: the text from the current position, bounded by the field width.
template <class C>
class Field {
 public:
  Field(const C*& pos, std::size_t width) : pos_(pos), budget_(width ? width : SIZE_MAX) {}

  // The unit `ahead` places on, or 0 past the end of the text or of the field.
  unsigned Peek(std::size_t ahead = 0) const {
    // Tests each unit on the way, so looking ahead never reads beyond the terminator.
    for (std::size_t i = 0; i <= ahead; ++i) {
      if (i >= budget_ || pos_[i] == 0) return 0;
    }
    return Unit(pos_[ahead]);
  }
  // Call only after Peek has returned non-zero; otherwise the position would pass the terminator
  // or the budget would wrap below zero.
  void Take() {
    ++pos_;
    --budget_;
  }
  // Takes `word` (lower-case ASCII) case-insensitively when all of it is there.
  bool TakeWord(const char* word, std::string& token) {
    std::size_t n = 0;
    while (word[n]) {
      if (Lower(Peek(n)) != static_cast<unsigned char>(word[n])) return false;
      ++n;
    }
    for (std::size_t i = 0; i < n; ++i) {
      token += static_cast<char>(Peek());
      Take();
    }
    return true;
  }

 private:
  const C*& pos_;
  std::size_t budget_;
};

template <class C>
void SkipSpace(const C*& in) {
  while (*in && IsSpace(Unit(*in))) ++in;
}

template <class C>
bool ReadCount(const C*& p, std::size_t& value) {
  value = 0;
  while (IsDigit(Unit(*p))) {
    value = value * 10 + (Unit(*p) - '0');
    // Checked after each digit, so the multiplication cannot overflow. 2147483647 is accepted;
    // 2147483648 makes the format invalid.
    if (value > INT32_MAX) return false;
    ++p;
  }
  return true;
}

// Expects p just after '['. A ']' in first place, also after '^', is a member and not the end:
// "[]a]" holds ']' and 'a'. Reaching the end of the format without a closing ']' is an error.
template <class C>
bool ParseSet(const C*& p, ScanSpec& spec) {
  if (*p == C('^')) {
    spec.negated = true;
    ++p;
  }
  bool first = true;
  while (*p && (first || *p != C(']'))) {
    char32_t lo = Unit(*p++);
    char32_t hi = lo;
    // A '-' forms a range only between two members: "a-z" is one range, while in "a-]" the '-' is
    // taken as a member on the next pass. Reversed bounds are swapped.
    if (*p == C('-') && p[1] && p[1] != C(']')) {
      hi = Unit(p[1]);
      p += 2;
      if (hi < lo) std::swap(lo, hi);
    }
    spec.set.emplace_back(lo, hi);
    first = false;
  }
  if (*p != C(']')) return false;
  ++p;
  return true;
}

template <class C>
bool ParseSpec(const C*& p, ScanSpec& spec) {
  if (*p == C('*')) {
    spec.suppress = true;
    ++p;
  }
  if (!ReadCount(p, spec.width)) return false;
  spec.size = ReadSizePrefix(p);
  unsigned c = Unit(*p);
  // Must come before the cast to char, which could turn a wide unit into a valid conversion:
  // 0x0164 would become 0x64, 'd'.
  if (c == 0 || c >= 0x80) return false;
  spec.conv = static_cast<char>(c);
  ++p;
  return spec.conv != '[' || ParseSet(p, spec);
}

// The pointer type read here fixes how many bytes are written. The default case, which includes
// Size::kLong, writes 32 bits even where the platform's long has 64. The 64-bit case needs no
// signedness, as the bits are the same.
void StoreInteger(ScanArgs& a, Size size, bool isSigned, std::uint64_t v) {
  switch (size) {
    case Size::kChar:
      if (isSigned)
        *va_arg(a.ap, signed char*) = static_cast<signed char>(v);
      else
        *va_arg(a.ap, unsigned char*) = static_cast<unsigned char>(v);
      break;
    case Size::kShort:
      if (isSigned)
        *va_arg(a.ap, std::int16_t*) = static_cast<std::int16_t>(v);
      else
        *va_arg(a.ap, std::uint16_t*) = static_cast<std::uint16_t>(v);
      break;
    case Size::kLongLong:
    case Size::kInt64:
      *va_arg(a.ap, std::uint64_t*) = v;
      break;
    case Size::kPtr:
      *va_arg(a.ap, std::uintptr_t*) = static_cast<std::uintptr_t>(v);
      break;
    default:
      *va_arg(a.ap, std::uint32_t*) = static_cast<std::uint32_t>(v);
      break;
  }
}

// A result of 0 tells ScanInteger to settle the base from the prefix: 0x gives 16, a leading 0
// gives 8, anything else 10.
int BaseOf(char conv) {
  switch (conv) {
    case 'd':
    case 'u':
      return 10;
    case 'i':
      return 0;
    case 'o':
      return 8;
    default:
      return 16;  // x, X, p
  }
}

template <class C>
Result ScanInteger(const C*& in, ScanArgs& a, const ScanSpec& spec) {
  if (spec.size == Size::kLongDouble || spec.size == Size::kWide) return Result::kInvalid;
  Field<C> f(in, spec.width);
  bool negative = false;
  if (f.Peek() == '+' || f.Peek() == '-') {
    negative = f.Peek() == '-';
    f.Take();
  }
  int base = BaseOf(spec.conv);
  bool digits = false;
  // The zero counts as a digit by itself, and the x is taken only when a hex digit follows within
  // the field. So "0xg" reads as 0 and leaves "xg", and %2i on "0x1F" reads 0 and leaves "x1F".
  if ((base == 0 || base == 16) && f.Peek() == '0') {
    f.Take();
    digits = true;
    if (Lower(f.Peek()) == 'x' && DigitValue(f.Peek(1)) < 16) {
      f.Take();
      base = 16;
    } else if (base == 0) {
      base = 8;
    }
  }
  if (base == 0) base = 10;
  std::uint64_t v = 0;
  while (DigitValue(f.Peek()) < base) {
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(DigitValue(f.Peek()));
    f.Take();
    digits = true;
  }
  if (!digits) return Result::kMatchFailure;
  // Two's complement negation in unsigned arithmetic: "-1" becomes 64 one bits, which narrow to -1
  // in each signed size.
  if (negative) v = ~v + 1;
  // A suppressed field has no pointer in the argument list, so this must return before any va_arg.
  if (spec.suppress) return Result::kOk;
  if (spec.conv == 'p') {
    *va_arg(a.ap, void**) = reinterpret_cast<void*>(static_cast<std::uintptr_t>(v));
  } else {
    StoreInteger(a, spec.size, spec.conv == 'd' || spec.conv == 'i', v);
  }
  return Result::kOk;
}

// The text of a floating-point field with '.' as its decimal point, or empty when the input
// holds no number. The exponent is taken only when digits follow it.
template <class C>
std::string FloatToken(Field<C>& f, char point) {
  std::string token;
  if (f.Peek() == '+' || f.Peek() == '-') {
    token += static_cast<char>(f.Peek());
    f.Take();
  }
  // "infinity" is taken whole or cut back to "inf": "infin" gives "inf" and leaves "in" in the
  // input.
  if (f.TakeWord("inf", token)) {
    f.TakeWord("inity", token);
    return token;
  }
  if (f.TakeWord("nan", token)) {
    // Measures the "(chars)" suffix by looking ahead, since taken units cannot be put back.
    // Without the closing parenthesis, as in "nan(12", only "nan" is taken.
    std::size_t n = 1;
    while (f.Peek(0) == '(' && (DigitValue(f.Peek(n)) < 36 || f.Peek(n) == '_')) ++n;
    if (f.Peek(0) == '(' && f.Peek(n) == ')') {
      for (std::size_t i = 0; i <= n; ++i) {
        token += static_cast<char>(f.Peek());
        f.Take();
      }
    }
    return token;
  }
  std::size_t mantissa = 0;
  while (IsDigit(f.Peek())) {
    token += static_cast<char>(f.Peek());
    f.Take();
    ++mantissa;
  }
  if (f.Peek() == static_cast<unsigned char>(point)) {
    token += '.';
    f.Take();
    while (IsDigit(f.Peek())) {
      token += static_cast<char>(f.Peek());
      f.Take();
      ++mantissa;
    }
  }
  // At least one digit is needed on either side of the point: "5." and ".5" are numbers, "." is
  // not.
  if (mantissa == 0) return {};
  if (Lower(f.Peek()) == 'e') {
    // Looks past the sign before taking anything, so "1e+" gives "1" and leaves "e+" in the input.
    std::size_t sign = (f.Peek(1) == '+' || f.Peek(1) == '-') ? 1 : 0;
    if (IsDigit(f.Peek(1 + sign))) {
      for (std::size_t i = 0; i <= sign; ++i) {
        token += static_cast<char>(f.Peek());
        f.Take();
      }
      while (IsDigit(f.Peek())) {
        token += static_cast<char>(f.Peek());
        f.Take();
      }
    }
  }
  return token;
}

// FloatToken may have taken a sign or a point before finding no digits, so the start is put back
// on failure.
template <class C>
std::string TakeFloat(const C*& pos, std::size_t width, char point) {
  const C* start = pos;
  Field<C> f(pos, width);
  std::string token = FloatToken(f, point);
  if (token.empty() || token == "+" || token == "-") {
    pos = start;
    return {};
  }
  return token;
}

template <class C>
Result ScanFloat(const C*& in, ScanArgs& a, const ScanSpec& spec, const Locale& locale) {
  if (spec.size != Size::kNone && spec.size != Size::kLong && spec.size != Size::kLongDouble) {
    return Result::kInvalid;
  }
  std::string token = TakeFloat(in, spec.width, locale.DecimalPoint());
  if (token.empty()) return Result::kMatchFailure;
  if (spec.suppress) return Result::kOk;
  // The strto functions set ERANGE for values out of range; restoring errno keeps that from
  // reaching the caller of the scan.
  int saved = errno;
  if (spec.size == Size::kNone) {
    *va_arg(a.ap, float*) = strtof_l(token.c_str(), nullptr, CLocale());
  } else if (spec.size == Size::kLong) {
    *va_arg(a.ap, double*) = strtod_l(token.c_str(), nullptr, CLocale());
  } else {
    *va_arg(a.ap, long double*) = strtold_l(token.c_str(), nullptr, CLocale());
  }
  errno = saved;
  return Result::kOk;
}

// Whether %s, %c or %[ stores wide characters; `valid` false for a size that fits neither.
bool WideTarget(const ScanSpec& spec, bool wideFunction, bool& valid) {
  valid = true;
  switch (spec.size) {
    case Size::kShort:
      return false;
    case Size::kLong:
    case Size::kWide:
      return true;
    // Without a size, S and C choose the width opposite to the function's own: %S in a wide scan
    // stores char.
    case Size::kNone:
      return (spec.conv == 'S' || spec.conv == 'C') ? !wideFunction : wideFunction;
    default:
      valid = false;
      return false;
  }
}

bool InSet(const ScanSpec& spec, unsigned c) {
  bool found = false;
  for (const auto& [lo, hi] : spec.set) {
    if (c >= lo && c <= hi) found = true;
  }
  return found != spec.negated;
}

// Counts the input units belonging to a %s or %[ field. The terminator ends the field even for a
// negated set, which would otherwise match it.
template <class C>
std::size_t FieldLength(const C* in, const ScanSpec& spec, std::size_t limit) {
  std::size_t n = 0;
  while (n < limit && in[n]) {
    unsigned c = Unit(in[n]);
    if (spec.conv == '[' ? !InSet(spec, c) : IsSpace(c)) break;
    ++n;
  }
  return n;
}

// Converts whole characters of in[0..n) while they fit `limit` output units; returns the input
// units used.
template <class Out, class In>
std::size_t ConvertField(const In* in, std::size_t n, std::size_t limit,
                         std::basic_string<Out>& to) {
  std::size_t i = 0;
  while (i < n) {
    char32_t cp;
    std::size_t used = Decode(in + i, n - i, cp);
    Out units[4];
    std::size_t k = Encode(cp, units);
    // A character that does not fit whole stays in the input. U+1F600 needs two UTF-16 units, so
    // with a limit of 1 nothing is used and ScanTextAs reports a match failure.
    if (to.size() + k > limit) break;
    to.append(units, k);
    i += used;
  }
  return i;
}

// Stores a field into the next pointer (and, in the secure forms, checks it against the buffer
// capacity that follows the pointer). `terminate` adds the NUL of %s and %[.
template <class Out>
Result Deliver(ScanArgs& a, bool secure, const std::basic_string<Out>& text, bool terminate) {
  Out* dst = va_arg(a.ap, Out*);
  std::size_t capacity = secure ? va_arg(a.ap, unsigned) : SIZE_MAX;
  // "hello" with its terminator needs a capacity of 6. With 5 the buffer is left as an empty text
  // and the scan stops, the field not being counted.
  if (text.size() + (terminate ? 1 : 0) > capacity) {
    if (capacity > 0) dst[0] = 0;
    return Result::kMatchFailure;
  }
  for (std::size_t i = 0; i < text.size(); ++i) dst[i] = text[i];
  if (terminate) dst[text.size()] = 0;
  return Result::kOk;
}

template <class Out, class In>
Result ScanTextAs(const In*& in, ScanArgs& a, const ScanSpec& spec, bool secure) {
  bool chars = spec.conv == 'c' || spec.conv == 'C';
  std::size_t width = spec.width ? spec.width : (chars ? 1 : SIZE_MAX);
  std::basic_string<Out> text;
  if (chars) {
    // %c needs its full width, 1 by default, and takes whitespace like any other unit. When the
    // widths differ only ASCII is accepted, because units are copied one by one without decoding.
    std::size_t n = 0;
    while (n < width && in[n]) ++n;
    if (n < width) return Result::kInputFailure;
    for (std::size_t i = 0; i < n; ++i) {
      unsigned c = Unit(in[i]);
      if (!std::is_same_v<Out, In> && c >= 0x80) return Result::kMatchFailure;
      text.push_back(static_cast<Out>(c));
    }
    in += n;
  } else if constexpr (std::is_same_v<Out, In>) {
    std::size_t n = FieldLength(in, spec, width);
    if (n == 0) return Result::kMatchFailure;
    text.assign(in, n);
    in += n;
  } else {
    // No limit here, as the width counts output units in a converting scan; ConvertField applies
    // it.
    std::size_t n = FieldLength(in, spec, SIZE_MAX);
    std::size_t used = ConvertField(in, n, width, text);
    if (used == 0) return Result::kMatchFailure;
    in += used;
  }
  if (spec.suppress) return Result::kOk;
  return Deliver(a, secure, text, !chars);
}

template <class C>
Result ScanText(const C*& in, ScanArgs& a, const ScanSpec& spec, bool secure) {
  bool valid;
  bool wide = WideTarget(spec, std::is_same_v<C, char16_t>, valid);
  if (!valid) return Result::kInvalid;
  return wide ? ScanTextAs<char16_t>(in, a, spec, secure) : ScanTextAs<char>(in, a, spec, secure);
}

void StoreCount(ScanArgs& a, Size size, std::size_t count) {
  StoreInteger(a, size, true, static_cast<std::uint64_t>(count));
}

template <class C>
Result ScanOne(const C*& in, const C* start, ScanArgs& a, const ScanSpec& spec, const Locale& locale,
               bool secure) {
  char c = spec.conv;
  // Handled before the end-of-input test, so %n still stores its count when all the input has been
  // used.
  if (c == 'n') {
    if (!spec.suppress) StoreCount(a, spec.size, static_cast<std::size_t>(in - start));
    return Result::kOk;
  }
  if (c != 'c' && c != 'C' && c != '[') SkipSpace(in);
  if (*in == 0) return Result::kInputFailure;
  if (c == '%') {
    if (*in != C('%')) return Result::kMatchFailure;
    ++in;
    return Result::kOk;
  }
  if (c == 'd' || c == 'i' || c == 'u' || c == 'o' || c == 'x' || c == 'X' || c == 'p') {
    return ScanInteger(in, a, spec);
  }
  if (c == 'e' || c == 'E' || c == 'f' || c == 'F' || c == 'g' || c == 'G' || c == 'a' ||
      c == 'A') {
    return ScanFloat(in, a, spec, locale);
  }
  if (c == 's' || c == 'S' || c == 'c' || c == 'C' || c == '[')
    return ScanText(in, a, spec, secure);
  return Result::kInvalid;
}

// The format is parsed as the scan proceeds, so fields ahead of an invalid conversion are already
// stored when -1 is returned. Arguments are read from a copy, which leaves the caller's va_list
// where it was.
template <class C>
int ScanAll(const C* in, const C* fmt, va_list args, const Locale& locale, bool secure) {
  if (!in || !fmt) {
    errno = EINVAL;
    return -1;
  }
  ScanArgs a;
  va_copy(a.ap, args);
  const C* start = in;
  const C* p = fmt;
  int assigned = 0;
  bool converted = false;
  Result r = Result::kOk;
  while (r == Result::kOk && *p) {
    if (IsSpace(Unit(*p))) {
      SkipSpace(p);
      SkipSpace(in);
      continue;
    }
    if (*p != C('%')) {
      if (*in == 0)
        r = Result::kInputFailure;
      else if (*in != *p)
        r = Result::kMatchFailure;
      else
        ++in, ++p;
      continue;
    }
    ++p;
    ScanSpec spec;
    if (!ParseSpec(p, spec)) {
      r = Result::kInvalid;
      break;
    }
    r = ScanOne(in, start, a, spec, locale, secure);
    // A suppressed field sets converted without being counted: "%*d %d" on "5" returns 0, while
    // the same format on empty input returns EOF.
    if (r == Result::kOk && spec.conv != 'n' && spec.conv != '%') {
      converted = true;
      if (!spec.suppress) ++assigned;
    }
  }
  va_end(a.ap);
  if (r == Result::kInvalid) {
    errno = EINVAL;
    return -1;
  }
  return r == Result::kInputFailure && !converted ? EOF : assigned;
}

}  // namespace

// Leading whitespace is not skipped here. Within a scan ScanOne does that first; other callers
// must do it themselves.
std::string TakeFloatText(const char*& pos, std::size_t width, char point) {
  return TakeFloat(pos, width, point);
}

std::string TakeFloatText(const char16_t*& pos, std::size_t width, char point) {
  return TakeFloat(pos, width, point);
}

int ScanFrom(const char* in, const char* fmt, va_list args, const Locale& locale, bool secure) {
  return ScanAll(in, fmt, args, locale, secure);
}

int ScanFrom(const char16_t* in, const char16_t* fmt, va_list args, const Locale& locale,
             bool secure) {
  return ScanAll(in, fmt, args, locale, secure);
}

}  // namespace platform::format_detail
