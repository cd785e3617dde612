/*
 * Folds, orders and splits registry names. CompareNames defines the order in which subkeys are
 * searched and inserted, so both must use the same folding.
 */
#include "platform/registry/names.h"

#include "platform/types/winerror.h"

namespace platform::registry {

char16_t FoldNameChar(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - 0x20) : c;
  if (c < 0x100) {
    if (c == 0xFF) return 0x178;
    // Lower case lies 0x20 above upper case here, so 0xE9 gives 0xC9; 0xF7 is the division sign
    // and has no case.
    if (c >= 0xE0 && c != 0xF7) return static_cast<char16_t>(c - 0x20);
    if (c == 0xB5) return 0x39C;
    return c;
  }
  if (c < 0x180) {
    // Latin Extended-A: pairs of upper and lower case, except a few letters without a pair.
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x178 || c == 0x17F) return c;
    // In these two ranges capitals have odd codes (0x13A gives 0x139); elsewhere in the block they
    // are even (0x101 gives 0x100).
    bool odd_upper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    bool lower = odd_upper ? (c % 2 == 0) : (c % 2 == 1);
    return lower ? static_cast<char16_t>(c - 1) : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 0x20);
  // Final sigma folds to the same capital as 0x3C3, so both forms compare equal.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 0x50);
  return c;
}

int CompareNames(std::u16string_view a, std::u16string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldNameChar(a[i]);
    char16_t y = FoldNameChar(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* components) {
  components->clear();
  if (path.empty()) return ERROR_SUCCESS;
  if (path.front() == u'\\') return ERROR_BAD_PATHNAME;
  if (path.back() == u'\\') path.remove_suffix(1);
  size_t start = 0;
  // With `<=`, a path still ending in a backslash after the one allowed is removed gets a last
  // empty component and is refused.
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end == start) return ERROR_BAD_PATHNAME;
    if (end - start > kMaxKeyNameLength) return ERROR_INVALID_PARAMETER;
    components->emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
