/*
 * Loads resource data files into memory and hands them out as counted modules, one record per
 * path. A load searches the registry under its mutex, reads and decodes the file with the mutex
 * released, then searches again before adding a record. The handle is the record's address, and
 * freeing or table lookup finds it by comparing addresses, so a stale handle is not dereferenced.
 * Tables are shared, so one already fetched outlives its module.
 */
#include "platform/resources/data_modules.h"

#include <fcntl.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "platform/resources/data_format.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

struct PlatformModule {
  // Repeats the map key, so that a record found by handle can be erased by path.
  std::string path;
  unsigned references;
  std::shared_ptr<const platform::resources::OwnedTable> table;
};

namespace platform::resources {
namespace {

// Resource data files are small; anything larger is not one.
constexpr off_t kMaxDataFileSize = 64 << 20;

class Registry {
 public:
  // Guards the map and the reference counts; callers of Find must hold it.
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<PlatformModule>, std::less<>> byPath;

  PlatformModule* Find(HMODULE module) {
    for (auto& [path, record] : byPath) {
      if (record.get() == module) return record.get();
    }
    return nullptr;
  }
};

Registry& TheRegistry() {
  static Registry* const registry = new Registry;  // outlives every static destructor
  return *registry;
}

bool ReadWhole(int fd, std::string& bytes, DWORD& error) {
  struct stat st;
  if (fstat(fd, &st) != 0) {
    error = Win32ErrorFromErrno(errno);
    return false;
  }
  // Pipes and devices have no usable size, so they are refused. The limit is 67108864 bytes, and a
  // file of exactly that size passes.
  if (!S_ISREG(st.st_mode) || st.st_size > kMaxDataFileSize) {
    error = ERROR_BAD_FORMAT;
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 before the end means the file shrank after fstat; it is an error, as the buffer
    // already has the full size.
    if (n <= 0) {
      error = n < 0 ? Win32ErrorFromErrno(errno) : static_cast<DWORD>(ERROR_READ_FAULT);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::shared_ptr<const OwnedTable> ReadResourceDataFile(const std::string& path, DWORD& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = Win32ErrorFromErrno(errno);
    return nullptr;
  }
  char magic[kResourceDataMagic.size()] = {};
  // pread leaves the file offset at 0, so ReadWhole still gets the magic, which the decoder
  // expects.
  const bool ours = pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic) &&
                    std::string_view(magic, sizeof magic) == kResourceDataMagic;
  std::string bytes;
  if (!ours) error = ERROR_BAD_FORMAT;
  const bool read = ours && ReadWhole(fd, bytes, error);
  close(fd);
  if (!read) return nullptr;
  auto script = DecodeResourceData(bytes);
  if (!script) {
    error = ERROR_BAD_FORMAT;
    return nullptr;
  }
  return std::make_shared<const OwnedTable>(std::move(*script));
}

HMODULE LoadDataModule(const std::string& canonicalPath, DWORD& error) {
  Registry& registry = TheRegistry();
  {
    std::lock_guard lock(registry.mutex);
    if (auto it = registry.byPath.find(canonicalPath); it != registry.byPath.end()) {
      ++it->second->references;
      return it->second.get();
    }
  }
  auto table = ReadResourceDataFile(canonicalPath, error);
  if (!table) return nullptr;
  std::lock_guard lock(registry.mutex);
  // An unknown path gets an empty record here, and that null tells a first load from one another
  // thread finished meanwhile. In the latter case the table just read is dropped.
  auto& record = registry.byPath[canonicalPath];
  if (record) {
    ++record->references;  // another thread loaded it meanwhile
  } else {
    record.reset(new PlatformModule{canonicalPath, 1, std::move(table)});
  }
  return record.get();
}

bool FreeDataModule(HMODULE module) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  PlatformModule* record = registry.Find(module);
  if (!record) return false;
  // The last release destroys the record, so the handle is invalid from here on and the next load
  // reads the file again.
  if (--record->references == 0) registry.byPath.erase(record->path);
  return true;
}

std::shared_ptr<const OwnedTable> DataModuleTable(HMODULE module) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  PlatformModule* record = registry.Find(module);
  return record ? record->table : nullptr;
}

}  // namespace platform::resources
