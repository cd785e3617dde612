// The fixed table of known locales behind platform::Locale.
#pragma once

#include <string>
#include <string_view>

namespace platform {

struct LocaleEntry {
  std::string name;      // Windows name, "de-DE"; "C" for the classic entry
  std::string posix;     // "de_DE"
  std::string english;   // "German_Germany"
  std::string language;  // "German" on the entry a bare language name selects, else empty
  char decimal_point;
  std::string thousands;  // UTF-8
  std::string grouping;
};

const LocaleEntry& ClassicEntry();

// The entry a Windows or POSIX locale name selects (code page and "@modifier" suffixes
// allowed), or null. The empty name is not looked up here.
const LocaleEntry* FindLocaleEntry(std::string_view name);

}  // namespace platform
