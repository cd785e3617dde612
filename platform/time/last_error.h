// The per-thread last error of Win32 calls, and the mapping of errno values onto Win32 codes.
#pragma once

#include "platform/types/wintypes.h"

DWORD GetLastError();
void SetLastError(DWORD error);

namespace platform {

// The Win32 error code for errno value `error`: 0 for 0, ERROR_GEN_FAILURE for an errno
// without a closer code. EEXIST gives ERROR_ALREADY_EXISTS (callers creating files that
// must not exist report ERROR_FILE_EXISTS themselves).
DWORD Win32ErrorFromErrno(int error);

}  // namespace platform
