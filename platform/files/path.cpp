/*
 * Translates Windows paths by their text alone, without looking at the disk. MapPath sorts a path
 * by its first characters: drive paths and those with one leading backslash are rebuilt under the
 * root folder, while the rest only have their separators changed. An empty result means refused,
 * so callers must test for it.
 */
#include "platform/files/path.h"

#include <strings.h>

#include <vector>

#include "platform/files/root.h"
#include "platform/chars/utf.h"

namespace platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EqualsNoCase(std::string_view a, const char* b) {
  // The view need not end in a null, so the lengths are compared first and bound the comparison.
  return a.size() == std::char_traits<char>::length(b) &&
         strncasecmp(a.data(), b, a.size()) == 0;
}

// Splits on both separators, resolving "." and ".." by their text; ".." at the top is dropped.
std::vector<std::string_view> NormalisedParts(std::string_view rest) {
  // The parts are views into the caller's text, which must outlive them. "a\..\..\b" yields just
  // "b".
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < rest.size()) {
    std::size_t j = i;
    while (j < rest.size() && !IsSeparator(rest[j])) ++j;
    std::string_view part = rest.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  return parts;
}

// `rest` is the path after "X:" and its first separator.
std::string MapDrivePath(char drive, std::string_view rest) {
  std::vector<std::string_view> parts = NormalisedParts(rest);
  std::string out = RootFolder();
  std::size_t first = 0;
  bool onC = drive == 'c' || drive == 'C';
  // Tested after normalising, so "C:\x\..\Temp" also lands in the Temp folder.
  if (onC && !parts.empty() && EqualsNoCase(parts[0], "Temp")) {
    out += "/Temp";
    first = 1;
  } else if (onC && !parts.empty() && EqualsNoCase(parts[0], "ProgramData")) {
    out += "/ProgramData";
    first = 1;
  } else {
    out += "/drives/";
    // Setting bit 0x20 lowers an ASCII letter: 'D' (0x44) becomes 'd' (0x64).
    out += static_cast<char>(drive | 0x20);
  }
  for (std::size_t k = first; k < parts.size(); ++k) {
    out += '/';
    out += parts[k];
  }
  if (!rest.empty() && IsSeparator(rest.back()) && !parts.empty()) out += '/';
  // A bare drive such as "C:\" becomes "<root>/drives/c/". The check above skips empty parts so
  // that the slash is not added twice.
  if (parts.size() == first && first == 0) out += '/';
  return out;
}

}  // namespace

std::string MapPath(std::string_view path) {
  if (path.empty()) return {};
  // Must come before the single-backslash case below, which would otherwise take "\\server" as a
  // path on drive C.
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return {};
  if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
    if (path.size() == 2 || !IsSeparator(path[2])) return {};
    return MapDrivePath(path[0], path.substr(3));
  }
  if (path[0] == '\\') return MapDrivePath('c', path.substr(1));
  std::string out(path);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

std::string MapPath(std::u16string_view path) { return MapPath(Utf16ToUtf8(path)); }

}  // namespace platform
