// Windows-style paths on this platform.
//
// MapPath turns a path as Windows code writes it into the Linux path it stands for:
//   - `\` and `/` are both separators; the result uses `/`.
//   - "C:\Temp\..."        -> <root>/Temp/...
//   - "C:\ProgramData\..." -> <root>/ProgramData/...   (both names match in any letter case)
//   - any other drive-absolute path "X:\..." -> <root>/drives/x/...
//   - a path that starts with a single `\` is rooted on drive C, as on Windows.
//   - in drive paths "." and ".." are resolved by their text and never climb above the drive.
//   - relative paths stay relative; Linux absolute paths ("/...") pass through.
//   - UNC and device paths ("\\server\share", "\\?\..."), and drive-relative paths ("C:x") are
//     refused: the result is empty.
// <root> is platform::RootFolder().
#pragma once

#include <string>
#include <string_view>

namespace platform {

std::string MapPath(std::string_view path);
std::string MapPath(std::u16string_view path);

}  // namespace platform
