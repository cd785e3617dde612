// The diagnostic access word.
#include "localisers/QuorinOcmmDriver/orbis/orbisaccessword.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/path.h"

namespace {

// Fetches the diagnostic access word from its file, falling back to a built-in one only when the
// open fails with ENOENT. The file is opened first and examined through its descriptor, so the
// checks and the read concern the same file.
constexpr const char* kShippedAccessWord = "vandelo";
constexpr std::size_t kMaxAccessWordBytes = 256;

}  // namespace

std::string OrbisDiagnosticAccessWord() {
  const std::string path = platform::MapPath(kOrbisAccessWordFile);
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? kShippedAccessWord : std::string();
  struct stat st {};
  std::string word;
  // The mask 077 covers the permission bits of group and others: mode 0600 passes, 0640 does not.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) &&
      (st.st_mode & 077) == 0) {
    char buffer[kMaxAccessWordBytes];
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n > 0) word.assign(buffer, static_cast<std::size_t>(n));
    // A plain memset here could be optimised away, as the buffer is not used again.
    explicit_bzero(buffer, sizeof(buffer));
  }
  ::close(fd);
  const std::size_t end = word.find_first_of("\r\n");
  if (end != std::string::npos) word.resize(end);
  return word;
}
