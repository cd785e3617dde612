// Texts of the tagged XML filers: the document holds UTF-8, the filers' tags and values are
// MString (UTF-16 in the wide build), and the number forms of the tagged XML document.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/mstring.h"

std::string MTaggedXmlToUtf8(const MString& text);
MString MTaggedXmlFromUtf8(std::string_view text);
// Scientific notation with `digits` digits after the point (more for the values that would
// otherwise read back as infinity, MRealTextDigits) and a three-digit exponent in the classic
// locale: 1.5 with 15 digits is "1.500000000000000e+000".
std::string MTaggedXmlFormatReal(double value, int digits);
