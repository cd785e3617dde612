// The bounded cursors that message bodies of the optical-CMM link are encoded with and decoded
// from: integers travel little-endian, bytes unchanged. A cursor never moves past its end: a
// write that does not fit writes nothing and answers false, a read that does not fit answers
// false and leaves the cursor where it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class KEncodeCursor {
 public:
  KEncodeCursor(std::uint8_t* begin, std::uint8_t* end) : m_pos(begin), m_end(end) {}

  bool PutU8(std::uint8_t value) { return PutBytes(&value, 1); }
  bool PutU16(std::uint16_t value) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(value),
                                   static_cast<std::uint8_t>(value >> 8)};
    return PutBytes(bytes, 2);
  }
  bool PutU32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return PutBytes(bytes, 4);
  }
  bool PutBytes(const void* bytes, std::size_t count) {
    if (Remaining() < count) return false;
    if (count) std::memcpy(m_pos, bytes, count);
    m_pos += count;
    return true;
  }

  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_pos); }
  std::uint8_t* Position() const { return m_pos; }

 private:
  std::uint8_t* m_pos;
  std::uint8_t* m_end;
};

class KDecodeCursor {
 public:
  KDecodeCursor(const std::uint8_t* begin, const std::uint8_t* end) : m_pos(begin), m_end(end) {}

  bool GetU8(std::uint8_t* value) { return GetBytes(value, 1); }
  bool GetU16(std::uint16_t* value) {
    std::uint8_t b[2];
    if (!GetBytes(b, 2)) return false;
    *value = static_cast<std::uint16_t>(b[0] | b[1] << 8);
    return true;
  }
  bool GetU32(std::uint32_t* value) {
    std::uint8_t b[4];
    if (!GetBytes(b, 4)) return false;
    *value = std::uint32_t{b[0]} | std::uint32_t{b[1]} << 8 | std::uint32_t{b[2]} << 16 |
             std::uint32_t{b[3]} << 24;
    return true;
  }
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
