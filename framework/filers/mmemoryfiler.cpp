/*
 * Copies bytes between a caller's memory block and the binary filer bases, each side moving its
 * own cursor forward; a null block counts as empty. A read that asks for more than is left copies
 * nothing and leaves its cursor where it was.
 */
#include "framework/filers/mmemoryfiler.h"

#include <algorithm>
#include <cstring>

IOutFilerStreamBinary::IOutFilerStreamBinary(void* buffer, std::size_t size)
    : m_buffer(static_cast<unsigned char*>(buffer)), m_size(buffer != nullptr ? size : 0) {}

bool IOutFilerStreamBinary::Put(const void* bytes, std::size_t n) {
  if (m_failed) return false;
  // With 2 bytes left, a 4-byte value stores 2 and sets m_failed.
  const std::size_t fits = std::min(n, m_size - m_position);
  if (fits > 0) std::memcpy(m_buffer + m_position, bytes, fits);
  m_position += fits;
  if (fits < n) m_failed = true;
  return !m_failed;
}

IInFilerStreamBinary::IInFilerStreamBinary(const void* start, std::size_t length)
    : m_current(static_cast<const unsigned char*>(start)),
      m_end(start != nullptr ? m_current + length : m_current) {}

bool IInFilerStreamBinary::Get(void* out, std::size_t n) {
  if (out == nullptr || static_cast<std::size_t>(m_end - m_current) < n) return false;
  std::memcpy(out, m_current, n);
  m_current += n;
  return true;
}
