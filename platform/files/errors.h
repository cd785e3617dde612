// Last-error helpers shared by the file functions.
#pragma once

#include <string>

#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

namespace platform::files {

// Sets the last error from errno; ENOENT becomes ERROR_PATH_NOT_FOUND when `path`'s folder is
// missing, as Windows tells the two apart.
void SetErrorFromErrno(int error, const std::string& path = {});

// Sets `code` as last error and returns `result`.
template <class T>
T Fail(LONG code, T result) {
  SetLastError(static_cast<DWORD>(code));
  return result;
}

}  // namespace platform::files
