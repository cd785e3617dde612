// The class name and current version of a class with a versioned binary form, kept as one
// static record per class: WriteBinary writes Write (filer) first, ReadBinary starts with
// Read (filer) and accepts only the versions it knows (0, a failed read, is never one).
#pragma once

#include "framework/core/mstring.h"
#include "framework/filers/mfiler.h"
#include "platform/chars/tchar.h"
#include "platform/types/wintypes.h"

class MClassVersion {
 public:
  constexpr MClassVersion(const TCHAR* className, BYTE version)
      : m_className(className), m_version(version) {}

  MString GetClassName() const { return MString(m_className); }
  BYTE GetVersion() const { return m_version; }
  bool Write(MFiler& filer) const { return filer.WriteVersion(m_className, m_version); }
  BYTE Read(MFiler& filer) const { return filer.ReadVersion(m_className); }

 private:
  const TCHAR* m_className;
  BYTE m_version;
};
