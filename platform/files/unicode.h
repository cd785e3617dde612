// UTF-16 <-> UTF-8 for the wide forms of the file functions (file names, folder paths).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Unpaired surrogates and malformed bytes become U+FFFD.
std::string PathToUtf8(std::u16string_view text);
std::u16string PathToUtf16(std::string_view text);

}  // namespace platform
