// The local file of a download, written chunk by chunk and committed to disk after each write.
// A path longer than 259 characters is refused (nothing is opened), not cut.
#pragma once

#include <cstdint>

class LocalFile {
 public:
  static constexpr int kWrite = 0;
  static constexpr int kRead = 1;
  static constexpr std::uint32_t kMaxPath = 259;

  LocalFile() = default;
  ~LocalFile() { Close(); }
  LocalFile(const LocalFile&) = delete;
  LocalFile& operator=(const LocalFile&) = delete;

  // Write mode: read and write, appending, created when missing (owner read and write); read
  // mode: read and write, not created. The size is the file's length when it exists.
  void Open(const char* path, int mode);
  bool IsOpen() const { return m_descriptor != -1; }
  void Close();
  // False unless open in write mode and every byte was written; adds count to the size.
  bool Write(const void* bytes, std::uint32_t count);
  // The smaller of (size - position) and capacity bytes; read mode only.
  bool Read(void* buffer, std::uint32_t capacity, std::uint32_t* count);
  // Write mode: reopens the file truncated to 0 bytes; read mode: back to the start.
  bool Rewind();
  std::uint32_t GetSize() const { return m_size; }

 private:
  int OpenDescriptor(bool truncate) const;

  int m_descriptor = -1;
  std::uint32_t m_size = 0;
  char m_path[kMaxPath + 1] = {};
  int m_mode = kWrite;
};
