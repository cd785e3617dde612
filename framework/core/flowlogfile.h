// An output stream into an open file descriptor, for flow-log dumps written to files.
#pragma once

#include <ostream>
#include <streambuf>

class FlowLogFileStream : public std::ostream {
 public:
  // Takes ownership of fd.
  explicit FlowLogFileStream(int fd);
  ~FlowLogFileStream() override;
  FlowLogFileStream(const FlowLogFileStream&) = delete;
  FlowLogFileStream& operator=(const FlowLogFileStream&) = delete;

  // Writes what is buffered, syncs the file to disk and closes it; true when every write
  // succeeded.
  bool Close();

 private:
  class Buffer : public std::streambuf {
   public:
    explicit Buffer(int fd);
    bool Flush();
    int fd() const { return m_fd; }
    bool failed() const { return m_failed; }
    void Release() { m_fd = -1; }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;

   private:
    int m_fd;
    bool m_failed = false;
    char m_data[8192];
  };

  Buffer m_buffer;
};
