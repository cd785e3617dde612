/*
 * Stores a file name as text and cuts it at its last separator or last dot. The edits work on the
 * text alone and do not touch the file system.
 */
#include "framework/core/mfilename.h"

#include "framework/filers/classversion.h"
#include "framework/filers/mfiler.h"

namespace {

constexpr MClassVersion kVersion{_T("MFilename"), 1};

}  // namespace

bool MFilename::ReadBinary(MFiler& filer) {
  // The version comes first in the stream; any other value leaves the current text as it was.
  if (kVersion.Read(filer) != 1) return false;
  return m_text.ReadBinary(filer);
}

bool MFilename::WriteBinary(MFiler& filer) const {
  return kVersion.Write(filer) && m_text.WriteBinary(filer);
}

int MFilename::FindLastDot() const {
  for (int i = m_text.GetLength() - 1; i >= 0; --i) {
    if (m_text.GetAt(i) == _T('.')) return i;
  }
  return -1;
}

int MFilename::FindLastSeparator() const {
  for (int i = m_text.GetLength() - 1; i >= 0; --i) {
    const TCHAR c = m_text.GetAt(i);
    if (c == _T('/') || c == _T('\\')) return i;
  }
  return -1;
}

// For "C:\jobs\page.tif" the separator is at 7 of 16 characters, so the right 8 remain:
// "page.tif". A path ending in a separator becomes empty.
void MFilename::StripDirectory() {
  const int separator = FindLastSeparator();
  if (separator >= 0) m_text = m_text.Right(m_text.GetLength() - separator - 1);
}

void MFilename::StripExtension() {
  const int dot = FindLastDot();
  if (dot >= 0) m_text = m_text.Left(dot);
}

MString MFilename::GetDirectory() const {
  const int separator = FindLastSeparator();
  return separator >= 0 ? m_text.Left(separator) : MString();
}

// The folder has to go first, because FindLastDot searches the whole text: "a.b/c" gives "c",
// while stripping the extension first would cut it to "a". Only the last extension goes, so
// "x.tar.gz" gives "x.tar".
MFilename MFilename::BaseName(const MString& path) {
  MFilename name(path);
  name.StripDirectory();
  name.StripExtension();
  return name;
}
