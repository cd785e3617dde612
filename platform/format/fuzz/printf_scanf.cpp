// The printf and scanf engines with formats and input from the data, narrow and wide, in the
// classic and a decimal-comma locale. The first byte chooses the engine, the width and the
// locale; the rest is split at the first NUL unit into format and input (scanf) or format and
// buffer size (printf). Every argument slot holds a pointer to a large zeroed buffer, which
// serves every conversion: a pointer, an integer, a double (the register slots are doubles),
// a string to print or a field to store. A double printed with "%.17g" also reads back with
// "%lg" to the same value. Numbers of more than six digits in a format are skipped.
#include <sys/mman.h>

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/format/locales.h"
#include "platform/format/printf.h"
#include "platform/format/scanf.h"

namespace {

// Each conversion takes at most three slots (a width, a precision, the value; a long double
// takes two); the calls below pass 2 + 8 register slots and 48 stack slots.
constexpr std::size_t kMaxConversions = 12;
constexpr std::size_t kMaxUnits = 4096;

constexpr std::size_t kBufferSize = 64 * 1024;
unsigned char* g_buffer = nullptr;

#define P g_buffer
#define D 0.5
#define ARGS                                                                                   \
  P, P, D, D, D, D, D, D, D, D, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, \
      P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P, P

template <class C>
int Print(C* buf, std::size_t size, const C* fmt, const platform::Locale* locale, ...) {
  va_list args;
  va_start(args, locale);
  va_list again;
  va_copy(again, args);
  const int count = platform::VFormatCount(fmt, args, locale);
  const int written = platform::VFormat(buf, size, fmt, again, locale);
  va_end(again);
  va_end(args);
  if (count != written) __builtin_trap();
  return written;
}

template <class C>
int Scan(const C* in, const C* fmt, bool secure, const platform::Locale* locale, ...) {
  va_list args;
  va_start(args, locale);
  const int n = secure ? platform::VScanSecure(in, fmt, args, locale)
                       : platform::VScan(in, fmt, args, locale);
  va_end(args);
  return n;
}

// The number of '%' units, or more than kMaxConversions when a number in the format has more
// than six digits (a width of millions of units only makes the run slow).
template <class C>
std::size_t Conversions(const std::basic_string<C>& fmt) {
  std::size_t n = 0;
  std::size_t digits = 0;
  for (C c : fmt) {
    n += c == C('%');
    digits = (c >= C('0') && c <= C('9')) ? digits + 1 : 0;
    if (digits > 6) return kMaxConversions + 1;
  }
  return n;
}

template <class C>
std::basic_string<C> Units(const std::uint8_t* data, std::size_t size) {
  std::basic_string<C> units;
  for (std::size_t i = 0; i + sizeof(C) <= size && units.size() < kMaxUnits; i += sizeof(C)) {
    C c;
    std::memcpy(&c, data + i, sizeof(C));
    units.push_back(c);
  }
  return units;
}

template <class C>
void FuzzPrintf(const std::basic_string<C>& fmt, const std::basic_string<C>& rest,
                const platform::Locale* locale) {
  if (Conversions(fmt) > kMaxConversions) return;
  std::memset(g_buffer, 0, kBufferSize);
  static C full[1 << 16];
  const int n = Print(full, sizeof full / sizeof(C), fmt.c_str(), locale, ARGS);
  if (n < 0) return;
  // A smaller buffer holds the start of the same output.
  const std::size_t size = rest.empty() ? 1 : static_cast<std::size_t>(rest[0]) % 64;
  C small[64];
  if (Print(small, size, fmt.c_str(), locale, ARGS) != n) __builtin_trap();
  if (size > 0 && static_cast<std::size_t>(n) < sizeof full / sizeof(C)) {
    const std::size_t kept = std::min<std::size_t>(n, size - 1);
    if (small[kept] != 0 || std::memcmp(small, full, kept * sizeof(C)) != 0) __builtin_trap();
  }
}

template <class C>
void FuzzScanf(const std::basic_string<C>& fmt, const std::basic_string<C>& in, bool secure,
               const platform::Locale* locale) {
  if (Conversions(fmt) > kMaxConversions) return;
  std::memset(g_buffer, 0, kBufferSize);
  const int n = Scan(in.c_str(), fmt.c_str(), secure, locale, ARGS);
  if (n < -1 || n > static_cast<int>(kMaxConversions)) __builtin_trap();
}

template <class C>
void RoundTrip(const std::uint8_t* data, std::size_t size, const platform::Locale* locale) {
  if (size < sizeof(double)) return;
  double value;
  std::memcpy(&value, data, sizeof value);
  const C format[] = {'%', '.', '1', '7', 'g', 0};
  C text[64];
  const int n = Print(text, 64, format, locale, value);
  if (n <= 0 || n >= 64) __builtin_trap();
  const C scan[] = {'%', 'l', 'g', 0};
  double back = 0;
  if (Scan(text, scan, false, locale, &back) != 1) __builtin_trap();
  if (std::isnan(value) ? !std::isnan(back) || std::signbit(back) != std::signbit(value)
                        : std::memcmp(&back, &value, sizeof value) != 0) {
    __builtin_trap();
  }
}

template <class C>
void Split(const std::uint8_t* data, std::size_t size, std::basic_string<C>& fmt,
           std::basic_string<C>& rest) {
  const std::basic_string<C> all = Units<C>(data, size);
  const std::size_t nul = all.find(C(0));
  fmt = all.substr(0, nul);
  rest = nul == std::basic_string<C>::npos ? std::basic_string<C>() : all.substr(nul + 1);
}

template <class C>
void Run(int engine, const std::uint8_t* data, std::size_t size,
         const platform::Locale* locale) {
  std::basic_string<C> fmt, rest;
  Split(data, size, fmt, rest);
  switch (engine) {
    case 0: FuzzPrintf(fmt, rest, locale); break;
    case 1: FuzzScanf(fmt, rest, false, locale); break;
    case 2: FuzzScanf(fmt, rest, true, locale); break;
    default: RoundTrip<C>(data, size, locale); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  void* low = mmap(reinterpret_cast<void*>(0x10000), kBufferSize, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (low != reinterpret_cast<void*>(0x10000)) __builtin_trap();
  g_buffer = static_cast<unsigned char*>(low);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static const platform::Locale* german = _create_locale(LC_ALL, "de-DE");
  const int choice = data[0];
  const platform::Locale* locale = (choice & 8) ? german : nullptr;
  if (choice & 4) {
    Run<char16_t>(choice & 3, data + 1, size - 1, locale);
  } else {
    Run<char>(choice & 3, data + 1, size - 1, locale);
  }
  return 0;
}
