/*
 * Buffers stream output in 8192 bytes and passes it to a file descriptor when the buffer fills, on
 * a flush and on closing. The first failed write is remembered, and from then on output is
 * discarded and Close reports false.
 */
#include "framework/core/flowlogfile.h"

#include <unistd.h>

#include <cerrno>

FlowLogFileStream::Buffer::Buffer(int fd) : m_fd(fd) { setp(m_data, m_data + sizeof m_data); }

bool FlowLogFileStream::Buffer::Flush() {
  const char* data = pbase();
  size_t size = static_cast<size_t>(pptr() - pbase());
  while (size > 0 && !m_failed) {
    // write may take only part of the data, so the loop goes on with the rest.
    ssize_t n = ::write(m_fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      m_failed = true;
      break;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  setp(m_data, m_data + sizeof m_data);
  return !m_failed;
}

FlowLogFileStream::Buffer::int_type FlowLogFileStream::Buffer::overflow(int_type c) {
  if (!Flush()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int FlowLogFileStream::Buffer::sync() { return Flush() ? 0 : -1; }

FlowLogFileStream::FlowLogFileStream(int fd) : std::ostream(nullptr), m_buffer(fd) {
  // The base class is constructed before m_buffer, so the buffer is attached here; rdbuf also
  // clears the error state set by the null buffer.
  rdbuf(&m_buffer);
}

FlowLogFileStream::~FlowLogFileStream() { Close(); }

bool FlowLogFileStream::Close() {
  // Release leaves -1 behind, so the destructor does not close the descriptor again after an
  // explicit Close.
  if (m_buffer.fd() < 0) return false;
  bool ok = m_buffer.Flush() && !m_buffer.failed();
  // ok stands last so that fsync and close run even after a failure.
  ok = ::fsync(m_buffer.fd()) == 0 && ok;
  ok = ::close(m_buffer.fd()) == 0 && ok;
  m_buffer.Release();
  return ok;
}
