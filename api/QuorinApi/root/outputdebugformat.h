// Formatted diagnostics for the debugger output channel: the format and its arguments, as
// printf formats them, into a text of at most 2047 characters (a longer text is cut there).
#pragma once

#include <cstdarg>

#include "platform/types/wintypes.h"

void OutputDebugFormatV(LPCWSTR format, va_list args);
// The narrow form: the format is converted to wide characters first; the arguments are read
// as by the wide form.
void OutputDebugFormatV(LPCSTR format, va_list args);
