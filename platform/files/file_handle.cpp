// CreateFile and the functions on open file handles.
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/files/errors.h"
#include "platform/files/file_object.h"
#include "platform/files/fileapi.h"
#include "platform/files/path.h"

using platform::files::Fail;
using platform::files::SetErrorFromErrno;

// The object owns its descriptor, so the file closes when the last shared pointer to it goes away.
FileObject::~FileObject() { ::close(fd_); }

namespace platform {

// Takes over `fd`: from here on the FileObject closes it, and the caller must not.
HANDLE FileHandleFromDescriptor(int fd) {
  return RegisterHandle(std::make_shared<FileObject>(fd));
}

// The descriptor is only lent. It must not be closed by the caller, and the handle has to stay
// open while it is in use. On failure the result is -1 and the last error is already set.
int FileDescriptorOf(HANDLE file) {
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) return Fail(ERROR_INVALID_HANDLE, -1);
  return object->fd();
}

}  // namespace platform

namespace {

// Returns -1 for an unknown disposition; valid flags are never negative. Access without either
// generic bit opens the file for reading.
int OpenFlags(DWORD access, DWORD disposition, DWORD flags) {
  int result = O_CLOEXEC;
  bool read = (access & GENERIC_READ) != 0;
  bool write = (access & GENERIC_WRITE) != 0;
  result |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  switch (disposition) {
    case CREATE_NEW: result |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: result |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: result |= O_CREAT; break;
    case TRUNCATE_EXISTING: result |= O_TRUNC; break;
    default: return -1;
  }
  // With O_DSYNC each write returns only after its data has reached the storage device.
  if (flags & FILE_FLAG_WRITE_THROUGH) result |= O_DSYNC;
  return result;
}

HANDLE CreateMapped(const std::string& path, DWORD access, DWORD disposition, DWORD flags) {
  int openFlags = OpenFlags(access, disposition, flags);
  // Truncating needs write access; O_TRUNC together with O_RDONLY has no defined result under
  // POSIX.
  if (openFlags < 0 || (disposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE))) {
    return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  }
  if (path.empty()) return Fail(ERROR_BAD_PATHNAME, INVALID_HANDLE_VALUE);
  struct stat st {};
  // Has to be asked before open, because O_CREAT may create the file and the answer would then be
  // yes in either case.
  bool existed = stat(path.c_str(), &st) == 0;
  // open() would accept a folder for reading, so folders are turned away here.
  if (existed && S_ISDIR(st.st_mode)) return Fail(ERROR_ACCESS_DENIED, INVALID_HANDLE_VALUE);
  // The mode counts only when open creates the file, and the process's umask still reduces it.
  // Even with 0444 the new descriptor keeps the write access it was opened with.
  mode_t mode = (flags & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  int fd = ::open(path.c_str(), openFlags, mode);
  if (fd < 0) {
    if (errno == EEXIST) return Fail(ERROR_FILE_EXISTS, INVALID_HANDLE_VALUE);
    SetErrorFromErrno(errno, path);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = platform::FileHandleFromDescriptor(fd);
  bool reportExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
  // The last error is set on success too: callers learn from ERROR_ALREADY_EXISTS that the file
  // was there before, and 0 clears an older error.
  SetLastError(reportExisting ? static_cast<DWORD>(ERROR_ALREADY_EXISTS) : 0);
  return handle;
}

}  // namespace

// Share mode, security attributes and template handle are accepted but have no effect.
HANDLE CreateFileA(const char* path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flags, HANDLE) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  return CreateMapped(platform::MapPath(std::string_view(path)), access, disposition, flags);
}

HANDLE CreateFileW(const char16_t* path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES,
                   DWORD disposition, DWORD flags, HANDLE) {
  if (!path) return Fail(ERROR_INVALID_PARAMETER, INVALID_HANDLE_VALUE);
  return CreateMapped(platform::MapPath(std::u16string_view(path)), access, disposition, flags);
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  if (overlapped || (!buffer && toRead)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return FALSE;
  DWORD done = 0;
  // Collects short reads until the request is filled or the file ends. With 60 bytes left and 100
  // wanted, it reads 60, then 0, and returns TRUE with a count of 60.
  while (done < toRead) {
    ssize_t n = ::read(fd, static_cast<char*>(buffer) + done, toRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (read) *read = done;
      // The handle was found, so EBADF means that its descriptor was not opened for reading.
      return Fail(errno == EBADF ? ERROR_ACCESS_DENIED : static_cast<LONG>(
                      platform::Win32ErrorFromErrno(errno)), FALSE);
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (read) *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written,
               LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  if (overlapped || (!buffer && toWrite)) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return FALSE;
  DWORD done = 0;
  // A short write goes on from where it stopped. If a later one fails, `written` still tells how
  // much went out before the error.
  while (done < toWrite) {
    ssize_t n = ::write(fd, static_cast<const char*>(buffer) + done, toWrite - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (written) *written = done;
      return Fail(errno == EBADF ? ERROR_ACCESS_DENIED : static_cast<LONG>(
                      platform::Win32ErrorFromErrno(errno)), FALSE);
    }
    done += static_cast<DWORD>(n);
  }
  if (written) *written = done;
  return TRUE;
}

namespace {

bool Seek(HANDLE file, LONGLONG distance, DWORD method, LONGLONG* position) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Checked before `method` is used as an index into kWhence, whose order follows the Win32 values
  // from FILE_BEGIN to FILE_END.
  if (method > FILE_END) return Fail(ERROR_INVALID_PARAMETER, false);
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return false;
  off_t result = ::lseek(fd, static_cast<off_t>(distance), kWhence[method]);
  if (result < 0) {
    SetErrorFromErrno(errno);
    return false;
  }
  *position = result;
  // A low word of 0xFFFFFFFF can be a real position, so callers of SetFilePointer need a last
  // error of 0 to tell it from a failure.
  SetLastError(0);
  return true;
}

}  // namespace

DWORD SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD method) {
  LONGLONG move = distance;
  if (distanceHigh) {
    // With a high part, the low part counts as unsigned: low -1 and high 0 move by 4294967295, low
    // -1 and high -1 by -1. Without a high part, -1 is simply sign-extended.
    move = static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                 static_cast<DWORD>(distance));
  }
  LONGLONG position = 0;
  if (!Seek(file, move, method, &position)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) {
    *distanceHigh = static_cast<LONG>(position >> 32);
  } else if (position > 0xFFFFFFFFLL - 1) {
    // Without a high part, positions from 0xFFFFFFFF up are refused, as that value itself is
    // INVALID_SET_FILE_POINTER.
    return Fail(ERROR_INVALID_PARAMETER, INVALID_SET_FILE_POINTER);
  }
  return static_cast<DWORD>(position & 0xFFFFFFFF);
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition,
                      DWORD method) {
  LONGLONG position = 0;
  if (!Seek(file, distance.QuadPart, method, &position)) return FALSE;
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  if (!size) return Fail(ERROR_INVALID_PARAMETER, FALSE);
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return FALSE;
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  size->QuadPart = st.st_size;
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD sizeHigh) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) return INVALID_FILE_SIZE;
  if (sizeHigh) *sizeHigh = static_cast<DWORD>(size.QuadPart >> 32);
  // A size whose low word is 0xFFFFFFFF looks like INVALID_FILE_SIZE; the cleared last error marks
  // it as valid.
  SetLastError(0);
  return static_cast<DWORD>(size.QuadPart & 0xFFFFFFFF);
}

BOOL FlushFileBuffers(HANDLE file) {
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return FALSE;
  if (fsync(fd) != 0) {
    SetErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL SetEndOfFile(HANDLE file) {
  int fd = platform::FileDescriptorOf(file);
  if (fd < 0) return FALSE;
  // A move by 0 only asks for the current position. The file is then cut there, or extended with
  // zero bytes if the position lies past the end.
  off_t position = ::lseek(fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(fd, position) != 0) {
    // ftruncate reports a descriptor without write access as EBADF or EINVAL; both are turned into
    // EACCES so that the caller sees an access error.
    SetErrorFromErrno(errno == EBADF || errno == EINVAL ? EACCES : errno);
    return FALSE;
  }
  return TRUE;
}
