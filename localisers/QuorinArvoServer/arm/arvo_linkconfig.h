// The link configuration file "Arvo_Configuration.ini": entries of a tag line ("[COM]") and a
// value line, read at every connection and written back when anything changed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/core/mstring.h"

namespace arvo {

// The tag file itself. Lines are read up to 2047 characters and trimmed; empty lines are
// skipped; a line that is not a tag where a tag is due makes the file unreadable.
class cArvo_TagFile {
 public:
  // False when the file cannot be opened or a line is out of place (*badLine: its number).
  bool Read(const MString& path, int* badLine = nullptr);
  // The value of the first entry of tag (compared without regard to case), or null.
  const std::string* Find(const std::string& tag) const;
  // Replaces the first entry's value when its text differs, or adds the entry at the end;
  // either marks the file changed.
  void Set(const std::string& tag, const std::string& value);
  bool Changed() const { return m_changed; }
  // Writes every entry as tag, value and an empty line; false when it cannot be written.
  bool Write(const MString& path) const;

 private:
  std::vector<std::pair<std::string, std::string>> m_entries;
  bool m_changed = false;
};

struct cArvo_LinkConfig {
  int port = 1;
  int baudRate = 115200;
  double coeffDil = 0;
  int bufferSize = 65536;
  int logLevel = 1;
  int defaultTimeout = 2000;
};

// Reads the six keys in order, adding each missing or unparsable one with its default (and a
// log line); then applies the checks: port outside 1..255 is 1 (-1 stays, refusing the
// connection), baud 0 is 115200, buffer below 1 is 65536, a negative log level is 1, a
// time-out below 1 is 2000. False when the file cannot be read.
bool ReadLinkConfiguration(const MString& path, cArvo_TagFile* file, cArvo_LinkConfig* config);

}  // namespace arvo
