// The texts of the FARO diagnostics page: its fields read from the driver's property document,
// their formats, and its error text.
#pragma once

#include <array>

#include "framework/core/mstring.h"

// The page's read-only fields, in the order of FaroFieldTexts: the driver's description,
// version and FARO USB driver version; the arm's type, serial number, joints, calibration and
// certification dates; the probe's type, name, radius, calibration date, two sigma and maximum
// error.
inline constexpr std::array<int, 14> kFaroFieldIds = {203, 204, 205, 206, 207, 209, 210,
                                                      211, 208, 212, 213, 214, 215, 216};
using FaroFieldTexts = std::array<MString, 14>;

// The fields of a FARO driver's property document (its driver and device sets); raises as
// MPropertiesHelper::ReadXML does for a document that is not one.
FaroFieldTexts FaroFieldsFromProperties(const MString& xml);

// A date of the device document: seconds since 1 January 1970 in an unsigned 32-bit field
// (dates after 2038 included), as local "%m/%d/%Y"; empty for the property set's "unknown" (all
// bits set, the fresh set's -1) or when the conversion fails.
MString FaroDateText(LONG seconds);
// A length in millimetres with the given number of decimals: "2.0 mm", "0.0123 mm".
MString FaroMillimetreText(double millimetres, int decimals);
// text, and more on a line of its own ("\r\n" line ends).
MString AppendFaroErrorText(const MString& text, const MString& more);
