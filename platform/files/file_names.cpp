// Win32 functions on files and folders by name.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/direct.h"
#include "platform/files/errors.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"
#include "platform/chars/utf.h"

using platform::files::Fail;
using platform::files::SetErrorFromErrno;

namespace {

// A null path becomes an empty string, which Usable then refuses, so the functions below need no
// null check of their own.
std::string Map(const char* path) { return path ? platform::MapPath(std::string_view(path)) : ""; }
std::string Map(const char16_t* path) {
  return path ? platform::MapPath(std::u16string_view(path)) : "";
}

// Fails with ERROR_BAD_PATHNAME for a path that maps to nothing.
bool Usable(const std::string& path) {
  return !path.empty() || Fail(ERROR_BAD_PATHNAME, false);
}

// Reads errno, so it must directly follow the system call whose result it gets. The path lets a
// missing folder be told from a missing file.
BOOL Result(int rc, const std::string& path) {
  if (rc == 0) return TRUE;
  SetErrorFromErrno(errno, path);
  return FALSE;
}

BOOL MakeFolder(const std::string& path) {
  if (!Usable(path)) return FALSE;
  return Result(::mkdir(path.c_str(), 0700), path);
}

BOOL Move(const std::string& from, const std::string& to, DWORD flags) {
  if (!Usable(from) || !Usable(to)) return FALSE;
  // A plain rename silently replaces the target. RENAME_NOREPLACE makes the kernel refuse in one
  // step, with no gap between a check and the move.
  unsigned renameFlags = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
  return Result(renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), renameFlags), from);
}

// Returns false with errno still set by the failing call, which Copy saves before it closes
// anything.
bool CopyContents(int in, int out) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return n == 0;
    // write may take fewer bytes than offered, so the rest of the block is offered again before
    // the next read.
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) return false;
      done += w;
    }
  }
}

BOOL Copy(const std::string& from, const std::string& to, BOOL failIfExists) {
  if (!Usable(from) || !Usable(to)) return FALSE;
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return Result(-1, from);
  struct stat st {};
  // Opening a folder for reading succeeds, so it is recognised only here, on the open descriptor.
  if (fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(in);
    return Fail(ERROR_ACCESS_DENIED, FALSE);
  }
  int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
  // A new target gets the source's permission bits, less the umask. An existing target keeps its
  // own.
  int out = ::open(to.c_str(), flags, st.st_mode & 0777);
  if (out < 0) {
    // Saved first because close may change errno.
    int error = errno;
    ::close(in);
    if (error == EEXIST) return Fail(ERROR_FILE_EXISTS, FALSE);
    SetErrorFromErrno(error, to);
    return FALSE;
  }
  bool ok = CopyContents(in, out);
  int error = errno;
  ::close(in);
  // Some file systems report a failed write only on close, so this can still turn a good copy into
  // a failure. An earlier error takes precedence.
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (!ok) SetErrorFromErrno(error);
  return ok ? TRUE : FALSE;
}

DWORD Attributes(const std::string& path) {
  if (!Usable(path)) return INVALID_FILE_ATTRIBUTES;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    SetErrorFromErrno(errno, path);
    return INVALID_FILE_ATTRIBUTES;
  }
  DWORD result = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
  // Looks only at the owner's write bit, not at whether this process may write. A folder with mode
  // 0555 yields both flags, a file with 0644 ends up as FILE_ATTRIBUTE_NORMAL.
  if (!(st.st_mode & S_IWUSR)) result |= FILE_ATTRIBUTE_READONLY;
  return result ? result : FILE_ATTRIBUTE_NORMAL;
}

// Absolute form of a mapped path with "." and ".." resolved by their text.
std::string FullPath(const std::string& path) {
  std::string joined = path;
  if (path.empty() || path[0] != '/') {
    char cwd[PATH_MAX];
    // An empty result means failure to the callers; a successful one has at least the leading
    // slash.
    if (!getcwd(cwd, sizeof cwd)) return {};
    joined = std::string(cwd) + "/" + path;
  }
  // Splits at slashes and keeps a stack of names: "/a/./b/../c" pushes a and b, drops b at "..",
  // pushes c and gives "/a/c". Links are not followed, and nothing has to exist.
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i <= joined.size()) {
    std::size_t j = joined.find('/', i);
    if (j == std::string::npos) j = joined.size();
    std::string part = joined.substr(i, j - i);
    if (part == "..") {
      // A ".." at the root has nothing to remove and is dropped, so the path cannot climb above
      // "/".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const std::string& part : parts) out += "/" + part;
  // A closing slash in the input survives, as in "/a/b/", and a path with no names left becomes
  // "/".
  if (out.empty() || (joined.back() == '/' && !parts.empty())) out += "/";
  return out;
}

// Copies `text` into a caller's buffer with the Win32 size convention.
template <class Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* buffer, DWORD size, Char** filePart) {
  // When the buffer is too small the result counts the terminator, otherwise it does not. "/a/b"
  // with size 4 returns 5 and leaves the buffer alone; with size 5 it is copied and returns 4.
  if (text.size() + 1 > size || !buffer) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = 0;
  if (filePart) {
    // The file part starts after the last slash: for "/tmp/a.txt" at buffer + 5. A path that ends
    // in a slash has none and yields null.
    auto slash = text.find_last_of(Char('/'));
    *filePart = slash + 1 < text.size() ? buffer + slash + 1 : nullptr;
  }
  return static_cast<DWORD>(text.size());
}

// Unlike FullPath, this asks the file system: links are followed and the path must exist. An empty
// result means failure, with the last error already set.
std::string LongPath(const std::string& path) {
  if (!Usable(path)) return {};
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) {
    SetErrorFromErrno(errno, path);
    return {};
  }
  return resolved;
}

}  // namespace

BOOL CreateDirectoryA(const char* path, LPSECURITY_ATTRIBUTES) { return MakeFolder(Map(path)); }
BOOL CreateDirectoryW(const char16_t* path, LPSECURITY_ATTRIBUTES) {
  return MakeFolder(Map(path));
}

BOOL SetCurrentDirectoryA(const char* path) {
  const std::string mapped = Map(path);
  return Usable(mapped) && Result(::chdir(mapped.c_str()), mapped);
}
BOOL SetCurrentDirectoryW(const char16_t* path) {
  const std::string mapped = Map(path);
  return Usable(mapped) && Result(::chdir(mapped.c_str()), mapped);
}

// Follows the C run-time and reports through errno, so it calls mkdir directly and bypasses
// Result, which would set the last error.
int _mkdir(const char* path) {
  std::string mapped = Map(path);
  if (mapped.empty()) {
    errno = ENOENT;
    return -1;
  }
  return ::mkdir(mapped.c_str(), 0700);
}
int _wmkdir(const char16_t* path) { return _mkdir(platform::Utf16ToUtf8(path ? path : u"").c_str()); }

// rmdir removes empty folders only; one that still has entries fails and stays as it is.
BOOL RemoveDirectoryA(const char* path) {
  std::string mapped = Map(path);
  return Usable(mapped) ? Result(::rmdir(mapped.c_str()), mapped) : FALSE;
}
BOOL RemoveDirectoryW(const char16_t* path) {
  return RemoveDirectoryA(platform::Utf16ToUtf8(path ? path : u"").c_str());
}

BOOL DeleteFileA(const char* path) {
  std::string mapped = Map(path);
  return Usable(mapped) ? Result(::unlink(mapped.c_str()), mapped) : FALSE;
}
BOOL DeleteFileW(const char16_t* path) {
  return DeleteFileA(platform::Utf16ToUtf8(path ? path : u"").c_str());
}

BOOL MoveFileExA(const char* from, const char* to, DWORD flags) {
  return Move(Map(from), Map(to), flags);
}
BOOL MoveFileExW(const char16_t* from, const char16_t* to, DWORD flags) {
  return Move(Map(from), Map(to), flags);
}

BOOL CopyFileA(const char* from, const char* to, BOOL failIfExists) {
  return Copy(Map(from), Map(to), failIfExists);
}
BOOL CopyFileW(const char16_t* from, const char16_t* to, BOOL failIfExists) {
  return Copy(Map(from), Map(to), failIfExists);
}

DWORD GetFileAttributesA(const char* path) { return Attributes(Map(path)); }
DWORD GetFileAttributesW(const char16_t* path) { return Attributes(Map(path)); }

namespace {

BOOL SetAttributes(const std::string& path, DWORD attributes) {
  if (!Usable(path)) return FALSE;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    SetErrorFromErrno(errno, path);
    return FALSE;
  }
  // Removes the file type bits, which chmod does not take, and keeps the permission and special
  // bits.
  mode_t mode = st.st_mode & 07777;
  // Only the owner's write bit changes: 0664 becomes 0464 when read-only is set and 0664 again
  // when it is cleared. Other attributes are accepted without effect.
  mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (mode & ~S_IWUSR) : (mode | S_IWUSR);
  if (chmod(path.c_str(), mode) != 0) {
    SetErrorFromErrno(errno, path);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

BOOL SetFileAttributesA(const char* path, DWORD attributes) {
  return SetAttributes(Map(path), attributes);
}
BOOL SetFileAttributesW(const char16_t* path, DWORD attributes) {
  return SetAttributes(Map(path), attributes);
}

// Folders count as existing too. After FALSE the last error still tells why the lookup failed.
BOOL PathFileExistsA(const char* path) {
  return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}
BOOL PathFileExistsW(const char16_t* path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? TRUE : FALSE;
}

DWORD GetFullPathNameA(const char* path, DWORD size, char* buffer, char** filePart) {
  std::string mapped = Map(path);
  if (!Usable(mapped)) return 0;
  std::string full = FullPath(mapped);
  if (full.empty()) return Fail(ERROR_PATH_NOT_FOUND, DWORD{0});
  return CopyOut(full, buffer, size, filePart);
}
DWORD GetFullPathNameW(const char16_t* path, DWORD size, char16_t* buffer, char16_t** filePart) {
  std::string mapped = Map(path);
  if (!Usable(mapped)) return 0;
  std::string full = FullPath(mapped);
  if (full.empty()) return Fail(ERROR_PATH_NOT_FOUND, DWORD{0});
  // Converted before CopyOut, so the size and the result count UTF-16 units and not UTF-8 bytes.
  return CopyOut(platform::Utf8ToUtf16(full), buffer, size, filePart);
}

DWORD GetLongPathNameA(const char* path, char* buffer, DWORD size) {
  std::string resolved = LongPath(Map(path));
  // LongPath has already set the last error when it returns an empty string, so 0 is passed on
  // without a new one.
  return resolved.empty() ? 0 : CopyOut(resolved, buffer, size, static_cast<char**>(nullptr));
}
DWORD GetLongPathNameW(const char16_t* path, char16_t* buffer, DWORD size) {
  std::string resolved = LongPath(Map(path));
  return resolved.empty() ? 0
                          : CopyOut(platform::Utf8ToUtf16(resolved), buffer, size,
                                    static_cast<char16_t**>(nullptr));
}

DWORD GetCurrentDirectoryA(DWORD size, char* buffer) {
  char current[PATH_MAX];
  // getcwd gives the system's own path, which is copied out without passing through Map.
  if (!::getcwd(current, sizeof current)) {
    SetErrorFromErrno(errno);
    return 0;
  }
  return CopyOut(std::string(current), buffer, size, static_cast<char**>(nullptr));
}
DWORD GetCurrentDirectoryW(DWORD size, char16_t* buffer) {
  char current[PATH_MAX];
  if (!::getcwd(current, sizeof current)) {
    SetErrorFromErrno(errno);
    return 0;
  }
  return CopyOut(platform::Utf8ToUtf16(current), buffer, size, static_cast<char16_t**>(nullptr));
}
