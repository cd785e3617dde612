// Key and value names: case-insensitive comparison that keeps the case as created, and the
// splitting of key paths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types/wintypes.h"

namespace platform::registry {

constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
constexpr size_t kMaxKeyDepth = 512;

// The upper-case form used to compare names (ASCII, Latin-1, Latin Extended-A, basic Greek and
// Cyrillic; other characters compare as they are).
char16_t FoldNameChar(char16_t c);

int CompareNames(std::u16string_view a, std::u16string_view b);
inline bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  return CompareNames(a, b) == 0;
}

// Splits "A\B\C" into its components (null or empty: none; one trailing backslash is allowed).
// ERROR_BAD_PATHNAME for a leading backslash or an empty component, ERROR_INVALID_PARAMETER for
// a component longer than kMaxKeyNameLength.
LONG SplitKeyPath(std::u16string_view path, std::vector<std::u16string>* components);

}  // namespace platform::registry
