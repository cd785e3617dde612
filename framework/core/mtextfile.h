// MTextFile: a whole text file read into a string or a string written to a file, through a
// text-mode stream (a line feed is stored as CR LF). The wide build converts from and to
// UTF-8; the narrow build keeps the bytes as they are.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "framework/core/mstring.h"

class MTextFile {
 public:
  enum Mode { kRead = 1, kWrite = 2, kAppend = 6 };

  // Mode 1 reads an existing file, 2 writes a new or emptied file, 6 writes at the end of the
  // file (created when missing, its content kept). Any other mode raises
  // MTextFile.MTextFile:InvalidMode. The file is not opened yet.
  MTextFile(const MString& fileName, int mode);
  virtual ~MTextFile();
  MTextFile(const MTextFile&) = delete;
  MTextFile& operator=(const MTextFile&) = delete;

  // True when the file is open.
  bool Open();
  // The rest of the file (empty when it is not open). A read error raises MErrorFileWrite
  // MTextFile.ReadString:FileBad ("filename").
  void ReadString(MString& text);
  // Writes text; a file that is not open or a write error raises MErrorFileWrite
  // MTextFile.WriteString:FileFail ("filename").
  void WriteString(const MString& text);

  // The UTF-8 conversions of the wide build: malformed sequences become '?', a 0 byte ends the
  // text, a byte-order mark stays U+FEFF; an unpaired surrogate is written as '?'.
  static std::u16string DecodeUtf8(const std::string& bytes);
  static std::string EncodeUtf8(std::u16string_view text);

 private:
  [[noreturn]] void RaiseFileError(const TCHAR* method, const TCHAR* error) const;

  FILE* m_file;
  const char* m_openMode;
  MString m_fileName;
};
