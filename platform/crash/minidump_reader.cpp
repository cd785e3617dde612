/*
 * Holds a whole minidump in memory and copies records out of it on request. Load passes the file's
 * bytes to Parse, which must succeed before anything else is useful: it keeps the bytes and fills
 * the header and the stream directory. The typed queries then look up a stream by type in that
 * directory and read structures at its file offset, checked against the size of the buffer. Their
 * results are copies, so they stay valid after another Parse.
 */
#include "platform/crash/minidump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace platform {

bool MiniDumpReader::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  return Parse(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
}

// The old directory is dropped before the checks, so a failed parse leaves no streams of the
// previous dump behind. When an entry lies past the end of the bytes, the entries read before it
// remain although the result is false.
bool MiniDumpReader::Parse(std::vector<uint8_t> bytes) {
  bytes_ = std::move(bytes);
  directory_.clear();
  auto header = Read<MINIDUMP_HEADER>(0);
  if (!header || header->Signature != MINIDUMP_SIGNATURE ||
      (header->Version & 0xFFFF) != MINIDUMP_VERSION) {
    return false;
  }
  header_ = *header;
  for (ULONG32 i = 0; i < header_.NumberOfStreams; ++i) {
    // The index is widened to 64 bits so that a large stream count cannot wrap the offset back
    // into the file.
    auto entry = Read<MINIDUMP_DIRECTORY>(header_.StreamDirectoryRva +
                                          uint64_t{i} * sizeof(MINIDUMP_DIRECTORY));
    if (!entry) return false;
    directory_.push_back(*entry);
  }
  return true;
}

template <class T>
std::optional<T> MiniDumpReader::Read(uint64_t offset) const {
  // Testing the offset first keeps the subtraction from wrapping. With 100 bytes and a 4-byte T,
  // offset 96 passes, while offset 97 leaves 3 bytes and fails.
  if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return std::nullopt;
  T value;
  std::memcpy(&value, bytes_.data() + offset, sizeof value);
  return value;
}

std::optional<MINIDUMP_LOCATION_DESCRIPTOR> MiniDumpReader::Find(ULONG32 type) const {
  for (const MINIDUMP_DIRECTORY& entry : directory_) {
    if (entry.StreamType == type) return entry.Location;
  }
  return std::nullopt;
}

std::vector<uint8_t> MiniDumpReader::Bytes(const MINIDUMP_LOCATION_DESCRIPTOR& location) const {
  if (location.Rva > bytes_.size() || bytes_.size() - location.Rva < location.DataSize) return {};
  return std::vector<uint8_t>(bytes_.begin() + location.Rva,
                              bytes_.begin() + location.Rva + location.DataSize);
}

std::optional<std::vector<uint8_t>> MiniDumpReader::Stream(ULONG32 type) const {
  auto location = Find(type);
  if (!location) return std::nullopt;
  return Bytes(*location);
}

std::optional<std::u16string> MiniDumpReader::String(RVA rva) const {
  auto header = Read<MINIDUMP_STRING>(rva);
  // An odd length cannot be UTF-16, and the upper limit keeps Length + 2 from wrapping. For Length
  // 6, 8 bytes are fetched, bytes 6 and 7 must be zero, and 3 units are returned.
  if (!header || header->Length % 2 || header->Length > UINT32_MAX - 2) return std::nullopt;
  // The text and its terminating 0 unit, which the length does not count.
  MINIDUMP_LOCATION_DESCRIPTOR text{header->Length + 2, rva + static_cast<RVA>(sizeof *header)};
  std::vector<uint8_t> bytes = Bytes(text);
  if (bytes.size() != text.DataSize || bytes[header->Length] != 0 ||
      bytes[header->Length + 1] != 0) {
    return std::nullopt;
  }
  std::u16string out(header->Length / 2, u'\0');
  std::memcpy(out.data(), bytes.data(), header->Length);
  return out;
}

std::vector<MINIDUMP_THREAD> MiniDumpReader::Threads() const {
  std::vector<MINIDUMP_THREAD> threads;
  auto location = Find(ThreadListStream);
  auto list = location ? Read<MINIDUMP_THREAD_LIST>(location->Rva) : std::nullopt;
  for (ULONG32 i = 0; list && i < list->NumberOfThreads; ++i) {
    auto thread = Read<MINIDUMP_THREAD>(location->Rva + sizeof *list + uint64_t{i} * sizeof(MINIDUMP_THREAD));
    // A list cut short by the end of the file yields the threads read so far.
    if (!thread) break;
    threads.push_back(*thread);
  }
  return threads;
}

std::vector<MiniDumpReader::Module> MiniDumpReader::Modules() const {
  std::vector<Module> modules;
  auto location = Find(ModuleListStream);
  auto list = location ? Read<MINIDUMP_MODULE_LIST>(location->Rva) : std::nullopt;
  for (ULONG32 i = 0; list && i < list->NumberOfModules; ++i) {
    auto module = Read<MINIDUMP_MODULE>(location->Rva + sizeof *list + uint64_t{i} * sizeof(MINIDUMP_MODULE));
    if (!module) break;
    // A module whose name cannot be read is kept, with an empty name.
    modules.push_back({module->BaseOfImage, module->SizeOfImage,
                       String(module->ModuleNameRva).value_or(u"")});
  }
  return modules;
}

std::vector<MINIDUMP_MEMORY_DESCRIPTOR> MiniDumpReader::MemoryRanges() const {
  std::vector<MINIDUMP_MEMORY_DESCRIPTOR> ranges;
  auto location = Find(MemoryListStream);
  auto list = location ? Read<MINIDUMP_MEMORY_LIST>(location->Rva) : std::nullopt;
  for (ULONG32 i = 0; list && i < list->NumberOfMemoryRanges; ++i) {
    auto range = Read<MINIDUMP_MEMORY_DESCRIPTOR>(location->Rva + sizeof *list +
                                                  uint64_t{i} * sizeof(MINIDUMP_MEMORY_DESCRIPTOR));
    if (!range) break;
    ranges.push_back(*range);
  }
  return ranges;
}

std::optional<MINIDUMP_EXCEPTION_STREAM> MiniDumpReader::Exception() const {
  auto location = Find(ExceptionStream);
  return location ? Read<MINIDUMP_EXCEPTION_STREAM>(location->Rva) : std::nullopt;
}

std::optional<MINIDUMP_SYSTEM_INFO> MiniDumpReader::SystemInfo() const {
  auto location = Find(SystemInfoStream);
  return location ? Read<MINIDUMP_SYSTEM_INFO>(location->Rva) : std::nullopt;
}

}  // namespace platform
