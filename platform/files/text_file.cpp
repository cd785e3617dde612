/*
 * Opens C streams whose text mode translates line ends inside the process. Open parses the mode,
 * maps the path, gets a descriptor and passes it to WrapDescriptor, which builds a plain fdopen
 * stream for binary mode or a fopencookie stream whose calls land in ReadText, WriteText, SeekText
 * and CloseText. ApplyEncoding runs last, because it writes or skips the byte-order mark through
 * the finished stream. Once wrapped, the descriptor belongs to the stream and is closed with it.
 */
#include "platform/files/text_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/files/path.h"
#include "platform/files/private_file.h"
#include "platform/chars/utf.h"

namespace platform {
namespace {

struct Mode {
  int flags = 0;
  bool text = true;
  bool utf8 = false;
  bool writes = false;
  bool appends = false;
  const char* stdio = "r";
};

// Parses an fopen mode such as "a+t" or "w, ccs=UTF-8".
std::optional<Mode> ParseMode(std::string_view text) {
  Mode mode;
  // The encoding part is cut off first, so the loop further down sees just the mode letters.
  // Blanks are accepted after the comma but not before it: "w ,ccs=UTF-8" fails on the blank.
  if (auto comma = text.find(','); comma != std::string_view::npos) {
    std::string_view rest = text.substr(comma + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    if (rest != "ccs=UTF-8" && rest != "ccs=utf-8") return std::nullopt;
    mode.utf8 = true;
    text = text.substr(0, comma);
  }
  if (text.empty()) return std::nullopt;
  bool plus = text.find('+') != std::string_view::npos;
  switch (text[0]) {
    case 'r': mode.flags = plus ? O_RDWR : O_RDONLY; mode.stdio = plus ? "r+" : "r"; break;
    case 'w':
      mode.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
      mode.stdio = plus ? "w+" : "w";
      break;
    case 'a':
      mode.flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
      mode.stdio = plus ? "a+" : "a";
      mode.appends = true;
      break;
    default: return std::nullopt;
  }
  mode.writes = text[0] != 'r' || plus;
  // The last of "b" and "t" wins, so "wbt" opens in text mode.
  for (char c : text.substr(1)) {
    if (c == 'b') mode.text = false;
    else if (c == 't') mode.text = true;
    else if (c != '+') return std::nullopt;
  }
  return mode;
}

// The text-mode stream over a descriptor, with its own buffer of file bytes not yet delivered
// (so that a CR at the end of one read meets its LF from the next).
struct TextCookie {
  int fd;
  char raw[4096];
  size_t begin = 0;
  size_t end = 0;
  bool eof = false;
};

// Moves the undelivered bytes to the front and reads once more.
bool Refill(TextCookie* c) {
  std::memmove(c->raw, c->raw + c->begin, c->end - c->begin);
  c->end -= c->begin;
  c->begin = 0;
  for (;;) {
    // ReadText calls this with at most one byte left, so at least 4095 bytes are asked for and a
    // result of 0 means the end of the file, not a full buffer.
    ssize_t n = ::read(c->fd, c->raw + c->end, sizeof c->raw - c->end);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    c->eof = n == 0;
    c->end += static_cast<size_t>(n);
    return true;
  }
}

ssize_t ReadText(void* cookie, char* out, size_t size) {
  auto* c = static_cast<TextCookie*>(cookie);
  size_t produced = 0;
  while (produced < size) {
    size_t left = c->end - c->begin;
    // A CR that is the last buffered byte cannot be judged until the next byte is known. At the
    // end of the file there is none, and the CR is delivered as it is.
    bool needMore = left == 0 || (left == 1 && c->raw[c->begin] == '\r' && !c->eof);
    if (needMore) {
      // Bytes already produced go back as a short read, so they are not lost if the next read
      // fails.
      if (produced > 0) break;
      if (!Refill(c)) return -1;
      if (c->begin == c->end) break;
      continue;
    }
    // Dropping the CR lets the LF stand for the pair: "a\r\r\n" is delivered as "a\r\n".
    if (c->raw[c->begin] == '\r' && left > 1 && c->raw[c->begin + 1] == '\n') ++c->begin;
    out[produced++] = c->raw[c->begin++];
  }
  return static_cast<ssize_t>(produced);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

ssize_t WriteText(void* cookie, const char* data, size_t size) {
  auto* c = static_cast<TextCookie*>(cookie);
  char chunk[8192];
  size_t used = 0;
  size_t consumed = 0;
  // Counts source bytes, not file bytes, because stdio needs to know how much of its own buffer
  // was taken; the added CRs must not show up in it.
  size_t flushed = 0;
  for (; consumed < size; ++consumed) {
    // One source byte can become two, so room for both is made before either is stored.
    if (used + 2 > sizeof chunk) {
      if (!WriteAll(c->fd, chunk, used)) return flushed ? static_cast<ssize_t>(flushed) : -1;
      flushed = consumed;
      used = 0;
    }
    if (data[consumed] == '\n') chunk[used++] = '\r';
    chunk[used++] = data[consumed];
  }
  if (!WriteAll(c->fd, chunk, used)) return flushed ? static_cast<ssize_t>(flushed) : -1;
  return static_cast<ssize_t>(size);
}

int SeekText(void* cookie, off64_t* offset, int whence) {
  auto* c = static_cast<TextCookie*>(cookie);
  off64_t from = *offset;
  // The descriptor is ahead of the reader by the undelivered bytes. With 4096 bytes read and 100
  // undelivered, a seek by 0 must go to 3996.
  if (whence == SEEK_CUR) from -= static_cast<off64_t>(c->end - c->begin);
  off64_t result = ::lseek64(c->fd, from, whence);
  if (result < 0) return -1;
  // The buffer is dropped only after the seek succeeded; after a failed one the descriptor has not
  // moved and the buffered bytes are still the next ones.
  c->begin = c->end = 0;
  c->eof = false;
  *offset = result;
  return 0;
}

int CloseText(void* cookie) {
  auto* c = static_cast<TextCookie*>(cookie);
  int rc = ::close(c->fd);
  delete c;
  return rc;
}

// Takes over fd: on failure it is closed here, with errno kept across the close, so the caller
// must not close it again.
FILE* WrapDescriptor(int fd, const Mode& mode) {
  FILE* file = nullptr;
  if (mode.text) {
    auto* cookie = new TextCookie();
    cookie->fd = fd;
    file = fopencookie(cookie, mode.stdio, {ReadText, WriteText, SeekText, CloseText});
    if (!file) delete cookie;
  } else {
    file = fdopen(fd, mode.stdio);
  }
  if (!file) {
    int error = errno;
    ::close(fd);
    errno = error;
  }
  return file;
}

// The byte-order mark of ccs=UTF-8: written into a new or empty file, skipped when reading.
FILE* ApplyEncoding(FILE* file, int fd, const Mode& mode) {
  if (!file || !mode.utf8) return file;
  struct stat st {};
  bool empty = fstat(fd, &st) == 0 && st.st_size == 0;
  // An "r+" open of an empty file gets the mark too, since such a stream can also write.
  if (mode.writes && empty && !WriteUtf8Bom(file)) {
    int error = errno;
    fclose(file);
    errno = error;
    return nullptr;
  }
  if (!mode.appends && !empty) SkipUtf8Bom(file);
  return file;
}

FILE* Open(std::string_view path, std::string_view modeText, bool privateFile) {
  std::optional<Mode> mode = ParseMode(modeText);
  std::string mapped = MapPath(path);
  if (!mode || mapped.empty() || (privateFile && !mode->writes)) {
    errno = EINVAL;
    return nullptr;
  }
  int fd = -1;
  if (privateFile) {
    auto kind = mode->appends ? PrivateFileMode::Append : PrivateFileMode::Truncate;
    fd = CreatePrivateFile(path, kind, (mode->flags & O_ACCMODE) == O_RDWR);
  } else {
    fd = ::open(mapped.c_str(), mode->flags | O_CLOEXEC, 0666);
  }
  if (fd < 0) return nullptr;
  return ApplyEncoding(WrapDescriptor(fd, *mode), fd, *mode);
}

// The result is a temporary that lives until the calling expression ends, long enough for the
// views that Open takes.
std::string Narrow(std::u16string_view text) { return Utf16ToUtf8(text); }

}  // namespace

FILE* OpenFile(std::string_view path, std::string_view mode) { return Open(path, mode, false); }
FILE* OpenFile(std::u16string_view path, std::u16string_view mode) {
  return Open(Narrow(path), Narrow(mode), false);
}
FILE* OpenPrivateFile(std::string_view path, std::string_view mode) {
  return Open(path, mode, true);
}
FILE* OpenPrivateFile(std::u16string_view path, std::u16string_view mode) {
  return Open(Narrow(path), Narrow(mode), true);
}

bool WriteUtf8Bom(FILE* file) {
  return file && ftell(file) == 0 && fwrite(kUtf8Bom.data(), 1, kUtf8Bom.size(), file) == 3;
}

bool SkipUtf8Bom(FILE* file) {
  if (!file) return false;
  long start = ftell(file);
  char head[3];
  if (fread(head, 1, 3, file) == 3 && std::string_view(head, 3) == kUtf8Bom) return true;
  if (start >= 0) fseek(file, start, SEEK_SET);
  // A file shorter than three bytes sets the end-of-file mark during the test, which must not
  // reach the caller.
  clearerr(file);
  return false;
}

bool ReadLine(FILE* file, std::string& line) {
  line.clear();
  int c = 0;
  // Tells an empty line from the end of the file: a lone "\n" gives true and an empty string.
  bool any = false;
  while ((c = fgetc(file)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

}  // namespace platform

FILE* _wfopen(const char16_t* path, const char16_t* mode) {
  // Checked before the views are built, because their constructors read up to the terminator.
  if (!path || !mode) {
    errno = EINVAL;
    return nullptr;
  }
  return platform::OpenFile(std::u16string_view(path), std::u16string_view(mode));
}
