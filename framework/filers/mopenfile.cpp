/*
 * Opens a stream through _tfopen, turning away an empty name or mode beforehand.
 */
#include "framework/filers/mopenfile.h"

#include "platform/files/text_file.h"

FILE* OpenFileOrNull(const MString& name, const MString& mode) {
  if (name.GetLength() == 0 || mode.GetLength() == 0) return nullptr;
  return _tfopen(static_cast<const TCHAR*>(name), static_cast<const TCHAR*>(mode));
}
