// Reads a minidump file back: header, stream directory, streams by type, threads, modules,
// memory ranges and the exception. Every offset is checked against the file size.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/crash/minidump.h"

namespace platform {

class MiniDumpReader {
 public:
  struct Module {
    ULONG64 base;
    ULONG32 size;
    std::u16string name;
  };

  // False when the file cannot be read or is not a minidump (signature, version, directory).
  bool Load(const std::string& path);
  bool Parse(std::vector<uint8_t> bytes);

  const MINIDUMP_HEADER& header() const { return header_; }
  const std::vector<MINIDUMP_DIRECTORY>& directory() const { return directory_; }

  // The bytes of the first stream of `type`, if present.
  std::optional<std::vector<uint8_t>> Stream(ULONG32 type) const;
  std::vector<MINIDUMP_THREAD> Threads() const;
  std::vector<Module> Modules() const;
  std::vector<MINIDUMP_MEMORY_DESCRIPTOR> MemoryRanges() const;
  std::optional<MINIDUMP_EXCEPTION_STREAM> Exception() const;
  std::optional<MINIDUMP_SYSTEM_INFO> SystemInfo() const;
  // Bytes at a location of the file (empty when out of range).
  std::vector<uint8_t> Bytes(const MINIDUMP_LOCATION_DESCRIPTOR& location) const;
  // A MINIDUMP_STRING: its text, or nothing when the length or the terminator is wrong.
  std::optional<std::u16string> String(RVA rva) const;

 private:
  template <class T>
  std::optional<T> Read(uint64_t offset) const;
  std::optional<MINIDUMP_LOCATION_DESCRIPTOR> Find(ULONG32 type) const;

  std::vector<uint8_t> bytes_;
  MINIDUMP_HEADER header_{};
  std::vector<MINIDUMP_DIRECTORY> directory_;
};

}  // namespace platform
