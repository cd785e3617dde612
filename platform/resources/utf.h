// UTF-8 <-> UTF-16 for resource texts, module paths and version values.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace platform::resources {

// Strict conversion: malformed UTF-8 gives no result.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

// The longest prefix of `text` of at most `max` units that does not split a character.
std::size_t WholeCharPrefix(std::string_view text, std::size_t max);
std::size_t WholeCharPrefix(std::u16string_view text, std::size_t max);

}  // namespace platform::resources
