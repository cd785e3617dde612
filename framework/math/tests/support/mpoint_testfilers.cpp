/*
 * Stores written bytes at the end of a buffer and reads them from a separate position, and builds
 * tagged paths from a stack of open groups that begin and end calls must keep balanced.
 */
#include "mpoint_testfilers.h"

#include <cstring>

bool TestBinaryFiler::Put(const void* p, std::size_t n) {
  const auto* b = static_cast<const std::uint8_t*>(p);
  m_bytes.insert(m_bytes.end(), b, b + n);
  return true;
}

bool TestBinaryFiler::Get(void* p, std::size_t n) {
  // A read past the end fails without moving the position or touching the target.
  if (m_pos + n > m_bytes.size()) return false;
  std::memcpy(p, m_bytes.data() + m_pos, n);
  m_pos += n;
  return true;
}

TestTaggedFiler::Key TestTaggedFiler::Path(const MString& tag) const {
  Key path;
  for (const Key& g : m_stack) path += g + TCHAR('/');
  return path + static_cast<const TCHAR*>(tag);
}

bool TestTaggedFiler::BeginGroup(const MString& name) {
  const Key path = Path(name);
  // As the tagged readers do, a missing group is not entered.
  if (!m_writing && m_groups.count(path) == 0) return false;
  m_stack.push_back(static_cast<const TCHAR*>(name));
  if (m_writing) m_groups.insert(path);
  return true;
}

bool TestTaggedFiler::EndGroup() {
  if (m_stack.empty()) return false;
  m_stack.pop_back();
  return true;
}
