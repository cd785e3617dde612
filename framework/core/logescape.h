// Texts that go into a log line (log records, flow-log names) with their control characters
// escaped, so that one text always stays on one line and can never forge another line or
// field: line feed, carriage return and tab become \n, \r and \t, other C0 controls and DEL
// \xHH; the wide build also escapes the C1 controls and the line and paragraph separators
// (U+2028, U+2029) as \uHHHH. Every other character, the backslash included, is kept.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/mstring.h"

MString EscapeLogText(const MString& text);
// The narrow form of the flow-log names: bytes below 0x20 and 0x7F are escaped.
std::string EscapeLogText(std::string_view text);
