// The printf engine shared by the narrow and wide entry points.
#pragma once

#include <cstdarg>

#include "platform/format/locales.h"
#include "platform/format/output.h"

namespace platform::format_detail {

// Formats fmt into out; false for an invalid format or an output past INT_MAX units.
bool FormatInto(Output<char>& out, const char* fmt, va_list args, const Locale& locale);
bool FormatInto(Output<char16_t>& out, const char16_t* fmt, va_list args, const Locale& locale);

}  // namespace platform::format_detail
