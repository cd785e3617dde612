// The bounded cursors that the K links encode message bodies with and decode them from, in the
// byte order of the link: integers and doubles in that order, bytes and byte strings unchanged.
// A cursor never moves past its end. A write that does not fit writes nothing, answers false
// and sets the overflow mark, after which every write is refused, so that a body is never
// written with a hole; a read that does not fit answers false and leaves the cursor where it
// was.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

enum class KByteOrder { kBigEndian, kLittleEndian };

// The bytes of value in the order.
template <KByteOrder Order, class T>
void KToWire(T value, std::uint8_t* bytes) {
  std::memcpy(bytes, &value, sizeof(T));
  if ((Order == KByteOrder::kBigEndian) != (std::endian::native == std::endian::big)) {
    std::reverse(bytes, bytes + sizeof(T));
  }
}

// The value whose bytes in the order start at bytes.
template <KByteOrder Order, class T>
T KFromWire(const std::uint8_t* bytes) {
  std::uint8_t ordered[sizeof(T)];
  std::memcpy(ordered, bytes, sizeof(T));
  if ((Order == KByteOrder::kBigEndian) != (std::endian::native == std::endian::big)) {
    std::reverse(ordered, ordered + sizeof(T));
  }
  T value;
  std::memcpy(&value, ordered, sizeof(T));
  return value;
}

template <KByteOrder Order>
class KWriteCursorOf {
 public:
  KWriteCursorOf(std::uint8_t* begin, std::uint8_t* end) : m_pos(begin), m_end(end) {}

  template <class T>
  bool Put(T value) {
    if (!Room(sizeof(T))) return false;
    KToWire<Order>(value, m_pos);
    m_pos += sizeof(T);
    return true;
  }
  bool PutU8(std::uint8_t v) { return Put(v); }
  bool PutU16(std::uint16_t v) { return Put(v); }
  bool PutU32(std::uint32_t v) { return Put(v); }
  bool PutI32(std::int32_t v) { return Put(v); }
  bool PutF64(double v) { return Put(v); }
  bool PutBytes(const void* bytes, std::size_t count) {
    if (!Room(count)) return false;
    if (count) std::memcpy(m_pos, bytes, count);
    m_pos += count;
    return true;
  }

  std::size_t Remaining() const { return static_cast<std::size_t>(m_end - m_pos); }
  std::uint8_t* Position() const { return m_pos; }
  // A write did not fit.
  bool Overflow() const { return m_overflow; }

 private:
  bool Room(std::size_t count) {
    if (m_overflow || Remaining() < count) {
      m_overflow = true;
      return false;
    }
    return true;
  }

  std::uint8_t* m_pos;
  std::uint8_t* m_end;
  bool m_overflow = false;
};

template <KByteOrder Order>
class KReadCursorOf {
 public:
  KReadCursorOf(const std::uint8_t* begin, const std::uint8_t* end) : m_pos(begin), m_end(end) {}

  template <class T>
  bool Get(T* value) {
    if (Remaining() < sizeof(T)) return false;
    *value = KFromWire<Order, T>(m_pos);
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
