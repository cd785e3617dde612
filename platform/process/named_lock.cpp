/*
 * Maps a lock name to a file in the Locks folder and takes an exclusive flock on it. The
 * constructor opens the file, TryAcquire and Release change only the lock and held_, and the file
 * stays on disk afterwards. Removing it could let one process lock the old file while another
 * locks a new one of the same name.
 */
#include "platform/process/named_lock.h"

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/chars/utf.h"
#include "platform/files/private_file.h"
#include "platform/files/root.h"

namespace platform {
namespace {

constexpr size_t kMaxFileNameBytes = 200;  // well below NAME_MAX with the suffix

// '%' and '~' are escaped too, so two different short texts get different names and none looks
// like a hashed one. A leading dot is escaped but later ones stay: "../x" becomes "%2E.%2Fx".
std::string EscapedName(std::u16string_view name) {
  const std::string utf8 = Utf16ToUtf8(name);
  std::string escaped;
  for (unsigned char c : utf8) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || (c == '.' && !escaped.empty());
    if (plain) {
      escaped += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      escaped += hex;
    }
  }
  if (escaped.size() <= kMaxFileNameBytes) return escaped;
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a over the whole name
  for (unsigned char c : utf8) hash = (hash ^ c) * 1099511628211ull;
  char tail[24];
  std::snprintf(tail, sizeof tail, "~%016llX", static_cast<unsigned long long>(hash));
  // The tail is '~' and 16 digits, 17 bytes, so 183 bytes of the escaped name remain and the total
  // is 200.
  return escaped.substr(0, kMaxFileNameBytes - 17) + tail;
}

}  // namespace

std::string NamedProcessLock::LockFilePath(std::u16string_view name) {
  return RootFolder() + "/Locks/" + EscapedName(name) + ".lock";
}

NamedProcessLock::NamedProcessLock(std::u16string_view name) : fd_(-1) {
  if (!EnsurePrivateFolder(RootFolder() + "/Locks")) return;
  fd_ = CreatePrivateFile(LockFilePath(name), PrivateFileMode::Append);
}

NamedProcessLock::~NamedProcessLock() {
  // Unlocking before the close matters after a fork: a child's copy of the descriptor would
  // otherwise keep the lock taken.
  Release();
  if (fd_ >= 0) ::close(fd_);
}

bool NamedProcessLock::TryAcquire() {
  if (held_) return true;
  if (fd_ < 0) return false;
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  held_ = rc == 0;
  return held_;
}

void NamedProcessLock::Release() {
  if (!held_) return;
  ::flock(fd_, LOCK_UN);
  held_ = false;
}

}  // namespace platform
