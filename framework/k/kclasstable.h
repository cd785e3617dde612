// The table behind a K link's class registry: class ids 0 to 14999 mapped to the records of at
// most Capacity classes. The first entry of an id is kept; lookups take no lock, so a link fills
// its table before it first consults it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>

template <class Record, int Capacity>
class KClassTable {
 public:
  static constexpr int kIdCount = 15000;

  KClassTable() { std::fill(std::begin(m_index), std::end(m_index), kFree); }
  KClassTable(const KClassTable&) = delete;
  KClassTable& operator=(const KClassTable&) = delete;

  // False, with nothing entered, for an id outside 0 to 14999, an id already taken or a full
  // table.
  bool Enter(int classId, Record* record) {
    if (classId < 0 || classId >= kIdCount || m_count >= Capacity) return false;
    if (m_index[classId] != kFree) return false;
    m_index[classId] = static_cast<std::uint16_t>(m_count);
    m_records[m_count++] = record;
    return true;
  }
  // The record entered under classId, or null.
  Record* Find(int classId) const {
    if (classId < 0 || classId >= kIdCount || m_index[classId] == kFree) return nullptr;
    return m_records[m_index[classId]];
  }
  int GetCount() const { return m_count; }

 private:
  static_assert(Capacity > 0 && Capacity < 65535);
  static constexpr std::uint16_t kFree = Capacity;  // the index entry of an id not entered

  std::uint16_t m_index[kIdCount];
  Record* m_records[Capacity] = {};
  int m_count = 0;
};
