// MFilename: a file name whose folder and extension can be stripped.
#pragma once

#include "framework/core/mstring.h"
#include "platform/chars/tchar.h"

class MFiler;

class MFilename {
 public:
  MFilename() = default;
  explicit MFilename(const MString& text) : m_text(text) {}
  explicit MFilename(const TCHAR* text) : m_text(text) {}
  MFilename(const MFilename& other) = default;
  MFilename& operator=(const MFilename& other) = default;
  virtual ~MFilename() = default;

  // Version 1, then the text's binary form; the reader accepts version 1 only.
  virtual bool ReadBinary(MFiler& filer);
  virtual bool WriteBinary(MFiler& filer) const;

  const MString& GetText() const { return m_text; }
  operator const TCHAR*() const { return m_text; }

  // Index of the last '.', or -1.
  int FindLastDot() const;
  // Index of the last '/' or '\', or -1.
  int FindLastSeparator() const;
  // Keeps the text after the last separator.
  void StripDirectory();
  // Keeps the text before the last dot.
  void StripExtension();
  // The text before the last separator, empty without one.
  MString GetDirectory() const;

  // path without its folder and then without its extension.
  static MFilename BaseName(const MString& path);

 private:
  MString m_text;
};
