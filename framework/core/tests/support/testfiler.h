// In-memory sequential filers for tests and fuzzing: the binary encoding (little-endian values,
// strings as a 32-bit count and count + 1 UTF-16 units, the last one 0). The reader checks every
// count against the bytes left before it allocates, and the terminating unit.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"
#include "platform/chars/utf.h"

// Values are copied as they lie in memory, so the little-endian encoding relies on a little-endian
// host. A false return means that the limit was reached.
class TestOutFiler : public IOutFiler {
 public:
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  // Writes fail once this many bytes are written (no limit by default).
  void SetLimit(std::size_t limit) { m_limit = limit; }

  bool WriteULonglong(ULONGLONG value) override { return Put(&value, 8); }
  bool WriteLonglong(LONGLONG value) override { return Put(&value, 8); }
  // An empty string is just its count of 0, four bytes with no terminator. The text "ab" takes 10
  // bytes: 4 for the count and 6 for three units.
  bool WriteString(const MString& text) override {
    std::u16string units = ToUtf16(text);
    const LONG n = static_cast<LONG>(units.size());
    if (!WriteLong(n)) return false;
    if (n == 0) return true;
    // The count is already stored when this fails, so the output can end in a count without its
    // text.
    return Put(units.c_str(), (units.size() + 1) * 2);
  }
  bool WriteChar(char value) override { return Put(&value, 1); }
  bool WriteDouble(double value) override { return Put(&value, 8); }
  bool WriteFloat(float value) override { return Put(&value, 4); }
  bool WriteBool(bool value) override { return Put(&value, 1); }
  bool WriteByte(BYTE value) override { return Put(&value, 1); }
  bool WriteUShort(USHORT value) override { return Put(&value, 2); }
  bool WriteShort(SHORT value) override { return Put(&value, 2); }
  bool WriteULong(ULONG value) override { return Put(&value, 4); }
  bool WriteLong(LONG value) override { return Put(&value, 4); }

 private:
  static std::u16string ToUtf16(const MString& text) {
#if defined(QUORIN_WIDE) && QUORIN_WIDE
    return std::u16string(static_cast<const char16_t*>(text), text.GetLength());
#else
    // The count written is that of UTF-16 units, which can differ from the length of the UTF-8
    // text.
    return platform::Utf8ToUtf16(std::string(static_cast<const char*>(text), text.GetLength()));
#endif
  }
  bool Put(const void* data, std::size_t n) {
    // A value goes in whole or not at all. With a limit of 10 and 8 bytes held, 2 more bytes fit
    // but 4 are refused.
    if (m_bytes.size() + n > m_limit) return false;
    const auto* p = static_cast<const std::uint8_t*>(data);
    m_bytes.insert(m_bytes.end(), p, p + n);
    return true;
  }

  std::vector<std::uint8_t> m_bytes;
  std::size_t m_limit = SIZE_MAX;
};

// Reads from the caller's bytes without copying them, so they must outlive the reader and stay
// unchanged in place.
class TestInFiler : public IInFiler {
 public:
  TestInFiler(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  explicit TestInFiler(const std::vector<std::uint8_t>& bytes)
      : TestInFiler(bytes.data(), bytes.size()) {}

  std::size_t Position() const { return m_position; }

  bool ReadULonglong(ULONGLONG* value) override { return Get(value, 8); }
  bool ReadLonglong(LONGLONG* value) override { return Get(value, 8); }
  // A failure after the count has been read leaves the position behind the count; it is not moved
  // back.
  bool ReadString(MString* value) override {
    LONG n = 0;
    if (!ReadLong(&n)) return false;
    if (n == 0) {
      *value = MString();
      return true;
    }
    const std::size_t bytes = (static_cast<std::size_t>(n) + 1) * 2;
    // The sign needs its own test: a count of -1 gives 0 bytes in the unsigned sum above and would
    // pass the size check.
    if (n < 0 || bytes > m_size - m_position) return false;
    std::u16string units(static_cast<std::size_t>(n) + 1, u'\0');
    Get(units.data(), bytes);
    if (units.back() != 0) return false;  // the count does not end on the terminator
    // Cuts the text at its first zero unit, which also drops the terminator. A zero inside the
    // text shortens the result, though the position has passed all the units.
    units.resize(std::char_traits<char16_t>::length(units.c_str()));
#if defined(QUORIN_WIDE) && QUORIN_WIDE
    *value = MString(units.c_str());
#else
    *value = MString(platform::Utf16ToUtf8(units).c_str());
#endif
    return true;
  }
  bool ReadChar(char* value) override { return Get(value, 1); }
  bool ReadDouble(double* value) override { return Get(value, 8); }
  bool ReadFloat(float* value) override { return Get(value, 4); }
  // Goes through a byte because stored data may hold values other than 0 and 1, which must not be
  // copied straight into a bool.
  bool ReadBool(bool* value) override {
    BYTE byte = 0;
    if (!Get(&byte, 1)) return false;
    *value = byte != 0;
    return true;
  }
  bool ReadByte(BYTE* value) override { return Get(value, 1); }
  bool ReadUShort(USHORT* value) override { return Get(value, 2); }
  bool ReadShort(SHORT* value) override { return Get(value, 2); }
  bool ReadULong(ULONG* value) override { return Get(value, 4); }
  bool ReadLong(LONG* value) override { return Get(value, 4); }

 private:
  bool Get(void* out, std::size_t n) {
    // Compares with the bytes left rather than adding n to the position, which could overflow. A
    // refused read changes neither the output nor the position.
    if (n > m_size - m_position) return false;
    std::memcpy(out, m_data + m_position, n);
    m_position += n;
    return true;
  }

  const std::uint8_t* m_data;
  std::size_t m_size;
  // Stays at or below m_size, so the subtractions that give the bytes left cannot wrap.
  std::size_t m_position = 0;
};
