/*
 * Keeps each hive in a file and a decoded copy of it in memory, shared between threads by a mutex
 * and between processes by a lock file. Read and Write both go through Load, which decodes the
 * file only if its identity differs from the cached one. Write hands a copy to the callback, and
 * Save puts it in place by renaming a finished temporary file over the old one. A corrupt file is
 * moved aside where possible, and the previous generation, if it decodes, takes its place.
 */
#include "platform/registry/hive_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/files/root.h"
#include "platform/types/winerror.h"

namespace platform::registry {
namespace {

// Files up to and including 1 GiB are read; the limit is applied before a buffer of the file's
// size is allocated.
constexpr off_t kMaxHiveFileSize = off_t{1} << 30;

std::string Folder() { return RootFolder() + "/registry"; }

// An fd closed on scope exit.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool Lock(int fd, int how) {
  // No lock file counts as success, so a reader that could not open it goes on without a lock.
  if (fd < 0) return true;
  while (flock(fd, how) != 0) {
    // A signal can interrupt the wait for the lock; only then is it tried again.
    if (errno != EINTR) return false;
  }
  return true;
}

LONG ErrorFromErrno(int err, LONG otherwise) {
  switch (err) {
    case EACCES:
    case EPERM:
    case EROFS:
      return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    default:
      return otherwise;
  }
}

// write may take only part of the buffer, so the loop goes on from `done` until everything is out.
bool WriteAll(int fd, const std::vector<uint8_t>& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, std::vector<uint8_t>* bytes) {
  size_t done = 0;
  while (done < bytes->size()) {
    // pread leaves the file position alone and each call starts at offset 0, so Load can read the
    // header and then the whole file through one descriptor.
    ssize_t n = pread(fd, bytes->data() + done, bytes->size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  // A file that ended early leaves a shorter buffer, which the size checks in the hive decoder
  // then refuse.
  bytes->resize(done);
  return true;
}

bool Writable(const std::string& path) { return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0; }

// Whether a process may create `path` as a folder: its nearest existing ancestor is writable.
bool MayCreate(std::string path) {
  struct stat st {};
  // Climbs until something exists: for "/a/b/c" with only "/a" present it tries "/a/b", then "/a",
  // and tests whether that is writable.
  while (!path.empty() && stat(path.c_str(), &st) != 0) {
    auto slash = path.find_last_of('/');
    path = slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
    if (path == "/") break;
  }
  return Writable(path.empty() ? "/" : path);
}

bool EnsureFolder() {
  std::string root = RootFolder();
  if (!EnsurePrivateFolder(root)) return false;
  std::string folder = Folder();
  // An existing entry is no error, as another process may have created the folder first; the stat
  // below makes sure that it is a folder.
  if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  struct stat st {};
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

HiveStore::HiveStore(std::string file_name, mode_t mode, bool admin_only)
    : file_name_(std::move(file_name)), mode_(mode), admin_only_(admin_only) {}

HiveStore& HiveStore::LocalMachine() {
  // Allocated once and never deleted, so the store stays usable while static objects are destroyed
  // at exit. The file is readable by everyone, but writes go through the MayWrite test.
  static HiveStore* store = new HiveStore("HKLM.hive", 0644, true);
  return *store;
}

HiveStore& HiveStore::CurrentUser() {
  static HiveStore* store = new HiveStore("HKCU.hive", 0600, false);
  return *store;
}

std::string HiveStore::Path() const { return Folder() + "/" + file_name_; }

bool HiveStore::MayWrite() const {
  if (!admin_only_) return true;
  // Comes before the root test, so the variable denies writing even to a process running as root.
  if (const char* env = std::getenv("QUORIN_REGISTRY_NONADMIN"); env && std::strcmp(env, "1") == 0) {
    return false;
  }
  if (geteuid() == 0) return true;
  std::string path = Path();
  struct stat st {};
  // The folder must be writable as well as the file, because Save creates a temporary file there
  // and renames it.
  if (stat(path.c_str(), &st) == 0) return Writable(path) && Writable(Folder());
  return MayCreate(Folder());
}

// The callback runs with the mutex held, so it must not call Read or Write on the same store,
// which would deadlock. The hive it receives is the cache itself, so anything needed later has to
// be copied.
LONG HiveStore::Read(const std::function<LONG(const HiveData&)>& fn) {
  std::lock_guard<std::mutex> guard(mutex_);
  std::string path = Path();
  // Readers that cannot open the lock file still see whole hives: writers replace the file.
  Fd lock(open((path + ".lock").c_str(), O_RDONLY | O_CLOEXEC));
  if (!Lock(lock.get(), LOCK_SH)) return ERROR_CANTREAD;
  LONG rc = Load(path, lock.get());
  return rc == ERROR_SUCCESS ? fn(cache_) : rc;
}

LONG HiveStore::Write(const std::function<LONG(HiveData&, bool* changed)>& fn) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!MayWrite()) return ERROR_ACCESS_DENIED;
  std::string path = Path();
  if (!EnsureFolder()) return ErrorFromErrno(errno, ERROR_CANTWRITE);
  Fd lock(open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode_));
  if (lock.get() < 0) return ErrorFromErrno(errno, ERROR_CANTWRITE);
  if (!Lock(lock.get(), LOCK_EX)) return ERROR_CANTWRITE;
  // Loading under the exclusive lock picks up what other processes have saved, so the change
  // builds on the newest generation.
  LONG rc = Load(path, lock.get());
  if (rc != ERROR_SUCCESS) return rc;
  // The callback edits a copy, so an error or an unreported change leaves the cache as it was and
  // nothing is written.
  HiveData copy = cache_;
  bool changed = false;
  rc = fn(copy, &changed);
  if (rc != ERROR_SUCCESS || !changed) return rc;
  return Save(path, copy);
}

// A hive that does not exist yet holds the keys every Windows hive has from the start.
HiveData HiveStore::NewHive() {
  HiveData hive;
  HiveKey software{u"Software", 2, {}, {}};
  software.subkeys.push_back(HiveKey{u"Classes", 3, {}, {}});
  software.subkeys.push_back(HiveKey{u"Wow6432Node", 4, {}, {}});
  hive.root.subkeys.push_back(std::move(software));
  // The root has id 1 and the keys above use 2 to 4. The decoder requires every id to be below
  // next_id, and it also needs "Classes" before "Wow6432Node".
  hive.next_id = 5;
  return hive;
}

LONG HiveStore::Load(const std::string& path, int lock_fd) {
  // The path is worked out anew for each call; a cache from another location must not be taken for
  // this file.
  if (path != cached_path_) {
    cached_path_ = path;
    cached_identity_ = Identity{};
    cache_ = HiveData{};
  }
  Fd file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    // Only a file that does not exist counts as a new hive. Any other failure is reported, so an
    // unreadable hive is not mistaken for an empty one.
    if (errno != ENOENT) return ErrorFromErrno(errno, ERROR_CANTOPEN);
    cached_identity_ = Identity{};
    cache_ = NewHive();
    return ERROR_SUCCESS;
  }
  struct stat st {};
  if (fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) return ERROR_CANTOPEN;
  Identity id{true, st.st_dev, st.st_ino, st.st_size,
              st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, 0};
  std::vector<uint8_t> header(kHiveHeaderSize);
  if (!ReadAll(file.get(), &header)) return ERROR_CANTREAD;
  // Device, inode, size, modification time and generation must all match before the cache is
  // reused. A damaged header never matches, so such a file goes on to the full decode.
  if (PeekHiveGeneration(header.data(), header.size(), &id.generation) && id == cached_identity_) {
    return ERROR_SUCCESS;
  }
  if (st.st_size > kMaxHiveFileSize) {
    return Rejected(path, {HiveStatus::kCorrupt, "file too large"}, lock_fd, file.get(), id);
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  if (!ReadAll(file.get(), &bytes)) return ERROR_CANTREAD;
  HiveData hive;
  DecodeResult result = DecodeHive(bytes.data(), bytes.size(), &hive);
  if (result.status != HiveStatus::kOk) return Rejected(path, result, lock_fd, file.get(), id);
  // The cache and its identity change together, and only after a successful decode.
  cache_ = std::move(hive);
  cached_identity_ = id;
  return ERROR_SUCCESS;
}

LONG HiveStore::Rejected(const std::string& path, const DecodeResult& result, int lock_fd,
                         int file_fd, const Identity& id) {
  cached_identity_ = Identity{};
  cache_ = NewHive();
  // An unsupported version is not treated as damage: the file is neither moved nor replaced by the
  // previous generation.
  if (result.status == HiveStatus::kUnsupportedVersion) {
    Report("registry: " + path + " has an unsupported " + result.reason +
           "; it is left untouched and the hive cannot be used");
    return ERROR_BADDB;
  }
  HiveData previous;
  // Loaded before the corrupt file is moved, since the result decides what is reported and
  // returned.
  const bool has_previous = LoadPrevious(path, &previous);
  std::string aside = SetAside(path, lock_fd, file_fd);
  const std::string where = aside.empty() ? std::string("it is left in place")
                                          : "it was moved to " + aside;
  if (!has_previous) {
    Report("registry: " + path + " is corrupt (" + result.reason + "); " + where +
           (aside.empty() ? "" : " and the hive starts empty"));
    return ERROR_REGISTRY_CORRUPT;
  }
  Report("registry: " + path + " is corrupt (" + result.reason + "); " + where +
         " and the hive goes on from its previous generation " + path + ".prev");
  // Written back under the exclusive lock SetAside took; "<hive>.prev" stays as it is.
  if (!aside.empty() && Save(path, previous) == ERROR_SUCCESS) return ERROR_SUCCESS;
  cache_ = std::move(previous);
  cached_identity_ = id;
  return ERROR_SUCCESS;
}

bool HiveStore::LoadPrevious(const std::string& path, HiveData* hive) {
  Fd file(open((path + ".prev").c_str(), O_RDONLY | O_CLOEXEC));
  struct stat st {};
  if (file.get() < 0 || fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size > kMaxHiveFileSize) {
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
  // True only if the whole file decodes, so a damaged ".prev" is never used as a replacement.
  return ReadAll(file.get(), &bytes) &&
         DecodeHive(bytes.data(), bytes.size(), hive).status == HiveStatus::kOk;
}

void HiveStore::KeepPrevious(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  // A second name for the file being replaced, moved over the older ".prev" in one step.
  std::string temp = path + ".prev-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  // Fails when there is no current file, as on the first save or after SetAside has moved it; an
  // existing ".prev" then stays as it is.
  if (link(path.c_str(), temp.c_str()) != 0) return;
  if (rename(temp.c_str(), (path + ".prev").c_str()) != 0) unlink(temp.c_str());
}

std::string HiveStore::SetAside(const std::string& path, int lock_fd, int file_fd) {
  // A caller under Read holds only a shared lock, so it is raised to an exclusive one before
  // anything is renamed. An empty result means the file was not moved.
  if (lock_fd < 0 || !MayWrite() || !Lock(lock_fd, LOCK_EX)) return {};
  // The lock may have been let go while upgrading: only move the file that was read.
  struct stat now {}, read {};
  if (stat(path.c_str(), &now) != 0 || fstat(file_fd, &read) != 0 || now.st_ino != read.st_ino ||
      now.st_dev != read.st_dev) {
    return {};
  }
  for (int i = 0; i < 10; ++i) {
    // Tries ".corrupt", then ".corrupt.1" to ".corrupt.9". RENAME_NOREPLACE makes a taken name
    // fail with EEXIST, so earlier damaged files are not overwritten.
    std::string aside = path + ".corrupt" + (i ? "." + std::to_string(i) : std::string());
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return aside;
    }
    if (errno != EEXIST) return {};
  }
  return {};
}

void HiveStore::Report(const std::string& message) {
  // Only the first message is printed, so repeated reads of a bad hive do not flood stderr.
  if (reported_) return;
  reported_ = true;
  std::fprintf(stderr, "%s\n", message.c_str());
}

LONG HiveStore::Save(const std::string& path, HiveData& hive) {
  static std::atomic<unsigned> counter{0};
  ++hive.generation;
  std::vector<uint8_t> bytes = EncodeHive(hive);
  // The process id and counter keep names apart between processes and threads, and O_EXCL refuses
  // a leftover file of the same name.
  std::string temp = path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode_);
  if (fd < 0) return ErrorFromErrno(errno, ERROR_CANTWRITE);
  struct stat st {};
  // fchmod sets the exact mode, which open would have reduced by the umask. fsync comes before the
  // rename, so the hive's name does not point to data that has not reached the disk.
  bool ok = fchmod(fd, mode_) == 0 && WriteAll(fd, bytes) && fsync(fd) == 0 && fstat(fd, &st) == 0;
  // Saved now because close may change errno.
  int err = errno;
  // close stands first in the condition so that it runs even after an earlier failure.
  ok = close(fd) == 0 && ok;
  // The file replaced here was read and decoded under this lock: it is a good generation.
  if (ok) KeepPrevious(path);
  if (!ok || rename(temp.c_str(), path.c_str()) != 0) {
    err = ok ? errno : err;
    unlink(temp.c_str());
    cached_identity_ = Identity{};
    return ErrorFromErrno(err, ERROR_CANTWRITE);
  }
  // Syncs the folder so that the rename itself survives a crash. A failure here is ignored, as the
  // new file is already in place.
  Fd folder(open(Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) fsync(folder.get());
  // `hive` is moved from only on success; after a failure the caller still holds it, which
  // Rejected uses to fall back on the previous generation.
  cache_ = std::move(hive);
  // Renaming keeps inode, size and modification time, so the values taken from the temporary file
  // match the next Load, which then need not decode what was just written.
  cached_identity_ = Identity{true, st.st_dev, st.st_ino, st.st_size,
                              st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec,
                              cache_.generation};
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
