// Reading and writing "Arvo_Configuration.ini".
#include "localisers/QuorinArvoServer/arm/arvo_linkconfig.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "localisers/QuorinArvoServer/arm/arvo_log.h"
#include "platform/format/printf.h"
#include "platform/files/text_file.h"

namespace arvo {
namespace {

// Turns a text file of alternating tag and value lines into an ordered list of pairs and fills the
// link settings from it. Read discards the previous entries and the change mark, so it comes
// before any lookup. ReadLinkConfiguration then takes each key through Find, converts its text,
// and puts a default back through Set where that fails, which marks the entries as changed. The
// closing range checks correct the settings alone, so an out-of-range number stays in the entries
// as it was read.
std::string Trim(const char* text) {
  const char* begin = text;
  while (*begin == ' ' || *begin == '\t' || *begin == '\r' || *begin == '\n') ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r' || end[-1] == '\n')) {
    --end;
  }
  return std::string(begin, end);
}

// Conversion stops at the first character that cannot belong to the number, so "12abc" gives 12,
// while text without leading digits fails. A null text, which Find returns for an absent tag,
// fails too. On failure *value is untouched and the caller supplies the default.
bool ParseInt(const std::string* text, int* value) {
  if (!text) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
  // otherwise reject a good number.
  errno = 0;
  long v = std::strtol(text->c_str(), &end, 10);
  if (end == text->c_str() || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseReal(const std::string* text, double* value) {
  if (!text) return false;
  char* end = nullptr;
  double v = std::strtod(text->c_str(), &end);
  if (end == text->c_str()) return false;
  *value = v;
  return true;
}

}  // namespace

bool cArvo_TagFile::Read(const MString& path, int* badLine) {
  m_entries.clear();
  m_changed = false;
  FILE* file = platform::OpenFile(std::u16string_view(path), u"r");
  if (!file) return false;
  char line[2048];
  int number = 0;
  // True between a tag and its value. The next non-empty line is then taken as the value even if
  // it is in brackets. A tag that ends the file keeps an empty value and the read still succeeds.
  bool waiting = false;
  bool ok = true;
  while (std::fgets(line, sizeof(line), file)) {
    ++number;
    std::string text = Trim(line);
    if (text.empty()) continue;
    if (waiting) {
      m_entries.back().second = text;
      waiting = false;
    } else if (text.front() == '[' && text.back() == ']') {
      m_entries.emplace_back(text, std::string());
      waiting = true;
    } else {
      if (badLine) *badLine = number;
      ok = false;
      break;
    }
  }
  std::fclose(file);
  return ok;
}

const std::string* cArvo_TagFile::Find(const std::string& tag) const {
  for (const auto& [name, value] : m_entries) {
    if (strcasecmp(name.c_str(), tag.c_str()) == 0) return &value;
  }
  return nullptr;
}

void cArvo_TagFile::Set(const std::string& tag, const std::string& value) {
  for (auto& [name, current] : m_entries) {
    if (strcasecmp(name.c_str(), tag.c_str()) == 0) {
      if (current != value) {
        current = value;
        m_changed = true;
      }
      return;
    }
  }
  m_entries.emplace_back(tag, value);
  m_changed = true;
}

bool cArvo_TagFile::Write(const MString& path) const {
  FILE* file = platform::OpenFile(std::u16string_view(path), u"w+");
  if (!file) return false;
  bool ok = true;
  for (const auto& [tag, value] : m_entries) {
    // The print stands before "&& ok" so that later entries are still written after one has
    // failed.
    ok = std::fprintf(file, "%s\n%s\n\n", tag.c_str(), value.c_str()) >= 0 && ok;
  }
  // fclose flushes the buffered text, so a write error may show only here.
  return std::fclose(file) == 0 && ok;
}

bool ReadLinkConfiguration(const MString& path, cArvo_TagFile* file, cArvo_LinkConfig* config) {
  int badLine = 0;
  if (!file->Read(path, &badLine)) return false;
  cArvo_LinkConfig defaults;
  auto missing = [&](const char* tag) {
    cArvo_Log::Instance().Write(LOG_ERR, _T("Error in file \"%s\": the tag %hs is missing"),
                                static_cast<const TCHAR*>(path), tag);
  };
  auto integer = [&](const char* tag, int* value, int deflt) {
    if (!ParseInt(file->Find(tag), value)) {
      missing(tag);
      *value = deflt;
      file->Set(tag, platform::Format("%d", deflt));
    }
  };
  integer("[COM]", &config->port, defaults.port);
  integer("[BaudRate]", &config->baudRate, defaults.baudRate);
  if (!ParseReal(file->Find("[CoeffDil]"), &config->coeffDil)) {
    missing("[CoeffDil]");
    config->coeffDil = defaults.coeffDil;
    file->Set("[CoeffDil]", platform::Format("%.10lf", defaults.coeffDil));
  }
  integer("[COMBufferSize]", &config->bufferSize, defaults.bufferSize);
  integer("[LogLevel]", &config->logLevel, defaults.logLevel);
  integer("[Default Timeout]", &config->defaultTimeout, defaults.defaultTimeout);
  // These corrections bypass Set: a port of 300 becomes 1 in config, while the entry still reads
  // 300 and the file is not marked changed.
  if (config->port != -1 && (config->port < 1 || config->port > 255)) config->port = 1;
  if (config->baudRate == 0) config->baudRate = 115200;
  if (config->bufferSize < 1) config->bufferSize = 65536;
  if (config->logLevel < 0) config->logLevel = 1;
  if (config->defaultTimeout < 1) config->defaultTimeout = 2000;
  return true;
}

}  // namespace arvo
