/*
 * Converts module file names between their Windows and Linux forms by string work alone, without
 * looking at the file system. The public functions cut off the folder, tell the kind of module
 * from its suffix and reduce the name to a bare stem. Letter case is ignored for ".dll" and ".exe"
 * and when names are compared, while ".so" and "lib" must match exactly.
 */
#include "platform/resources/module_name.h"

#include <cctype>

namespace platform {
namespace {

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the casts.
    if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) !=
        std::tolower(static_cast<unsigned char>(suffix[i]))) {
      return false;
    }
  }
  return true;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && EndsWithNoCase(a, b);
}

// Position of ".so" ending the name or followed by a version (".so.1"), or npos.
std::size_t SharedObjectSuffix(std::string_view base) {
  // The search goes on past a ".so" inside a word: in "a.sock.so.1" the one at 1 is followed by
  // 'c', so the result is 6.
  for (auto pos = base.find(".so"); pos != std::string_view::npos; pos = base.find(".so", pos + 1)) {
    if (pos + 3 == base.size() || base[pos + 3] == '.') return pos;
  }
  return std::string_view::npos;
}

// The module's name without folder, extension and, for shared objects, the "lib" prefix.
std::string_view Stem(std::string_view name) {
  std::string_view base = BaseName(name);
  if (const auto so = SharedObjectSuffix(base); so != std::string_view::npos) {
    base = base.substr(0, so);
    // "lib.so" keeps the stem "lib", as removing the prefix would leave nothing.
    if (base.size() > 3 && base.substr(0, 3) == "lib") base.remove_prefix(3);
    return base;
  }
  if (EndsWithNoCase(base, ".dll") || EndsWithNoCase(base, ".exe")) base.remove_suffix(4);
  return base;
}

}  // namespace

std::string WindowsModuleName(std::string_view path) {
  const std::string_view base = BaseName(path);
  const bool shared = SharedObjectSuffix(base) != std::string_view::npos;
  return std::string(Stem(base)) + (shared ? ".dll" : ".exe");
}

std::string LinuxModuleName(std::string_view name) {
  const std::string_view base = BaseName(name);
  // `base` is the tail of `name`, so the difference in length is the folder with its separator.
  const std::string folder(name.substr(0, name.size() - base.size()));
  if (EndsWithNoCase(base, ".dll")) return folder + "lib" + std::string(Stem(base)) + ".so";
  if (EndsWithNoCase(base, ".exe")) return folder + std::string(Stem(base));
  return std::string(name);
}

bool ModuleNameMatches(std::string_view path, std::string_view name) {
  const std::string_view base = BaseName(path);
  return EqualNoCase(base, name) || EqualNoCase(Stem(base), Stem(name));
}

}  // namespace platform
