// The key=value text buffer.
#include "scanserver/KeskDscanner/link/keyvaluetext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/format/printf.h"
#include "platform/format/scanf.h"

namespace {

// Finds, reads, replaces and appends key=value lines directly in the caller's buffer, and moves
// the whole text to and from files. The keyed getters and setters go through FindValue, which
// yields an index and a length into the buffer rather than a copy. Number getters copy that range
// into a small terminated buffer for scanning; setters format a complete line and hand it to
// SetValue, which drops the old line and appends the new one. m_length bounds the text, so each
// edit must keep it in step.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool IsBreak(char c) { return c == '\r' || c == '\n'; }
bool IsEnd(char c) { return c == '\r' || c == '\n' || c == '\0'; }

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The text at a has no terminator, so the lengths are compared first; this also keeps "Rate" from
// matching "RateMax". Only A to Z are folded.
bool SameKey(const char* a, std::uint32_t length, const char* key) {
  if (std::strlen(key) != length) return false;
  for (std::uint32_t i = 0; i < length; ++i) {
    if (Lower(a[i]) != Lower(key[i])) return false;
  }
  return true;
}

}  // namespace

// Walks the lines and stops at the first match. For " Rate = 5 " the key is trimmed to "Rate" and
// the value is "5 ", since blanks after a value stay part of it. The outputs are written only on a
// match.
bool KeyValueText::FindValue(const char* key, std::uint32_t* position,
                             std::uint32_t* length) const {
  std::uint32_t line = 0;
  while (line < m_length && m_buffer[line] != '\0') {
    std::uint32_t end = line;
    while (end < m_length && !IsBreak(m_buffer[end])) ++end;
    // Skipping the whole run of breaks passes over empty lines and guarantees progress when a line
    // starts with a break.
    std::uint32_t next = end;
    while (next < m_length && IsBreak(m_buffer[next])) ++next;
    std::uint32_t p = line;
    while (p < end && IsBlank(m_buffer[p])) ++p;
    std::uint32_t keyStart = p;
    while (p < end && m_buffer[p] != '=' && m_buffer[p] != '\0') ++p;
    if (p < end && m_buffer[p] == '=') {
      std::uint32_t keyEnd = p;
      while (keyEnd > keyStart && IsBlank(m_buffer[keyEnd - 1])) --keyEnd;
      if (keyEnd > keyStart && SameKey(m_buffer + keyStart, keyEnd - keyStart, key)) {
        std::uint32_t value = p + 1;
        while (value < end && IsBlank(m_buffer[value])) ++value;
        std::uint32_t valueEnd = value;
        while (valueEnd < end && !IsEnd(m_buffer[valueEnd])) ++valueEnd;
        *position = value;
        *length = valueEnd - value;
        return true;
      }
    }
    line = next;
  }
  return false;
}

// The format must match the type behind value, which void* hides from the compiler. Text after the
// number is ignored, so "12 ms" reads as 12; an empty value gives kErrValueFormat.
int KeyValueText::GetNumber(const char* key, const char* format, void* value) const {
  std::uint32_t position = 0, length = 0;
  if (!FindValue(key, &position, &length)) return kErrNotFound;
  char work[64];
  if (length > sizeof(work) - 1) return kErrBuffer;
  std::memcpy(work, m_buffer + position, length);
  work[length] = '\0';
  return sscanf_s(work, format, value) == 1 ? 0 : kErrValueFormat;
}

int KeyValueText::GetUInt(const char* key, std::uint32_t* value) const {
  return GetNumber(key, "%u", value);
}

int KeyValueText::GetInt(const char* key, std::int32_t* value) const {
  return GetNumber(key, "%d", value);
}

int KeyValueText::GetLong(const char* key, std::int32_t* value) const {
  return GetNumber(key, "%ld", value);
}

int KeyValueText::GetFloat(const char* key, float* value) const {
  return GetNumber(key, "%g", value);
}

int KeyValueText::GetString(const char* key, char* value, std::uint32_t capacity) const {
  std::uint32_t position = 0, length = 0;
  if (!FindValue(key, &position, &length)) return kErrNotFound;
  // Must precede the next test, where capacity - 1 would wrap for 0.
  if (capacity == 0) return kErrBuffer;
  if (length > capacity - 1) {
    value[0] = '\0';
    return kErrBuffer;
  }
  std::memcpy(value, m_buffer + position, length);
  value[length] = '\0';
  return 0;
}

int KeyValueText::SetValue(const char* key, const char* line) {
  std::uint32_t position = 0, length = 0;
  if (FindValue(key, &position, &length)) {
    // The position is that of the value, so start walks back to the line's beginning and end runs
    // past its breaks. For a=1 CR LF b=2 CR LF and key a, start is 0, end is 5, and the last five
    // bytes move to the front.
    std::uint32_t start = position;
    while (start > 0 && !IsBreak(m_buffer[start - 1])) --start;
    std::uint32_t end = position + length;
    while (end < m_length && !IsBreak(m_buffer[end])) ++end;
    while (end < m_length && IsBreak(m_buffer[end])) ++end;
    std::memmove(m_buffer + start, m_buffer + end, m_length - end);
    m_length -= end - start;
  }
  std::uint64_t lineLength = std::strlen(line);
  // When the last line is still open, CR LF goes in front to close it, and the new line stays open
  // in turn. Either way the text grows by lineLength + 2.
  if (m_length == 0 || IsBreak(m_buffer[m_length - 1])) {
    if (m_length + lineLength + 3 > m_capacity) return kErrBuffer;
    std::memcpy(m_buffer + m_length, line, lineLength);
    std::memcpy(m_buffer + m_length + lineLength, "\r\n", 2);
    m_length += static_cast<std::uint32_t>(lineLength + 2);
  } else {
    if (m_length + lineLength + 2 > m_capacity) return kErrBuffer;
    std::memcpy(m_buffer + m_length, "\r\n", 2);
    std::memcpy(m_buffer + m_length + 2, line, lineLength);
    m_length += static_cast<std::uint32_t>(lineLength + 2);
  }
  return 0;
}

int KeyValueText::SetString(const char* key, const char* value) {
  return SetValue(key, platform::Format("%s=%s", key, value ? value : "").c_str());
}

int KeyValueText::SetUInt(const char* key, std::uint32_t value) {
  return SetValue(key, platform::Format("%s=%u", key, value).c_str());
}

int KeyValueText::SetInt(const char* key, std::int32_t value) {
  return SetValue(key, platform::Format("%s=%d", key, value).c_str());
}

int KeyValueText::SetLong(const char* key, std::int32_t value) {
  return SetValue(key, platform::Format("%s=%ld", key, value).c_str());
}

int KeyValueText::SetFloat(const char* key, float value) {
  return SetValue(key, platform::Format("%s=%.6g", key, static_cast<double>(value)).c_str());
}

int KeyValueText::LoadFile(const char* path) {
  m_length = 0;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return kErrFile;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fseek(file, 0, SEEK_SET);
  // ftell reports failure as -1, and a zero capacity must be caught before the subtraction wraps.
  if (size < 0 || m_capacity == 0 || static_cast<std::uint64_t>(size) > m_capacity - 1u) {
    std::fclose(file);
    return kErrFile;
  }
  std::string line;
  bool failed = false;
  auto keep = [&] {
    bool blank = true;
    for (char c : line) blank = blank && (IsBlank(c) || IsBreak(c));
    if (!blank) {
      std::memcpy(m_buffer + m_length, line.data(), line.size());
      m_length += static_cast<std::uint32_t>(line.size());
    }
    line.clear();
  };
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) {
    // Folds CR LF into LF; after a lone CR the byte read ahead is pushed back.
    if (c == '\r') {
      int next = std::fgetc(file);
      if (next == '\n') c = '\n';
      else if (next != EOF) std::ungetc(next, file);
    }
    line += static_cast<char>(c);
    if (c == '\n') keep();
  }
  // EOF can mean the end or a read error, and the stream can be asked only before fclose.
  failed = std::ferror(file) != 0;
  // The last line may lack an LF, so it is still waiting here.
  keep();
  std::fclose(file);
  if (failed) {
    m_length = 0;
    return kErrFile;
  }
  return 0;
}

int KeyValueText::SaveFile(const char* path) const {
  std::FILE* file = std::fopen(path, "wb");
  if (!file) return kErrFile;
  bool ok = true;
  for (std::uint32_t i = 0; i < m_length && ok; ++i) {
    if (m_buffer[i] == '\n') ok = std::fputc('\r', file) != EOF;
    ok = ok && std::fputc(m_buffer[i], file) != EOF;
  }
  // fclose stands first so that it runs even after a failed write; its own result covers data
  // flushed late.
  ok = std::fclose(file) == 0 && ok;
  return ok ? 0 : kErrFile;
}
