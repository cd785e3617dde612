// Resource scripts: the text form of a module's string table and version information.
//
//   # a comment line
//   STRING 1044 "Failed to load the language DLL for locale \"${localeName}\"."
//   VERSION
//     FILEVERSION 1,2,3,4
//     PRODUCTVERSION 1,2,0,0
//     FILEFLAGSMASK 0x3F      (optional, default 0x3F)
//     FILEFLAGS 0             (optional, default 0)
//     FILEOS 0x40004          (optional, default VOS_NT_WINDOWS32)
//     FILETYPE 2              (optional, default given by the build: 1 program, 2 library)
//     FILESUBTYPE 0           (optional, default 0)
//     BLOCK "040904E4"
//       VALUE "ProductName" "Quorin API"
//       VALUE "ProductVersion" "1.2"
//     END
//     TRANSLATION 0x0409 1252 (optional; default one pair per BLOCK, in order)
//   END
//
// One statement per line; commas separate like blanks. Numbers are decimal or 0x-hexadecimal.
// Texts are UTF-8 in double quotes with the escapes \n \r \t \a \b \f \v \0 \\ \" \' \xHH,
// \uXXXX and \UXXXXXXXX (the last three name code points). String ids are 0 to 65535 and
// unique; a BLOCK key is eight hexadecimal digits; a name appears once per block.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/resources/version.h"
#include "platform/types/wintypes.h"

namespace platform::resources {

struct VersionValue {
  std::u16string block;  // upper-case hexadecimal
  std::u16string name;
  std::u16string value;
};

struct VersionScript {
  VS_FIXEDFILEINFO fixed{};
  bool fileTypeGiven = false;
  std::vector<DWORD> translations;  // language | code page << 16
  std::vector<VersionValue> values;
};

struct ResourceScript {
  std::map<UINT, std::u16string> strings;
  std::optional<VersionScript> version;
};

// Parses `text`; on failure returns nothing and sets `error` to "line N: reason".
std::optional<ResourceScript> ParseResourceScript(std::string_view text, std::string& error);

}  // namespace platform::resources
