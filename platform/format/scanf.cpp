/*
 * Gives the scanf family its entry points for char and char16_t, all of them thin layers over
 * ScanFrom. Variadic functions collect their arguments with QUORIN_FORWARD and call VScan or
 * VScanSecure, which resolve the locale and set the flag that makes the engine expect buffer
 * capacities. No state is kept between calls.
 */
#include "platform/format/scanf.h"

#include "platform/format/scan_engine.h"

using platform::format_detail::ScanFrom;

namespace platform {

// The false flag means no capacity is read after a text pointer. Passing capacities to this form
// would shift every later argument.
int VScan(const char* in, const char* fmt, va_list args, const Locale* locale) {
  return ScanFrom(in, fmt, args, LocaleOrClassic(locale), false);
}
int VScan(const char16_t* in, const char16_t* fmt, va_list args, const Locale* locale) {
  return ScanFrom(in, fmt, args, LocaleOrClassic(locale), false);
}
// Each unsuppressed %s, %c and %[ must be given a pointer and then an unsigned capacity in units
// of the stored type, not bytes: a char16_t buffer[20] passes 20u.
int VScanSecure(const char* in, const char* fmt, va_list args, const Locale* locale) {
  return ScanFrom(in, fmt, args, LocaleOrClassic(locale), true);
}
int VScanSecure(const char16_t* in, const char16_t* fmt, va_list args, const Locale* locale) {
  return ScanFrom(in, fmt, args, LocaleOrClassic(locale), true);
}

}  // namespace platform

// Each variadic entry point gathers its arguments and calls its va_list form.
#define QUORIN_FORWARD(last, call) \
  va_list args;                    \
  va_start(args, last);            \
  int n = call;                    \
  va_end(args);                    \
  return n

using platform::VScan;
using platform::VScanSecure;

// The macro declares args and n and returns, so it must be the whole body. Its first argument has
// to be the last named parameter, as va_start requires.
int sscanf_s(const char* in, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, VScanSecure(in, fmt, args));
}
// Here locale is the last named parameter, so it and not fmt goes to va_start.
int _sscanf_l(const char* in, const char* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, VScan(in, fmt, args, locale));
}
int _sscanf_s_l(const char* in, const char* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, VScanSecure(in, fmt, args, locale));
}
// The caller still owns args and must end it; the engine reads from its own copy.
int vsscanf_s(const char* in, const char* fmt, va_list args) { return VScanSecure(in, fmt, args); }

int swscanf(const char16_t* in, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, VScan(in, fmt, args));
}
int swscanf_s(const char16_t* in, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, VScanSecure(in, fmt, args));
}
int _swscanf_l(const char16_t* in, const char16_t* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, VScan(in, fmt, args, locale));
}
int _swscanf_s_l(const char16_t* in, const char16_t* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, VScanSecure(in, fmt, args, locale));
}
int vswscanf(const char16_t* in, const char16_t* fmt, va_list args) { return VScan(in, fmt, args); }
int vswscanf_s(const char16_t* in, const char16_t* fmt, va_list args) {
  return VScanSecure(in, fmt, args);
}

// The _st names are overloaded on the character type, so input and format must both be char or
// both char16_t.
int _stscanf(const char* in, const char* fmt, ...) { QUORIN_FORWARD(fmt, VScan(in, fmt, args)); }
int _stscanf(const char16_t* in, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, VScan(in, fmt, args));
}
int _stscanf_s(const char* in, const char* fmt, ...) {
  QUORIN_FORWARD(fmt, VScanSecure(in, fmt, args));
}
int _stscanf_s(const char16_t* in, const char16_t* fmt, ...) {
  QUORIN_FORWARD(fmt, VScanSecure(in, fmt, args));
}
int _stscanf_l(const char* in, const char* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, VScan(in, fmt, args, locale));
}
int _stscanf_l(const char16_t* in, const char16_t* fmt, _locale_t locale, ...) {
  QUORIN_FORWARD(locale, VScan(in, fmt, args, locale));
}
