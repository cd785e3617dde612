// The form of a locale name ("de-DE", "en-US", "zh-Hans-CN"): a language of two or three
// letters, then subtags of two to eight letters or digits, each after a '-'; at most 84
// characters (LOCALE_NAME_MAX_LENGTH less the NUL). Checked before a locale name becomes part
// of a file name.
#pragma once

#include <string_view>

namespace platform {

bool IsValidLocaleName(std::string_view name);
bool IsValidLocaleName(std::u16string_view name);

}  // namespace platform
