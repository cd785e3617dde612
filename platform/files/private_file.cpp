/*
 * Opens a file first and checks it afterwards through the descriptor, so the checks apply to the
 * very file that was opened. Content is cut only once they have passed.
 */
#include "platform/files/private_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/files/path.h"
#include "platform/chars/utf.h"

namespace platform {
namespace {

// Takes the error by value because close may overwrite errno.
int Refuse(int fd, int error) {
  ::close(fd);
  errno = error;
  return -1;
}

}  // namespace

int CreatePrivateFile(std::string_view path, PrivateFileMode mode, bool readable) {
  std::string mapped = MapPath(path);
  if (mapped.empty()) {
    errno = EINVAL;
    return -1;
  }
  // O_NONBLOCK keeps open from waiting on a FIFO. O_TRUNC is left out so that a file refused below
  // keeps its content.
  int flags = (readable ? O_RDWR : O_WRONLY) | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
  flags |= mode == PrivateFileMode::Truncate ? 0 : O_APPEND;
  int fd = ::open(mapped.c_str(), flags, 0600);
  if (fd < 0) return -1;
  struct stat st {};
  if (fstat(fd, &st) != 0) return Refuse(fd, errno);
  if (!S_ISREG(st.st_mode)) return Refuse(fd, EINVAL);
  if (st.st_uid != geteuid()) return Refuse(fd, EACCES);
  if ((st.st_mode & 0777) != 0600 && fchmod(fd, 0600) != 0) return Refuse(fd, errno);
  if (mode == PrivateFileMode::Truncate && ftruncate(fd, 0) != 0) return Refuse(fd, errno);
  // Non-blocking mode served only the open, so the caller gets the descriptor without it.
  int status = fcntl(fd, F_GETFL);
  if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return Refuse(fd, errno);
  return fd;
}

int CreatePrivateFile(std::u16string_view path, PrivateFileMode mode, bool readable) {
  return CreatePrivateFile(Utf16ToUtf8(path), mode, readable);
}

}  // namespace platform
