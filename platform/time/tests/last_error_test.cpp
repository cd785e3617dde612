// The last error: set then got, and errno values mapped to Win32 codes.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/types/winerror.h"

// The second store shows that 0 replaces an earlier error like any other value.
TEST(LastError, SetThenGet) {
  SetLastError(ERROR_ACCESS_DENIED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  SetLastError(0);
  EXPECT_EQ(GetLastError(), 0u);
}

// Samples the table and its fallback: EIO has an entry of its own while EPROTO has none, yet both
// must give ERROR_GEN_FAILURE. EACCES and EPERM check that two errno values may share one code.
TEST(LastError, ErrnoMapsToWin32Codes) {
  struct Case {
    int error;
    LONG code;
  };
  const Case cases[] = {
      {0, ERROR_SUCCESS},
      {ENOENT, ERROR_FILE_NOT_FOUND},
      {ENOTDIR, ERROR_PATH_NOT_FOUND},
      {EACCES, ERROR_ACCESS_DENIED},
      {EPERM, ERROR_ACCESS_DENIED},
      {EBADF, ERROR_INVALID_HANDLE},
      {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
      {EEXIST, ERROR_ALREADY_EXISTS},
      {EINVAL, ERROR_INVALID_PARAMETER},
      {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
      {ENOSPC, ERROR_DISK_FULL},
      {ENOTEMPTY, ERROR_DIR_NOT_EMPTY},
      {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
      {EPIPE, ERROR_BROKEN_PIPE},
      {ETIMEDOUT, ERROR_TIMEOUT},
      {EIO, ERROR_GEN_FAILURE},
      {EPROTO, ERROR_GEN_FAILURE},
  };
  for (const Case& c : cases) {
    // EXPECT lets the remaining rows run after a mismatch, and the errno in the message tells
    // which row failed, since they all share this line.
    EXPECT_EQ(platform::Win32ErrorFromErrno(c.error), static_cast<DWORD>(c.code)) << "errno " << c.error;
  }
}
