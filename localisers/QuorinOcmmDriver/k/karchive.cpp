// The archive interface's own bodies and the archive cipher.
#include "localisers/QuorinOcmmDriver/k/karchive.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/k/kerrors.h"
#include "localisers/QuorinOcmmDriver/k/kblowfish.h"
#include "platform/files/path.h"

namespace {

// Supplies the archive interface's fallback behaviour and its text cipher. Opening, closing and
// stream selection succeed or do nothing, while the bool, array and polymorphic operations report
// code 1 through NotImplemented unless a derived archive overrides them. The cipher key is settled
// at construction, from the argument or the key file, and EncryptText and DecryptText both depend
// on it.
constexpr int kNotImplemented = 1;
constexpr std::size_t kMaxKeyFileBytes = 4096;

}  // namespace

KArchive::KArchive(bool enciphered, std::string key)
    : m_enciphered(enciphered), m_key(key.empty() ? DefaultKey() : std::move(key)) {}

KArchive::~KArchive() = default;

int KArchive::Open() { return 0; }

int KArchive::Close() { return 0; }

void KArchive::SelectInputStream(std::istream*) {}

void KArchive::SelectOutputStream(std::ostream*) {}

void KArchive::SelectStream(void*) {}

std::string KArchive::GetContents() { return std::string(); }

int KArchive::WriteObject(std::string, bool) { return NotImplemented(); }
int KArchive::ReadObject(std::string, bool*) { return NotImplemented(); }

// These defaults leave the pointer and the count untouched, so a caller that set the pointer to
// null may still delete it.
int KArchive::ReadArray(std::string, std::string*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, double*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, float*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, unsigned long*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, long*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, unsigned int*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, int*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, unsigned short*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, short*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, unsigned char*&, int&) { return NotImplemented(); }
int KArchive::ReadArray(std::string, char*&, int&) { return NotImplemented(); }

int KArchive::ReadPolymorfObject(KAnyObject**, std::int16_t) { return NotImplemented(); }
int KArchive::ReadPolymorfObject(KAnyObject*&, std::int16_t) { return NotImplemented(); }

bool KArchive::EncryptText(std::string& text) const {
  // With no key the text stays as it is and the answer is false, as the cipher is then not built.
  return !m_key.empty() && KBlowfish(m_key).EncryptText(text);
}

bool KArchive::DecryptText(std::string& text) const {
  return !m_key.empty() && KBlowfish(m_key).DecryptText(text);
}

std::string KArchive::DefaultKey() {
  const std::string path = platform::MapPath(kDefaultKeyFile);
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link, and O_CLOEXEC
  // keeps the descriptor out of programs started by exec.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::string();
  struct stat st {};
  std::string key;
  // The checks use the open descriptor, so they concern the very file that is read. Mode 0600
  // passes, while 0640 leaves 040 under the mask and yields an empty key.
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) &&
      (st.st_mode & 077) == 0) {
    char buffer[kMaxKeyFileBytes];
    // A single read takes at most 4096 bytes; an empty file or a read error leaves the key empty.
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n > 0) key.assign(buffer, static_cast<std::size_t>(n));
    // An ordinary memset before the buffer goes out of scope could be optimised away.
    explicit_bzero(buffer, sizeof(buffer));
  }
  ::close(fd);
  const std::size_t end = key.find_first_of("\r\n");
  if (end != std::string::npos) {
    // Only the first line is the key: "abc\r\nxyz" is cut at 3. The tail is wiped first because
    // resize merely shortens the string and leaves the old bytes in its buffer.
    explicit_bzero(key.data() + end, key.size() - end);
    key.resize(end);
  }
  return key;
}

int KArchive::NotImplemented() {
  // Records the error for the calling thread before returning the code, so each default body needs
  // only one call.
  KErrorHandler::GetForCurrentThread()->SetRootError(
      kNotImplemented, KErrorMap::GetInstance().GetErrorText(kNotImplemented));
  return kNotImplemented;
}
