/*
 * Prints tagged values as text lines through PrintLine, which adds the tabs for m_depth and
 * formats with the filer's own locale. BeginGroup and EndGroup print the frame lines and move
 * m_depth, so their calls must pair up. If the file did not open, m_file stays null and the writes
 * and group calls return false. The destructor closes the file.
 */
#include "framework/filers/mtaggedasciifiler.h"

#include "framework/filers/mrealtext.h"

#include <cstdarg>

#include "platform/files/text_file.h"
#include "platform/format/printf.h"

// Mode "w" empties an existing file at once, before anything is written.
IOutFilerTaggedAscii::IOutFilerTaggedAscii(const MString& name)
    : m_file(name.GetLength() > 0 ? _tfopen(static_cast<const TCHAR*>(name), _T("w")) : nullptr) {}

IOutFilerTaggedAscii::~IOutFilerTaggedAscii() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool IOutFilerTaggedAscii::PrintLine(const TCHAR* format, ...) {
  if (m_file == nullptr) return false;
  for (int k = 0; k < m_depth; ++k) std::fputc('\t', m_file);
  va_list args;
  va_start(args, format);
  const int n = _vftprintf_l(m_file, format, m_locale.GetHandle(), args);
  va_end(args);
  return n > 0;
}

bool IOutFilerTaggedAscii::WriteChar(const MString& tag, char value) {
  // Through unsigned char, a negative char is passed as its byte value: -23 goes out as 233.
  return PrintLine(_T("%s: %c\n"), static_cast<const TCHAR*>(tag),
                   static_cast<int>(static_cast<unsigned char>(value)));
}

bool IOutFilerTaggedAscii::WriteString(const MString& tag, const MString& text) {
  if (text.Find(_T('\n')) >= 0) return false;
  const TCHAR* t = tag.GetLength() > 0 ? static_cast<const TCHAR*>(tag) : nullptr;
  return PrintLine(_T("%s: %s\n"), t, static_cast<const TCHAR*>(text));
}

bool IOutFilerTaggedAscii::WriteDouble(const MString& tag, double value) {
  return PrintLine(_T("%s: %.*le\n"), static_cast<const TCHAR*>(tag), MRealTextDigits(value, 15),
                   value);
}

bool IOutFilerTaggedAscii::WriteFloat(const MString& tag, float value) {
  // Nine significant digits are enough to tell any two floats apart.
  return PrintLine(_T("%s: %.*e\n"), static_cast<const TCHAR*>(tag), MRealTextDigits(value, 8),
                   double{value});
}

bool IOutFilerTaggedAscii::WriteBool(const MString& tag, bool value) {
  return PrintLine(_T("%s: %d\n"), static_cast<const TCHAR*>(tag), int{value});
}

bool IOutFilerTaggedAscii::WriteByte(const MString& tag, BYTE value) {
  return PrintLine(_T("%s: %d\n"), static_cast<const TCHAR*>(tag), int{value});
}

bool IOutFilerTaggedAscii::WriteUShort(const MString& tag, USHORT value) {
  return PrintLine(_T("%s: %u\n"), static_cast<const TCHAR*>(tag), unsigned{value});
}

bool IOutFilerTaggedAscii::WriteShort(const MString& tag, SHORT value) {
  return PrintLine(_T("%s: %d\n"), static_cast<const TCHAR*>(tag), int{value});
}

bool IOutFilerTaggedAscii::WriteULong(const MString& tag, ULONG value) {
  return PrintLine(_T("%s: %u\n"), static_cast<const TCHAR*>(tag), value);
}

bool IOutFilerTaggedAscii::WriteLong(const MString& tag, LONG value) {
  return PrintLine(_T("%s: %d\n"), static_cast<const TCHAR*>(tag), value);
}

bool IOutFilerTaggedAscii::BeginGroup(const MString& name) {
  if (m_file == nullptr) return false;
  // Printed before m_depth grows, so that BEGIN GROUP stands at the level of the surrounding lines
  // and just the contents move in.
  PrintLine(_T("BEGIN GROUP: %s\n"), static_cast<const TCHAR*>(name));
  ++m_depth;
  return true;
}

bool IOutFilerTaggedAscii::EndGroup() {
  if (m_file == nullptr) return false;
  // Lowered first, to put END GROUP at the same indentation as its BEGIN GROUP.
  --m_depth;
  PrintLine(_T("END GROUP\n"));
  return true;
}
