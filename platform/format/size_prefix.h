// The argument-size prefix of a printf or scanf conversion (h, hh, l, ll, L, w, j, z, t, I,
// I32, I64), shared by the formatter and the scanner.
#pragma once

namespace platform::format_detail {

enum class Size {
  kNone,
  kChar,
  kShort,
  kLong,
  kLongLong,
  kLongDouble,
  kInt32,
  kInt64,
  kPtr,
  kWide
};

// Reads the prefix at p, moving p past it; kNone when there is none.
template <class C>
Size ReadSizePrefix(const C*& p) {
  const C c = *p;
  if (c == C('h') || c == C('l')) {
    const bool twice = p[1] == c;
    p += twice ? 2 : 1;
    if (c == C('h')) return twice ? Size::kChar : Size::kShort;
    return twice ? Size::kLongLong : Size::kLong;
  }
  if (c == C('L') || c == C('w') || c == C('j') || c == C('z') || c == C('t')) {
    ++p;
    if (c == C('L')) return Size::kLongDouble;
    if (c == C('w')) return Size::kWide;
    return c == C('j') ? Size::kInt64 : Size::kPtr;
  }
  if (c != C('I')) return Size::kNone;
  ++p;
  if (p[0] == C('6') && p[1] == C('4')) {
    p += 2;
    return Size::kInt64;
  }
  if (p[0] == C('3') && p[1] == C('2')) {
    p += 2;
    return Size::kInt32;
  }
  return Size::kPtr;
}

}  // namespace platform::format_detail
