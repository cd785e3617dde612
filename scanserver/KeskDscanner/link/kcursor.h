// Byte order and the bounded cursors that message bodies are encoded with and decoded from.
// Every integer and double of a body travels big-endian; bytes and byte strings unchanged.
// A cursor never moves past its end: a write that does not fit sets the overflow mark and
// writes nothing, a read that does not fit answers false and leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reverses the byte order of a value of 2, 4 or 8 bytes in place (the host is little-endian);
// any other size is left unchanged.
inline void KSwapByteOrder(void* value, std::size_t size) {
  auto* b = static_cast<std::uint8_t*>(value);
  if (size != 2 && size != 4 && size != 8) return;
  for (std::size_t i = 0, j = size - 1; i < j; ++i, --j) {
    std::uint8_t t = b[i];
    b[i] = b[j];
    b[j] = t;
  }
}

template <class T>
T KFromWire(const std::uint8_t* bytes) {
  T value;
  std::memcpy(&value, bytes, sizeof(T));
  KSwapByteOrder(&value, sizeof(T));
  return value;
}

template <class T>
void KToWire(T value, std::uint8_t* bytes) {
  KSwapByteOrder(&value, sizeof(T));
  std::memcpy(bytes, &value, sizeof(T));
}

class KWriteCursor {
 public:
  KWriteCursor(std::uint8_t* begin, std::uint8_t* end) : m_pos(begin), m_end(end) {}

  template <class T>
  void Put(T value) {
    if (!Room(sizeof(T))) return;
    KToWire(value, m_pos);
    m_pos += sizeof(T);
  }
  void PutU8(std::uint8_t v) { Put(v); }
  void PutU16(std::uint16_t v) { Put(v); }
  void PutU32(std::uint32_t v) { Put(v); }
  void PutI32(std::int32_t v) { Put(v); }
  void PutF64(double v) { Put(v); }
  void PutBytes(const void* bytes, std::size_t count) {
    if (!Room(count)) return;
    if (count) std::memcpy(m_pos, bytes, count);
    m_pos += count;
  }

  std::uint8_t* Position() const { return m_pos; }
  bool Overflow() const { return m_overflow; }

 private:
  bool Room(std::size_t count) {
    if (m_overflow || static_cast<std::size_t>(m_end - m_pos) < count) {
      m_overflow = true;
      return false;
    }
    return true;
  }

  std::uint8_t* m_pos;
  std::uint8_t* m_end;
  bool m_overflow = false;
};

class KReadCursor {
 public:
  KReadCursor(const std::uint8_t* begin, const std::uint8_t* end) : m_pos(begin), m_end(end) {}

  template <class T>
  bool Get(T* value) {
    if (Remaining() < sizeof(T)) return false;
    *value = KFromWire<T>(m_pos);
    m_pos += sizeof(T);
    return true;
  }
  bool GetU8(std::uint8_t* v) { return Get(v); }
  bool GetU16(std::uint16_t* v) { return Get(v); }
  bool GetU32(std::uint32_t* v) { return Get(v); }
  bool GetI32(std::int32_t* v) { return Get(v); }
  bool GetF64(double* v) { return Get(v); }
  bool GetBytes(void* out, std::size_t count) {
    if (Remaining() < count) return false;
    if (count) std::memcpy(out, m_pos, count);
    m_pos += count;
    return true;
  }
  bool Skip(std::size_t count) {
    if (Remaining() < count) return false;
    m_pos += count;
    return true;
  }

  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_pos); }
  const std::uint8_t* Position() const { return m_pos; }

 private:
  const std::uint8_t* m_pos;
  const std::uint8_t* m_end;
};
