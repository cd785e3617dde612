#include "platform/com/servercommand.h"

#include <cctype>
#include <string_view>

namespace platform {

namespace {

bool SwitchIs(std::string_view arg, std::string_view name) {
  if (arg.empty() || (arg.front() != '/' && arg.front() != '-')) return false;
  arg.remove_prefix(1);
  if (arg.size() != name.size()) return false;
  for (size_t i = 0; i < arg.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(arg[i])) !=
        std::tolower(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::optional<HRESULT> HandleServerCommandLine(int argc, const char* const* argv,
                                               CAtlModule& module) {
  for (int i = 1; i < argc; ++i) {
    if (!argv[i]) continue;
    if (SwitchIs(argv[i], "RegServer")) return module.RegisterServer(ServerKind::LocalServer);
    if (SwitchIs(argv[i], "UnregServer")) return module.UnregisterServer(ServerKind::LocalServer);
  }
  return std::nullopt;
}

}  // namespace platform
