// One hive file, shared safely between threads and processes.
//
// Every operation takes a lock on "<hive>.lock" beside the hive (shared to read, exclusive to
// write), re-reads the hive when the file changed since this process last read it (file
// identity, size, time and generation), and a write replaces the file whole: a new file is
// written, synced and renamed over the old one, so readers only ever see complete hives.
//
// Before a write replaces the hive, the file it replaces is kept as "<hive>.prev", the previous
// good generation.
//
// A hive file that does not decode (truncated, checksum mismatch, malformed) is moved aside to
// "<hive>.corrupt" (or ".corrupt.1" ... ".corrupt.9" when those exist) by the first process
// that may write the hive; a message goes to stderr once per process. When "<hive>.prev"
// decodes, the hive goes on from that generation (written back in place of the damaged file
// by a process that may write it), so the damage loses at most the last change; otherwise the
// call that meets the damage fails with ERROR_REGISTRY_CORRUPT and the hive starts empty.
// Other hives are not touched. Recovery: stop the programs using the registry, then put the
// ".corrupt" file back in place of the hive if it was repaired, or delete it. A hive of a
// newer format version gives ERROR_BADDB and is never moved or overwritten.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>

#include "platform/registry/hive.h"

namespace platform::registry {

class HiveStore {
 public:
  // `file_name` inside RootFolder()/registry; `admin_only` hives take an administrator to write.
  HiveStore(std::string file_name, mode_t mode, bool admin_only);

  static HiveStore& LocalMachine();
  static HiveStore& CurrentUser();

  // Runs `fn` on the current content under a shared lock.
  LONG Read(const std::function<LONG(const HiveData&)>& fn);

  // Runs `fn` on a fresh copy under an exclusive lock; when it succeeds and sets *changed, the
  // copy is written back. ERROR_ACCESS_DENIED when this process may not write the hive.
  LONG Write(const std::function<LONG(HiveData&, bool* changed)>& fn);

  // Whether this process may write the hive (see registry.h for administrators).
  bool MayWrite() const;

  std::string Path() const;

 private:
  struct Identity {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;
    uint64_t generation = 0;
    bool operator==(const Identity&) const = default;
  };

  static HiveData NewHive();
  LONG Load(const std::string& path, int lock_fd);
  // `id` is the identity of the damaged file, under which a read-only process keeps serving
  // the previous generation.
  LONG Rejected(const std::string& path, const DecodeResult& result, int lock_fd, int file_fd,
                const Identity& id);
  // The previous generation beside the hive; false when it is missing or does not decode.
  static bool LoadPrevious(const std::string& path, HiveData* hive);
  // Keeps the hive file about to be replaced as the previous generation.
  static void KeepPrevious(const std::string& path);
  std::string SetAside(const std::string& path, int lock_fd, int file_fd);
  void Report(const std::string& message);
  LONG Save(const std::string& path, HiveData& hive);

  std::string file_name_;
  mode_t mode_;
  bool admin_only_;
  std::mutex mutex_;
  std::string cached_path_;
  Identity cached_identity_;
  HiveData cache_;
  bool reported_ = false;
};

}  // namespace platform::registry
