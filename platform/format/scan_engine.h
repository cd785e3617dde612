// The scanf engine shared by the narrow and wide entry points.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "platform/format/locales.h"

namespace platform::format_detail {

// Scans `in` by `fmt`. `secure` selects the _s forms, where each %s, %c and %[ pointer is
// followed by the capacity of its buffer (an unsigned, in units). Returns the number of fields
// assigned; EOF when the input ends before the first conversion; -1 with errno EINVAL for an
// invalid format.
int ScanFrom(const char* in, const char* fmt, va_list args, const Locale& locale, bool secure);
int ScanFrom(const char16_t* in, const char16_t* fmt, va_list args, const Locale& locale,
             bool secure);

// Takes the text of a floating-point number at `pos` (at most `width` units, 0 for no limit,
// `point` as decimal point) and returns it with a '.' decimal point: digits with an optional
// point and exponent, or "inf", "infinity", "nan", "nan(chars)", with a sign. Returns empty,
// leaving pos where no number starts, when there is none.
std::string TakeFloatText(const char*& pos, std::size_t width, char point);
std::string TakeFloatText(const char16_t*& pos, std::size_t width, char point);

}  // namespace platform::format_detail
