// The command pipe of the scanner client: a ring of 16-bit items (the command code, then
// 0xFF), with a not-empty event signalled while items wait and an empty event signalled while
// none does. A disabled pipe takes and gives nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/mmutex.h"
#include "platform/types/wintypes.h"

class cCommandPipe {
 public:
  explicit cCommandPipe(int capacity);
  ~cCommandPipe();
  cCommandPipe(const cCommandPipe&) = delete;
  cCommandPipe& operator=(const cCommandPipe&) = delete;

  // The item of a command code.
  static std::uint16_t Item(std::uint8_t code) {
    return static_cast<std::uint16_t>(code | 0xFF00);
  }
  static std::uint8_t Code(std::uint16_t item) { return static_cast<std::uint8_t>(item & 0xFF); }

  bool Push(std::uint16_t item);
  // The oldest item, removed when remove is set.
  bool Peek(std::uint16_t* item, bool remove);
  bool Pop();
  int Count() const;
  void Clear();
  // For n above 0: a ring of n items, emptied.
  void Resize(int n);
  // Empties the pipe, then sets the flag.
  void SetEnabled(bool enabled);

  HANDLE GetNotEmptyEvent() const { return m_notEmpty; }
  HANDLE GetEmptyEvent() const { return m_empty; }

 private:
  void UpdateEvents();

  mutable cCriticalSection m_lock;
  std::vector<std::uint16_t> m_ring;
  int m_read = 0;
  int m_write = 0;
  int m_count = 0;
  bool m_enabled = true;
  HANDLE m_notEmpty;
  HANDLE m_empty;
};
