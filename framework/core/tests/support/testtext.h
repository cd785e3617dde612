// Text conversions of the tests: UTF-8 literals to MString in either character build, and
// framework text back to UTF-8 for comparisons and messages.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"
#include "platform/chars/utf.h"

namespace testtext {

inline MString T(std::string_view utf8) {
  return MString(platform::ToTString<TCHAR>(utf8).c_str());
}

// Up to the first NUL.
inline std::string U8(const TCHAR* text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text));
}

// The whole string, embedded NULs included.
inline std::string Utf8(const MString& text) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(text, text.GetLength()));
}

}  // namespace testtext
