/*
 * Checks the form of a locale name in one pass from left to right, with the same template for
 * narrow and UTF-16 text; it does not check that the language exists.
 */
#include "platform/resources/locale_name.h"

namespace platform {
namespace {

constexpr std::size_t kMaxLength = 84;

template <class Char>
bool IsLetter(Char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

template <class Char>
bool IsLetterOrDigit(Char c) {
  return IsLetter(c) || (c >= '0' && c <= '9');
}

template <class Char>
bool Valid(std::basic_string_view<Char> name) {
  if (name.size() > kMaxLength) return false;
  std::size_t i = 0;
  while (i < name.size() && IsLetter(name[i])) ++i;
  if (i < 2 || i > 3) return false;
  while (i < name.size()) {
    if (name[i++] != '-') return false;
    const std::size_t start = i;
    while (i < name.size() && IsLetterOrDigit(name[i])) ++i;
    // Also rejects a trailing or doubled '-': "en-" leaves start = i = 3, a subtag of length 0.
    // "de-DE" passes with i going from 3 to 5.
    if (i - start < 2 || i - start > 8) return false;
  }
  return true;
}

}  // namespace

bool IsValidLocaleName(std::string_view name) { return Valid(name); }
bool IsValidLocaleName(std::u16string_view name) { return Valid(name); }

}  // namespace platform
