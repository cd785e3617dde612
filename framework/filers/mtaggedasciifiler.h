// IOutFilerTaggedAscii: the tagged writer of the tagged ASCII configuration and state files
// (.cfg). The file is opened in text mode ("w"), so every line ends with CR LF. A value is a
// line "<tag>: <value>" and a group is framed by "BEGIN GROUP: <name>" and "END GROUP"; each
// line is indented by one tab per open group. Numbers are printed in the classic locale.
#pragma once

#include <cstdio>

#include "framework/core/mstring.h"
#include "framework/filers/filerinterfaces.h"

class IOutFilerTaggedAscii : public IOutFilerTagged {
 public:
  explicit IOutFilerTaggedAscii(const MString& name);
  ~IOutFilerTaggedAscii() override;
  IOutFilerTaggedAscii(const IOutFilerTaggedAscii&) = delete;
  IOutFilerTaggedAscii& operator=(const IOutFilerTaggedAscii&) = delete;

  bool WriteChar(const MString& tag, char value) override;
  // The text as it stands; an empty tag prints as "(null)". A text holding a line feed cannot
  // be kept on one line and is refused: false, nothing written.
  bool WriteString(const MString& tag, const MString& text) override;
  bool WriteDouble(const MString& tag, double value) override;
  bool WriteFloat(const MString& tag, float value) override;
  bool WriteBool(const MString& tag, bool value) override;
  bool WriteByte(const MString& tag, BYTE value) override;
  bool WriteUShort(const MString& tag, USHORT value) override;
  bool WriteShort(const MString& tag, SHORT value) override;
  bool WriteULong(const MString& tag, ULONG value) override;
  bool WriteLong(const MString& tag, LONG value) override;
  bool BeginGroup(const MString& name) override;
  bool EndGroup() override;
  bool WriteSubDocument(const MString&, const MString&) override { return false; }

 private:
  // Prints the indentation, then the formatted line; true when something was printed.
  bool PrintLine(const TCHAR* format, ...);

  FILE* m_file;
  int m_depth = 0;
};
