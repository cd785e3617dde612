// The pixel storage of scanner image objects.
#include "scanserver/KeskDscanner/link/cpixelbuffer.h"

#include <cstring>

// Pixels and row bytes share one block, which Allocate reuses when its capacity allows; the copy
// methods address it by the current width, not by the capacity.
bool cPixelBuffer::Allocate(std::uint32_t width, std::uint32_t height, bool exact) {
  std::uint64_t needed = (std::uint64_t{width} + 1) * height;
  if (needed > UINT32_MAX) needed = UINT32_MAX;  // beyond any image the controller sends
  if ((exact && m_capacity != needed) || (!exact && m_capacity < needed)) {
    m_storage.reset(needed ? new std::uint8_t[needed] : nullptr);
    m_capacity = static_cast<std::uint32_t>(needed);
  }
  // The row bytes directly follow the pixels, even in a larger reused block: for 4 x 3, needed is
  // 15 and they start at offset 12.
  m_rowBytes = m_storage ? m_storage.get() + needed - height : nullptr;
  m_width = width;
  m_height = height;
  return true;
}

void cPixelBuffer::Clear() {
  if (m_storage) std::memset(m_storage.get(), 0, m_capacity);
}

bool cPixelBuffer::CopyRow(std::uint32_t r, std::uint8_t* destination) const {
  if (r >= m_height || !m_storage) return false;
  std::memcpy(destination, m_storage.get() + std::uint64_t{r} * m_width, m_width);
  return true;
}

bool cPixelBuffer::CopyColumn(std::uint32_t c, std::uint8_t* destination) const {
  if (c >= m_width || !m_storage) return false;
  for (std::uint32_t r = 0; r < m_height; ++r) {
    destination[r] = m_storage[std::uint64_t{r} * m_width + c];
  }
  return true;
}

// Width and height keep their values, so the copy methods also test the storage and return false
// after this.
void cPixelBuffer::Release() {
  m_storage.reset();
  m_capacity = 0;
  m_rowBytes = nullptr;
}
