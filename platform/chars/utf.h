// UTF-8 <-> UTF-16 conversion of whole strings. Ill-formed input (bad or cut-short UTF-8
// sequences, unpaired surrogates) becomes U+FFFD, one per ill-formed subsequence; nothing beyond
// the view is read, and embedded NULs are converted like any other character.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Text of either encoding as a string of character type C (char: UTF-8, char16_t: UTF-16),
// e.g. ToTString<TCHAR>(name) or ToTString<char>(tcharText).
template <class C>
std::basic_string<C> ToTString(std::string_view utf8) {
  static_assert(std::is_same_v<C, char> || std::is_same_v<C, char16_t>);
  if constexpr (std::is_same_v<C, char>) {
    return std::string(utf8);
  } else {
    return Utf8ToUtf16(utf8);
  }
}

template <class C>
std::basic_string<C> ToTString(std::u16string_view utf16) {
  static_assert(std::is_same_v<C, char> || std::is_same_v<C, char16_t>);
  if constexpr (std::is_same_v<C, char16_t>) {
    return std::u16string(utf16);
  } else {
    return Utf16ToUtf8(utf16);
  }
}

}  // namespace platform
