/*
 * Prints the value and reads it back, adding a digit until the result is finite; the largest
 * double goes from 14 to 16.
 */
#include "framework/filers/mrealtext.h"

#include <cmath>
#include <string>

#include "platform/format/convert.h"
#include "platform/format/printf.h"

int MRealTextDigits(double value, int digits) {
  if (!std::isfinite(value)) return digits;
  for (; digits < 16; ++digits) {
    const std::string text = platform::Format("%.*e", digits, value);
    if (std::isfinite(_strtod_l(text.c_str(), nullptr, nullptr))) break;
  }
  return digits;
}
