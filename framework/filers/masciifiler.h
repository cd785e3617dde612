// IOutFilerAscii: a sequential writer that prints each value as a labelled text line
// ("Long: 12"), for dumps that people read. The file is opened in text mode ("w"), replacing
// an existing one; numbers are printed in the classic locale.
#pragma once

#include <cstdio>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

class IOutFilerAscii : public IOutFiler {
 public:
  explicit IOutFilerAscii(const MString& name);
  ~IOutFilerAscii() override;
  IOutFilerAscii(const IOutFilerAscii&) = delete;
  IOutFilerAscii& operator=(const IOutFilerAscii&) = delete;

  bool WriteULonglong(ULONGLONG value) override;
  bool WriteLonglong(LONGLONG value) override;
  // A "Long" line with the count n of UTF-16 units, then one "Long" line per unit and one for
  // the terminating 0 (only the count line for the empty text).
  bool WriteString(const MString& text) override;
  bool WriteChar(char value) override;
  bool WriteDouble(double value) override;
  bool WriteFloat(float value) override;
  bool WriteBool(bool value) override;
  bool WriteByte(BYTE value) override;
  bool WriteUShort(USHORT value) override;
  bool WriteShort(SHORT value) override;
  bool WriteULong(ULONG value) override;
  bool WriteLong(LONG value) override;

 private:
  bool Print(const TCHAR* format, ...);

  FILE* m_file;
};
