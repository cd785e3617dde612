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
//   BITMAP 130 "pictures/step1.bmp"    a file, relative to the script's folder: RT_BITMAP
//   ICON 223 "app.ico"                 the whole icon file: RT_GROUP_ICON
//   PNG 249 "hint.png"                 type "PNG"
//   WAVE 12 "blip.wav"                 type "WAVE"
//   DIALOG 203 0 0 409 260             id, then x y cx cy in dialog units: RT_DIALOG
//     CAPTION "Hardware configuration"   (optional)
//     STYLE 0x80C800C4                   (optional, default 0)
//     EXSTYLE 0x10000                    (optional, default 0)
//     FONT 8 "MS Shell Dlg"              (optional)
//     CONTROL "OK" 1 "Button" 0x50010001 7 7 50 14 [exstyle]
//     CONTROL "" 208 "{8856F961-340A-11D0-A96B-00C04FD705A2}" 0x50010000 7 30 100 80
//   END
//
// One statement per line; commas separate like blanks. Numbers are decimal or 0x-hexadecimal.
// Texts are UTF-8 in double quotes with the escapes \n \r \t \a \b \f \v \0 \\ \" \' \xHH,
// \uXXXX and \UXXXXXXXX (the last three name code points). String ids are 0 to 65535 and
// unique; a BLOCK key is eight hexadecimal digits; a name appears once per block. Resource ids
// are 1 to 65535, unique per type; control ids are unique within a dialog except 0xFFFF, which
// static texts and frames share (dialog_template.h).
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

// One resource of a kind other than strings and version. A type is a number (RT_BITMAP) or,
// when typeId is 0, a name in upper case ("PNG").
struct ResourceItem {
  UINT typeId = 0;
  std::u16string typeName;
  UINT id = 0;
  std::string file;   // as the script names it; empty once read or for a dialog
  std::string bytes;  // the file's content, or the encoded dialog template
};

struct ResourceScript {
  std::map<UINT, std::u16string> strings;
  std::optional<VersionScript> version;
  std::vector<ResourceItem> items;  // in script order
};

// Parses `text`; on failure returns nothing and sets `error` to "line N: reason". The files
// items name are not read (see ReadResourceFiles).
std::optional<ResourceScript> ParseResourceScript(std::string_view text, std::string& error);

// Reads the file of each item, relative to `folder`, and adds its path to `read`. False, with
// "<kind> <id>: cannot read <path>" in `error`, for a file that cannot be read.
bool ReadResourceFiles(ResourceScript& script, const std::string& folder,
                       std::vector<std::string>& read, std::string& error);

// The script's name of an item's kind: "BITMAP", "ICON", "PNG", "WAVE" or "DIALOG".
std::string ResourceKindName(const ResourceItem& item);

}  // namespace platform::resources
