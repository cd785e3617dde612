/*
 * Converts single code points between UTF-8 or UTF-16 units and char32_t, and finds where a cut
 * buffer still ends on a whole character. Decoding replaces malformed input with U+FFFD and still
 * advances by at least one unit, so a caller's loop makes progress. Encoding applies the same
 * replacement to values that are not valid code points. ToUtf8 chains the two, one code point at a
 * time. Nothing here keeps state between calls.
 */
#include "platform/format/utf.h"

namespace platform::format_detail {

namespace {

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Length of the sequence a lead byte announces, 0 for a byte that cannot start one.
std::size_t SequenceLength(unsigned char b) {
  if (b < 0x80) return 1;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII; leads above F4
  // would pass U+10FFFF.
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::size_t Decode(const char* s, std::size_t avail, char32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  std::size_t len = SequenceLength(p[0]);
  if (len == 1) {
    cp = p[0];
    return 1;
  }
  // Just one byte is taken, so the rest of a cut sequence is decoded by the following calls.
  if (len == 0 || len > avail) {
    cp = kReplacement;
    return 1;
  }
  // The shift leaves the payload bits of the lead: 0x1F for length 2, 0x0F for 3 and 0x07 for 4.
  char32_t v = p[0] & (0x7F >> len);
  for (std::size_t i = 1; i < len; ++i) {
    if (!IsContinuation(p[i])) {
      cp = kReplacement;
      // The offending byte is not consumed; it may be a NUL or the start of the next character.
      return i;
    }
    v = (v << 6) | (p[i] & 0x3F);
  }
  // Smallest value that needs each length, indexed by len. E0 80 80 yields 0, below 0x800, and is
  // refused as overlong.
  static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
  bool bad = v < kMin[len] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF);
  cp = bad ? kReplacement : v;
  return len;
}

std::size_t Decode(const char16_t* s, std::size_t avail, char32_t& cp) {
  char16_t u = s[0];
  if (u < 0xD800 || u > 0xDFFF) {
    cp = u;
    return 1;
  }
  if (u <= 0xDBFF && avail >= 2 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
    cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (s[1] - 0xDC00);
    return 2;
  }
  cp = kReplacement;
  return 1;
}

std::size_t Encode(char32_t cp, char* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

std::size_t Encode(char32_t cp, char16_t* out) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x10000) {
    out[0] = static_cast<char16_t>(cp);
    return 1;
  }
  cp -= 0x10000;
  out[0] = static_cast<char16_t>(0xD800 + (cp >> 10));
  out[1] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  return 2;
}

// Steps back at most four bytes to the last lead and drops its sequence if it runs past n. For 61
// E2 82 the lead at 1 needs three bytes, so the result is 1. Malformed tails are kept, leaving
// them to Decode.
std::size_t WholeUnits(const char* s, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  std::size_t lead = n;
  while (lead > 0 && n - lead < 4) {
    --lead;
    if (!IsContinuation(p[lead])) break;
  }
  if (lead == n) return n;
  std::size_t len = SequenceLength(p[lead]);
  return len != 0 && lead + len > n ? lead : n;
}

std::size_t WholeUnits(const char16_t* s, std::size_t n) {
  return n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF ? n - 1 : n;
}

std::string ToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp;
    i += Decode(s.data() + i, s.size() - i, cp);
    char units[4];
    // Encode fills units while the arguments are evaluated, before append reads them.
    out.append(units, Encode(cp, units));
  }
  return out;
}

}  // namespace platform::format_detail
