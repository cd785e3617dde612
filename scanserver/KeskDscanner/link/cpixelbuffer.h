// The 8-bit pixel storage of a scanner image object with its frame values: width x height
// pixels row by row, then one byte per row.
#pragma once

#include <cstdint>
#include <memory>

class cPixelBuffer {
 public:
  // Storage of (width + 1) x height bytes: reallocated (contents lost) when exact and the
  // capacity differs, or when not exact and it is smaller. True.
  bool Allocate(std::uint32_t width, std::uint32_t height, bool exact);
  // Zero-fills the whole capacity.
  void Clear();
  // The width pixels of row r; false for r >= height.
  bool CopyRow(std::uint32_t r, std::uint8_t* destination) const;
  // The height pixels of column c; false for c >= width.
  bool CopyColumn(std::uint32_t c, std::uint8_t* destination) const;
  void Release();

  std::uint32_t GetCapacity() const { return m_capacity; }
  std::uint8_t* GetPixels() const { return m_storage.get(); }
  std::uint8_t* GetRowBytes() const { return m_rowBytes; }
  std::uint32_t GetWidth() const { return m_width; }
  std::uint32_t GetHeight() const { return m_height; }

  std::int32_t originX = 0, originY = 0;
  std::uint32_t frameNumber = 0, timestamp = 0, triggerCount = 0, imageMarker = 0,
                imageCounter = 0;
  std::uint32_t imageType = 0xFFFF;

 private:
  std::uint32_t m_capacity = 0;
  std::unique_ptr<std::uint8_t[]> m_storage;
  std::uint8_t* m_rowBytes = nullptr;
  std::uint32_t m_width = 0, m_height = 0;
};
