/*
 * Turns a client's file name into components below the installation folder, then reads or replaces
 * that file through folder descriptors. Read and Replace both call Components first and OpenParent
 * second, and act on the last component relative to the descriptor returned, which they must
 * close. Refused reports a name or file type that is not accepted, Failed an operation that did
 * not succeed.
 */
#include "scanserver/Ostra/mconfigurationroot.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include "platform/files/path.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

// Empty parts are kept, so that Components can refuse them: "a//b" gives "a", "", "b", and "a/"
// gives "a", "".
std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

bool IsAbsolute(const std::string& name) {
  // A lone "/" is too short to count as absolute; it splits into two empty parts and is refused as
  // a relative name.
  return name.size() >= 2 && (name[1] == ':' || name[0] == '/' || name[0] == '\\');
}

}  // namespace

std::string MConfigurationRoot::Folder() {
  const std::string file = platform::MapPath(std::string_view(kDefaultConfigurationFile));
  // The installation folder holds the Configuration folder of the default file.
  const std::string configuration = file.substr(0, file.rfind('/'));
  return configuration.substr(0, configuration.rfind('/'));
}

bool MConfigurationRoot::Components(const std::string& name, std::vector<std::string>* components) {
  std::string relative = name;
  if (IsAbsolute(name)) {
    // Absolute names are compared as written, before anything could resolve their "..".
    for (const std::string& part : Split(name)) {
      if (part == "..") return false;
    }
    const std::string mapped = platform::MapPath(std::string_view(name));
    // The trailing slash keeps out siblings that share the prefix: with root "/r/app/", the name
    // "/r/app2/x" does not match. The root folder itself does not match either.
    const std::string root = Folder() + "/";
    if (mapped.compare(0, root.size(), root) != 0) return false;
    relative = mapped.substr(root.size());
  }
  components->clear();
  for (const std::string& part : Split(relative)) {
    if (part == ".") continue;
    if (part.empty() || part == "..") return false;
    components->push_back(part);
  }
  return !components->empty();
}

int MConfigurationRoot::OpenParent(const std::vector<std::string>& components) {
  int folder = open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // Stops before the last component, which the caller opens itself; a single component returns the
  // root's descriptor. O_NOFOLLOW guards just the final part of a path, hence one openat per
  // folder.
  for (size_t i = 0; folder >= 0 && i + 1 < components.size(); ++i) {
    const int next =
        openat(folder, components[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    close(folder);
    folder = next;
  }
  return folder;
}

MConfigurationRoot::Result MConfigurationRoot::Read(const std::string& name,
                                                    std::vector<unsigned char>* bytes) {
  std::vector<std::string> components;
  if (!Components(name, &components)) return Result::Refused;
  const int folder = OpenParent(components);
  if (folder < 0) return errno == ELOOP || errno == ENOTDIR ? Result::Refused : Result::Failed;
  const int file = openat(folder, components.back().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  // Saved before close, which may change errno.
  const int openError = errno;
  close(folder);
  if (file < 0) return openError == ELOOP ? Result::Refused : Result::Failed;
  bytes->clear();
  constexpr size_t kBlock = 1 << 16;
  bool ok = true;
  for (;;) {
    // Grows by 65536 bytes, then trims to what arrived: a 70000-byte file may come as 65536 and
    // 4464, and a read of 0 ends it. After an error, the bytes already read stay in the vector.
    const size_t at = bytes->size();
    bytes->resize(at + kBlock);
    const ssize_t n = read(file, bytes->data() + at, kBlock);
    if (n <= 0) {
      bytes->resize(at);
      ok = n == 0;
      break;
    }
    bytes->resize(at + static_cast<size_t>(n));
  }
  close(file);
  return ok ? Result::Done : Result::Failed;
}

MConfigurationRoot::Result MConfigurationRoot::Replace(const std::string& name,
                                                       const unsigned char* bytes, size_t size) {
  std::vector<std::string> components;
  if (!Components(name, &components)) return Result::Refused;
  const int folder = OpenParent(components);
  if (folder < 0) return errno == ELOOP || errno == ENOTDIR ? Result::Refused : Result::Failed;
  const std::string& target = components.back();
  struct stat existing {};
  // A link or folder at the target is refused here, since the rename would otherwise replace the
  // link itself. A missing target passes and is created.
  if (fstatat(folder, target.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(existing.st_mode)) {
    close(folder);
    return Result::Refused;
  }
  static std::atomic<unsigned> serial{0};
  // The process id and the atomic serial keep concurrent writers apart, giving names such as
  // ".x.cfg.1234.1.tmp". Being in the target's folder, the file can be renamed without crossing
  // file systems.
  const std::string temporary =
      "." + target + "." + std::to_string(getpid()) + "." + std::to_string(++serial) + ".tmp";
  const int file = openat(folder, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (file < 0) {
    close(folder);
    return Result::Failed;
  }
  bool ok = true;
  for (size_t written = 0; ok && written < size;) {
    const ssize_t n = write(file, bytes + written, size - written);
    // A short write is continued from where it stopped; an error or a zero result ends the loop.
    ok = n > 0;
    if (ok) written += static_cast<size_t>(n);
  }
  // close comes first in the expression so that it runs even after a failed write, and its own
  // error blocks the rename.
  ok = close(file) == 0 && ok;
  ok = ok && renameat(folder, temporary.c_str(), folder, target.c_str()) == 0;
  if (!ok) unlinkat(folder, temporary.c_str(), 0);
  close(folder);
  return ok ? Result::Done : Result::Failed;
}
