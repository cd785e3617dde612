/*
 * Turns an errno value into a Win32 last error, using stat on the parent folder to tell a missing
 * folder from a missing file.
 */
#include "platform/files/errors.h"

#include <cerrno>
#include <sys/stat.h>

namespace platform::files {

void SetErrorFromErrno(int error, const std::string& path) {
  if (error == ENOENT && !path.empty()) {
    auto slash = path.find_last_of('/');
    // A slash at position 0 means the parent is the root, which needs no check.
    if (slash != std::string::npos && slash > 0) {
      struct stat st {};
      std::string folder = path.substr(0, slash);
      if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        SetLastError(static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
        return;
      }
    }
  }
  SetLastError(Win32ErrorFromErrno(error));
}

}  // namespace platform::files
