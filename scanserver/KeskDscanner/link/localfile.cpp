// The local file of downloads.
#include "scanserver/KeskDscanner/link/localfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

// Keeps one POSIX descriptor, -1 when closed, with the path, mode and size that belong to it. Open
// sets all four, and Write and Read each demand their own mode. The path is stored because Rewind
// in write mode closes the file and opens it again by name to empty it.
int LocalFile::OpenDescriptor(bool truncate) const {
  if (m_mode == kWrite) {
    return ::open(m_path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : 0),
                  S_IRUSR | S_IWUSR);
  }
  if (m_mode == kRead) return ::open(m_path, O_RDWR | O_CLOEXEC);
  return -1;
}

void LocalFile::Open(const char* path, int mode) {
  Close();
  m_size = 0;
  m_mode = mode;
  m_path[0] = '\0';
  if (!path || std::strlen(path) > kMaxPath) return;
  std::strcpy(m_path, path);
  struct stat status;
  // Existing bytes count because writes append: a file of 100 bytes followed by a Write of 20
  // gives a size of 120.
  if (::stat(m_path, &status) == 0) m_size = static_cast<std::uint32_t>(status.st_size);
  m_descriptor = OpenDescriptor(false);
}

void LocalFile::Close() {
  if (m_descriptor != -1) ::close(m_descriptor);
  m_descriptor = -1;
}

bool LocalFile::Write(const void* bytes, std::uint32_t count) {
  if (!IsOpen() || m_mode != kWrite) return false;
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  std::uint32_t done = 0;
  while (done < count) {
    // write may take fewer bytes than asked, so the rest is offered again from where it stopped.
    ssize_t n = ::write(m_descriptor, p + done, count - done);
    if (n <= 0) return false;
    done += static_cast<std::uint32_t>(n);
  }
  m_size += count;
  return ::fsync(m_descriptor) == 0;
}

bool LocalFile::Read(void* buffer, std::uint32_t capacity, std::uint32_t* count) {
  if (!IsOpen() || m_mode != kRead) return false;
  off_t position = ::lseek(m_descriptor, 0, SEEK_CUR);
  if (position < 0) return false;
  // With size 1000, position 900 and capacity 64, one call reads 64 bytes, the next 36, and a
  // third succeeds with count 0. Testing the order first keeps the subtraction from wrapping.
  std::uint32_t want = m_size > position ? static_cast<std::uint32_t>(m_size - position) : 0;
  if (want > capacity) want = capacity;
  std::uint32_t done = 0;
  while (done < want) {
    ssize_t n = ::read(m_descriptor, static_cast<std::uint8_t*>(buffer) + done, want - done);
    if (n <= 0) return false;
    done += static_cast<std::uint32_t>(n);
  }
  *count = done;
  return true;
}

bool LocalFile::Rewind() {
  if (!IsOpen()) return false;
  if (m_mode == kRead) return ::lseek(m_descriptor, 0, SEEK_SET) == 0;
  if (::close(m_descriptor) != 0) {
    // The descriptor is forgotten even though close failed, since closing it again could hit a
    // file opened meanwhile.
    m_descriptor = -1;
    return false;
  }
  m_size = 0;
  m_descriptor = OpenDescriptor(true);
  return IsOpen();
}
