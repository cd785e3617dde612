// Reads arbitrary bytes as a minidump and asks the reader for everything it can give; every
// answer must lie within the bytes read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/crash/minidump_reader.h"

namespace {

bool Inside(const MINIDUMP_LOCATION_DESCRIPTOR& location, std::size_t size) {
  return location.Rva <= size && size - location.Rva >= location.DataSize;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::MiniDumpReader reader;
  if (!reader.Parse(std::vector<std::uint8_t>(data, data + size))) return 0;
  for (const MINIDUMP_DIRECTORY& entry : reader.directory()) {
    // The first stream of each listed type is there; out of range it is empty.
    const auto stream = reader.Stream(entry.StreamType);
    if (!stream || stream->size() > size) __builtin_trap();
    const std::size_t bytes = reader.Bytes(entry.Location).size();
    if (bytes != (Inside(entry.Location, size) ? entry.Location.DataSize : 0)) __builtin_trap();
  }
  for (const MINIDUMP_THREAD& thread : reader.Threads()) {
    reader.Bytes(thread.Stack.Memory);
    reader.Bytes(thread.ThreadContext);
  }
  for (const auto& module : reader.Modules()) {
    if (module.name.size() * 2 > size) __builtin_trap();
  }
  for (const MINIDUMP_MEMORY_DESCRIPTOR& range : reader.MemoryRanges()) reader.Bytes(range.Memory);
  if (const auto exception = reader.Exception()) reader.Bytes(exception->ThreadContext);
  reader.SystemInfo();
  return 0;
}
