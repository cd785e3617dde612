// Files in the compressed binary filer form, for tests and benchmarks: each block's raw bytes
// packed with zlib's compress behind their raw and packed sizes.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ostratest {

inline void AppendLittleEndian32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One block: raw size, packed size, the packed bytes. rawSize overrides the declared size.
inline std::string CompressedBlock(const std::string& raw, std::int64_t rawSize = -1) {
  uLongf packedSize = compressBound(raw.size());
  std::string packed(packedSize, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
           reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(packedSize);
  std::string block;
  AppendLittleEndian32(block, rawSize < 0 ? static_cast<std::uint32_t>(raw.size())
                                          : static_cast<std::uint32_t>(rawSize));
  AppendLittleEndian32(block, static_cast<std::uint32_t>(packed.size()));
  return block + packed;
}

// The blocks of raw cut at the given offsets (ascending, inside raw).
inline std::string CompressedBlocks(const std::string& raw, const std::vector<size_t>& cuts) {
  std::string file;
  size_t start = 0;
  for (size_t cut : cuts) {
    file += CompressedBlock(raw.substr(start, cut - start));
    start = cut;
  }
  return file + CompressedBlock(raw.substr(start));
}

}  // namespace ostratest
