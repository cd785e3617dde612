#include "platform/files/root.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace platform {

namespace {

// The user's home folder: HOME, else the user's record; empty when neither gives one.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  const passwd* user = getpwuid(geteuid());
  return user && user->pw_dir && *user->pw_dir ? user->pw_dir : std::string();
}

// Creates path and its missing parents (mode 0700); existing ones stay as they are.
bool EnsureFolder(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  auto slash = path.find_last_of('/');
  if (slash != std::string::npos && slash > 0 && !EnsureFolder(path.substr(0, slash))) {
    return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string RootFolder() {
  if (const char* env = std::getenv("QUORIN_ROOT"); env && *env) return env;
  if (geteuid() == 0) return "/var/lib/quorin";
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : home + "/.local/share/quorin";
}

bool EnsurePrivateFolder(const std::string& path) {
  if (path.empty() || !EnsureFolder(path)) return false;
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

}  // namespace platform
