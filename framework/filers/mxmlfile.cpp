// MXmlDocument: loading and saving files, without line-end translation.
#include <cerrno>
#include <cstring>
#include <strings.h>

#include "framework/filers/mxmlcharset.h"
#include "framework/filers/mxmldocument.h"
#include "platform/files/text_file.h"

namespace {

// The run-time library's message for an error number, cut before its first line end.
std::string RuntimeMessage(int error) {
  // The message is built from the returned pointer, not from buffer, because the GNU strerror_r
  // may return a fixed string and leave buffer unwritten.
  char buffer[256];
  std::string m = strerror_r(error, buffer, sizeof buffer);
  const std::size_t cut = m.find_first_of("\r\n");
  if (cut != std::string::npos) m.resize(cut);
  return m;
}

// Only the first five characters count, in either case. An empty name counts as UTF-8, so a text
// that declares no encoding is converted too.
bool IsUtf8(const std::string& encoding) {
  return encoding.empty() || (encoding.size() >= 5 && strncasecmp(encoding.c_str(), "UTF-8", 5) == 0);
}

}  // namespace

std::string MXmlDocument::GetDeclaredEncoding(std::string_view text) {
  const std::size_t lt = text.find('<');
  if (lt == std::string_view::npos || lt + 1 >= text.size() || text[lt + 1] != '?') return {};
  const std::size_t end = text.find("?>", lt + 2);
  if (end == std::string_view::npos) return {};
  // Parses just the "<?...?>" piece as a document of its own, so the encoding is read by the
  // ordinary attribute query. Characters before the first "<" are skipped.
  MXmlDocument d(std::string(text.substr(lt, end + 2 - lt)).c_str());
  d.FindNode(0);
  return d.GetAttribute("encoding");
}

bool MXmlDocument::Load(const char* path) {
  if (!path) return false;
  std::FILE* file = platform::OpenFile(std::string_view(path), "rb");
  if (!file) {
    error_ = RuntimeMessage(errno);
    return false;
  }
  return LoadFile(file);
}

bool MXmlDocument::Load(const char16_t* path) {
  if (!path) return false;
  std::FILE* file = platform::OpenFile(std::u16string_view(path), u"rb");
  if (!file) {
    error_ = RuntimeMessage(errno);
    return false;
  }
  return LoadFile(file);
}

// Takes over the open file and closes it on success and failure alike. text_ is replaced only
// after the whole file has been read, so a read error leaves the old text in place.
bool MXmlDocument::LoadFile(std::FILE* file) {
  std::string bytes;
  char buffer[65536];
  int error = 0;
  for (;;) {
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
    if (n == 0) {
      // A zero errno becomes EIO, since error == 0 would pass for a normal end of file.
      if (std::ferror(file)) error = errno ? errno : EIO;
      break;
    }
    if (bytes.size() + n > MaxLength) {
      error = EFBIG;
      break;
    }
    bytes.append(buffer, n);
  }
  std::fclose(file);
  if (error) {
    error_ = RuntimeMessage(error);
    return false;
  }
  // Taken before bytes can be moved from or converted, so the reported count is that of the file.
  const std::size_t fileLength = bytes.size();
  text_ = IsUtf8(GetDeclaredEncoding(bytes)) ? Utf8ToLocal(bytes) : std::move(bytes);
  error_ = std::to_string(fileLength) + " bytes";
  Parse();
  return IsWellFormed();
}

bool MXmlDocument::Save(const char* path) {
  if (!path) return false;
  std::FILE* file = platform::OpenFile(std::string_view(path), "wb");
  if (!file) {
    error_ = RuntimeMessage(errno);
    return false;
  }
  return SaveFile(file);
}

bool MXmlDocument::Save(const char16_t* path) {
  if (!path) return false;
  std::FILE* file = platform::OpenFile(std::u16string_view(path), u"wb");
  if (!file) {
    error_ = RuntimeMessage(errno);
    return false;
  }
  return SaveFile(file);
}

bool MXmlDocument::SaveFile(std::FILE* file) {
  std::size_t written = 0;
  bool ok = true;
  if (!text_.empty()) {
    const std::string bytes = IsUtf8(GetDeclaredEncoding(text_)) ? LocalToUtf8(text_) : text_;
    written = std::fwrite(bytes.data(), 1, bytes.size(), file);
    ok = written == bytes.size();
  }
  // errno is read before fclose, which may change it.
  int error = ok ? 0 : (errno ? errno : EIO);
  // fclose writes out buffered data and can fail after a full fwrite. An earlier write error is
  // kept.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    error = errno ? errno : EIO;
  }
  error_ = ok ? std::to_string(written) + " bytes" : RuntimeMessage(error);
  return ok;
}
