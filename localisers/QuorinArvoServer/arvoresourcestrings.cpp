/*
 * Parses the small texts that place the joint markers and the prompt, and works out which unwind
 * marker a joint needs. ScanIntegers walks a format and a text side by side and stops at the first
 * mismatch; the list parsers build their format with JoinedFormat and fill their results with
 * zeros first, so a short or broken text still gives the requested number of entries.
 */
#include "localisers/QuorinArvoServer/arvoresourcestrings.h"

#include <climits>
#include <cstdlib>

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f'; }

std::size_t SkipBlanks(std::u16string_view text, std::size_t at) {
  while (at < text.size() && IsBlank(text[at])) ++at;
  return at;
}

// A decimal integer with optional sign at `at` (after blanks); false when there is no digit.
// Values beyond the int range are clamped.
bool ReadInteger(std::u16string_view text, std::size_t& at, int& value) {
  std::size_t i = SkipBlanks(text, at);
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  if (i >= text.size() || text[i] < u'0' || text[i] > u'9') return false;
  long long magnitude = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    // Once past INT_MAX further digits are consumed but not added, so the sum cannot overflow;
    // 99999999999 stops at 9999999999 and is clamped to 2147483647.
    if (magnitude <= INT_MAX) magnitude = magnitude * 10 + (text[i] - u'0');
  }
  const long long signedValue = negative ? -magnitude : magnitude;
  value = static_cast<int>(signedValue < INT_MIN ? INT_MIN : signedValue > INT_MAX ? INT_MAX : signedValue);
  // Moved on success alone, so a failed read leaves the caller's position where it was.
  at = i;
  return true;
}

// JoinedFormat("%d,%d", 2) gives "%d,%d|%d,%d", without a trailing bar.
std::string JoinedFormat(const char* item, int count) {
  std::string format;
  for (int i = 0; i < count; ++i) {
    if (i > 0) format += '|';
    format += item;
  }
  return format;
}

}  // namespace

// For "10,20|30" and the format "%d,%d|%d,%d" the result is 3 and values[3] keeps what it held.
// Blanks are skipped before a number but not before a literal, so "10 ,20" ends after 10.
int ScanIntegers(std::u16string_view text, std::string_view format, int* values, int capacity) {
  std::size_t at = 0;
  int read = 0;
  for (std::size_t f = 0; f < format.size(); ++f) {
    if (format[f] == '%' && f + 1 < format.size() && format[f + 1] == 'd') {
      if (read >= capacity || !ReadInteger(text, at, values[read])) return read;
      ++read;
      ++f;
    } else if (IsBlank(static_cast<char16_t>(format[f]))) {
      at = SkipBlanks(text, at);
    } else {
      if (at >= text.size() || text[at] != static_cast<char16_t>(format[f])) return read;
      ++at;
    }
  }
  return read;
}

std::vector<stSkyPoint> ParsePositionPairs(std::u16string_view text, int count) {
  std::vector<int> values(static_cast<std::size_t>(2 * count), 0);
  ScanIntegers(text, JoinedFormat("%d,%d", count), values.data(), 2 * count);
  std::vector<stSkyPoint> points(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) points[i] = {values[2 * i], values[2 * i + 1]};
  return points;
}

std::vector<int> ParseFlags(std::u16string_view text, int count) {
  std::vector<int> values(static_cast<std::size_t>(count), 0);
  ScanIntegers(text, JoinedFormat("%d", count), values.data(), count);
  return values;
}

stSkyPoint ParsePromptPosition(std::u16string_view text) {
  int values[4] = {};
  ScanIntegers(text, "%d,%d,%d,%d", values, 4);
  return {values[0], values[1]};
}

stSkyFont ParsePromptFont(std::u16string_view text) {
  stSkyFont font;
  const std::size_t comma = text.find(u',');
  // Without a comma the position is npos and substr takes the whole text.
  font.family = std::u16string(text.substr(0, comma));
  if (comma != std::u16string_view::npos) {
    int size = 0;
    if (ScanIntegers(text.substr(comma + 1), "%d", &size, 1) == 1 && size > 0) font.points = size;
  }
  return font;
}

// Joint 2 with winding 0x00030004, direction true and factor 0.5 has count 3 and limit 4: 300, no
// 10 as the signs agree, and 2 since 4 * 0.5 < 3, so 302. Winding 0xFFFC0004 has count -4 and
// gives 313.
int UnwindJointCode(int joint, unsigned winding, bool direction, double zoneFactor) {
  const int count = static_cast<short>(winding >> 16);
  const int limit = static_cast<int>(winding & 0xFFFFu);
  if (count == 0) return 0;
  int code = (joint + 1) * 100;
  if ((count > 0) != direction) code += 10;
  const int magnitude = std::abs(count);
  if (magnitude >= limit) return code + 3;
  if (limit * zoneFactor < magnitude) return code + 2;
  return code + 1;
}
