/*
 * Appends reported events to a text log and reads them back. A source handle carries just a name;
 * a report escapes that name and its joined strings, sets type and id between them with tabs, and
 * appends the result as one line. The reader splits on the same tabs and undoes the escaping, so a
 * change to either side must be matched on the other. The log file is the state that processes
 * share.
 */
#include "platform/service/eventlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/chars/utf.h"
#include "platform/files/root.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"

struct EventSourceObject {
  std::u16string name;
};

namespace {

std::string LogFolder() { return platform::RootFolder() + "/EventLog"; }
std::string LogPath() { return LogFolder() + "/Application.log"; }

// Tabs, newlines and backslashes escaped, so that a record is one line of three fields.
std::string Escape(const std::u16string& text) {
  // Works on UTF-8 bytes: those of a multi-byte character are all 0x80 or above, so none is
  // mistaken for a tab or a backslash.
  std::string out;
  for (char c : platform::Utf16ToUtf8(text)) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One pass from left to right that consumes the byte after each backslash: two backslashes and an
// n give a backslash and an n, not a newline. A lone backslash at the end is kept.
std::u16string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return platform::Utf8ToUtf16(out);
}

}  // namespace

HEVENTSOURCE RegisterEventSourceW(LPCWSTR server, LPCWSTR source) {
  if (server || !source || !*source) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return new EventSourceObject{source};
}

BOOL DeregisterEventSource(HEVENTSOURCE source) {
  if (!source) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete source;
  return TRUE;
}

BOOL ReportEventW(HEVENTSOURCE source, WORD type, WORD, DWORD eventId, void*, WORD stringCount,
                  DWORD, LPCWSTR* strings, void*) {
  if (!source || (stringCount > 0 && !strings)) {
    SetLastError(source ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  std::u16string text;
  for (WORD i = 0; i < stringCount; ++i) {
    // A null string counts as empty but keeps its separator: "a", null, "b" become a, two
    // newlines, b.
    if (i > 0) text += u'\n';
    if (strings[i]) text += strings[i];
  }
  const std::string line = Escape(source->name) + "\t" + std::to_string(type) + "\t" +
                           std::to_string(eventId) + "\t" + Escape(text) + "\n";
  // Must come before open, which creates the file but not its folder.
  if (!platform::EnsurePrivateFolder(LogFolder())) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const int fd = open(LogPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC,
                      0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // One write under the file's lock: records of several processes never interleave.
  flock(fd, LOCK_EX);
  // A short write counts as a failure too.
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  flock(fd, LOCK_UN);
  close(fd);
  if (!written) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}

namespace platform {

std::vector<EventRecord> ReadEventLog(const std::u16string& source) {
  std::vector<EventRecord> records;
  std::ifstream in(LogPath());
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, type, id, text;
    if (!std::getline(fields, name, '\t') || !std::getline(fields, type, '\t') ||
        !std::getline(fields, id, '\t')) {
      continue;
    }
    // The result is not checked: a report without strings ends at its third tab, and text then
    // stays empty.
    std::getline(fields, text);
    EventRecord record;
    record.source = Unescape(name);
    // Compared after unescaping, because the caller passes the plain name.
    if (!source.empty() && record.source != source) continue;
    record.type = static_cast<WORD>(std::strtoul(type.c_str(), nullptr, 10));
    record.eventId = static_cast<DWORD>(std::strtoul(id.c_str(), nullptr, 10));
    record.text = Unescape(text);
    records.push_back(record);
  }
  return records;
}

}  // namespace platform
