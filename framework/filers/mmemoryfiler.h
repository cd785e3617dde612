// IOutFilerStreamBinary writes the binary form into a caller's buffer of fixed size;
// IInFilerStreamBinary reads it from a caller's memory block. Neither owns the memory.
#pragma once

#include <cstddef>

#include "framework/filers/mbinaryfilerbase.h"

class IOutFilerStreamBinary : public MBinaryWriter {
 public:
  IOutFilerStreamBinary(void* buffer, std::size_t size);

  // Bytes written so far.
  std::size_t GetPosition() const { return m_position; }

 protected:
  // A value that does not fit is cut at the buffer's end; the filer has then failed and this
  // and every later write return false.
  bool Put(const void* bytes, std::size_t n) override;

 private:
  unsigned char* m_buffer;
  std::size_t m_size;
  std::size_t m_position = 0;
  bool m_failed = false;
};

class IInFilerStreamBinary : public MBinaryReader {
 public:
  IInFilerStreamBinary(const void* start, std::size_t length);

 protected:
  bool Get(void* out, std::size_t n) override;
  std::uint64_t Remaining() const override { return static_cast<std::uint64_t>(m_end - m_current); }

 private:
  const unsigned char* m_current;
  const unsigned char* m_end;
};
