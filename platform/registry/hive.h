// A hive in memory and its file form.
//
// File format, version 1, all integers little-endian:
//   header, 32 bytes:
//     0  magic "QRNHIVE" followed by 0x1A (8 bytes)
//     8  u32 format version (1)
//    12  u32 payload size in bytes (the file is exactly header + payload)
//    16  u64 generation, incremented by every write
//    24  u32 CRC-32 (IEEE) of the payload
//    28  u32 CRC-32 of header bytes 0..27
//   payload:
//     u64 next key id, then the root key record.
//   key record:   u64 id (non-zero), u16 name length in UTF-16 units, the name (2 bytes a unit),
//                 u32 value count, the value records, u32 subkey count, the subkey records
//                 (in strictly increasing order of their case-folded names).
//   value record: u16 name length in units, the name, u32 type, u32 data size, the data.
// Key names are 1 to 255 units without a backslash (the root's is empty), value names at most
// 16383 units; keys nest at most 512 deep below the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/types/wintypes.h"

namespace platform::registry {

struct HiveValue {
  std::u16string name;
  DWORD type = 0;
  std::vector<uint8_t> data;
};

struct HiveKey {
  std::u16string name;
  uint64_t id = 0;
  std::vector<HiveValue> values;  // in creation order
  std::vector<HiveKey> subkeys;   // sorted by CompareNames
};

struct HiveData {
  uint64_t generation = 0;
  uint64_t next_id = 2;
  HiveKey root{u"", 1, {}, {}};
};

constexpr size_t kHiveHeaderSize = 32;
constexpr uint32_t kHiveFormatVersion = 1;

enum class HiveStatus { kOk, kCorrupt, kUnsupportedVersion };

struct DecodeResult {
  HiveStatus status = HiveStatus::kOk;
  std::string reason;  // what is wrong, for messages
};

std::vector<uint8_t> EncodeHive(const HiveData& hive);

// Decodes a whole hive file. Never trusts the bytes: every count and length is checked against
// what remains, nesting is bounded, and `out` is only filled on success.
DecodeResult DecodeHive(const uint8_t* bytes, size_t size, HiveData* out);

// The generation of a well-formed header (checks magic and header CRC only); false otherwise.
bool PeekHiveGeneration(const uint8_t* header, size_t size, uint64_t* generation);

}  // namespace platform::registry
