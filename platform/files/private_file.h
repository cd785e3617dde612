// Safe creation of files that hold process memory or logs (dumps, flow-log dumps, logs).
#pragma once

#include <string_view>

namespace platform {

enum class PrivateFileMode { Truncate, Append };

// Opens `path` (through MapPath) for writing: created 0600 when missing, a symbolic link at the
// path refused (O_NOFOLLOW), an existing file accepted only when it is a regular file owned by
// this user, and then set to 0600. Folders are not created (see _mkdir). Returns the descriptor,
// or -1 with errno set (ELOOP for a link, EACCES for a file of another user, EINVAL for a path
// that maps to nothing).
int CreatePrivateFile(std::string_view path, PrivateFileMode mode, bool readable = false);
int CreatePrivateFile(std::u16string_view path, PrivateFileMode mode, bool readable = false);

}  // namespace platform
