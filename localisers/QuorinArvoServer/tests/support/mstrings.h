// Texts of the driver's tests: MString from and to UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "framework/core/mstring.h"
#include "platform/chars/utf.h"

namespace arvotest {

inline MString T(std::string_view utf8) { return MString(platform::ToTString<TCHAR>(utf8).c_str()); }

inline std::string Utf8(const MString& s) {
  return platform::ToTString<char>(std::basic_string_view<TCHAR>(s, s.GetLength()));
}

}  // namespace arvotest
