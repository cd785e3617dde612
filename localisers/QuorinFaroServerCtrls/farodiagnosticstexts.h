// The texts of the FARO diagnostics page: its field formats and its error text.
#pragma once

#include "framework/core/mstring.h"

// A date of the device document: seconds since 1 January 1970 in an unsigned 32-bit field
// (dates after 2038 included), as local "%m/%d/%Y"; empty for the property set's "unknown" (all
// bits set, the fresh set's -1) or when the conversion fails.
MString FaroDateText(LONG seconds);

// A length in millimetres with the given number of decimals: "2.0 mm", "0.0123 mm".
MString FaroMillimetreText(double millimetres, int decimals);

// text, and more on a line of its own ("\r\n" line ends).
MString AppendFaroErrorText(const MString& text, const MString& more);
