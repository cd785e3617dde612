#include "platform/files/root.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string RootFolder() {
  if (const char* env = std::getenv("QUORIN_ROOT"); env && *env) return env;
  if (geteuid() == 0) return "/var/lib/quorin";
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : "/tmp") + "/.local/share/quorin";
}

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !EnsurePrivateFolder(path.substr(0, slash))) {
    return false;
  }
  if (mkdir(path.c_str(), 0700) == 0 || errno == EEXIST) {
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  }
  return false;
}

}  // namespace platform
