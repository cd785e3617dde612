// KeyValueText: a view on a caller's character buffer holding key=value lines, as the
// controller describes itself. Any run of CR and LF ends a line, a line that begins with a NUL
// ends the text; a line's entry is a key, an equals sign and a value, with white space allowed
// around the key and after the sign. Keys compare without regard to case, the first line of a
// key wins. Setters remove the key's line and append a new one, ending lines with CR LF. The
// buffer keeps no terminator; every operation is bounded by the length.
#pragma once

#include <cstdint>

class KeyValueText {
 public:
  static constexpr int kErrFile = 280055;        // file missing, too large, unreadable
  static constexpr int kErrBuffer = 280056;      // value or line does not fit
  static constexpr int kErrValueFormat = 280066; // not a number of the wanted kind
  static constexpr int kErrNotFound = 280067;

  KeyValueText(char* buffer, std::uint32_t capacity) : m_buffer(buffer), m_capacity(capacity) {}
  KeyValueText(char* buffer, std::uint32_t capacity, std::uint32_t length)
      : m_buffer(buffer), m_length(length > capacity ? capacity : length), m_capacity(capacity) {}

  // Numbers go through a 64-byte work buffer (at most 63 characters) and the C library's scan
  // conversion ("%u", "%d", "%ld", "%g"), which must convert exactly one item.
  int GetUInt(const char* key, std::uint32_t* value) const;
  int GetInt(const char* key, std::int32_t* value) const;
  int GetLong(const char* key, std::int32_t* value) const;
  int GetFloat(const char* key, float* value) const;
  // At most capacity - 1 characters and a terminator, else kErrBuffer (with an empty text).
  int GetString(const char* key, char* value, std::uint32_t capacity) const;

  int SetString(const char* key, const char* value);
  int SetUInt(const char* key, std::uint32_t value);
  int SetInt(const char* key, std::int32_t value);
  int SetLong(const char* key, std::int32_t value);
  // "%.6g" of the value widened to double.
  int SetFloat(const char* key, float value);

  // Text-mode files: CR LF read as LF; every LF written as CR LF. Lines of white space only
  // are dropped on reading; the file must be smaller than the capacity.
  int LoadFile(const char* path);
  int SaveFile(const char* path) const;

  const char* GetText() const { return m_buffer; }
  std::uint32_t GetLength() const { return m_length; }

 private:
  bool FindValue(const char* key, std::uint32_t* position, std::uint32_t* length) const;
  int GetNumber(const char* key, const char* format, void* value) const;
  int SetValue(const char* key, const char* line);

  char* m_buffer;
  std::uint32_t m_length = 0;
  std::uint32_t m_capacity;
};
