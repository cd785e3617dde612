/*
 * Turns each typed value into one labelled line through Print, the one place that writes to the
 * file. A string is converted to UTF-16 units and goes out as numbers through WriteLong. If the
 * constructor got no file, m_file stays null and these writes return false.
 */
#include "framework/filers/masciifiler.h"

#include <cstdarg>
#include <string>

#include "framework/core/mlocale.h"
#include "framework/filers/mbinaryfilerbase.h"
#include "platform/files/text_file.h"
#include "platform/format/printf.h"

IOutFilerAscii::IOutFilerAscii(const MString& name)
    : m_file(name.GetLength() > 0 ? _tfopen(static_cast<const TCHAR*>(name), _T("w")) : nullptr) {}

IOutFilerAscii::~IOutFilerAscii() {
  if (m_file != nullptr) std::fclose(m_file);
}

bool IOutFilerAscii::Print(const TCHAR* format, ...) {
  if (m_file == nullptr) return false;
  va_list args;
  va_start(args, format);
  // The result is negative on an output error, and each format here has a label, so a successful
  // print is above 0.
  const int n = _vftprintf_l(m_file, format, MLocale::GetClassic().GetHandle(), args);
  va_end(args);
  return n > 0;
}

bool IOutFilerAscii::WriteULonglong(ULONGLONG value) { return Print(_T("ULonglong: %I64u\n"), value); }
bool IOutFilerAscii::WriteLonglong(LONGLONG value) { return Print(_T("Longlong: %I64d\n"), value); }
// The character is printed as its number: 'A' gives "Char: 65".
bool IOutFilerAscii::WriteChar(char value) { return Print(_T("Char: %d\n"), int{value}); }
bool IOutFilerAscii::WriteDouble(double value) { return Print(_T("Double: %.14e\n"), value); }
// Nine significant digits are enough to tell any two float values apart.
bool IOutFilerAscii::WriteFloat(float value) { return Print(_T("Float: %.8e\n"), double{value}); }
bool IOutFilerAscii::WriteBool(bool value) { return Print(_T("Bool: %d\n"), int{value}); }
bool IOutFilerAscii::WriteByte(BYTE value) { return Print(_T("Byte: %d\n"), int{value}); }
bool IOutFilerAscii::WriteUShort(USHORT value) { return Print(_T("UShort: %d\n"), int{value}); }
bool IOutFilerAscii::WriteShort(SHORT value) { return Print(_T("Short: %d\n"), int{value}); }
bool IOutFilerAscii::WriteULong(ULONG value) { return Print(_T("ULong: %u\n"), value); }
bool IOutFilerAscii::WriteLong(LONG value) { return Print(_T("Long: %d\n"), value); }

// "Ab" gives the lines "Long: 2", "Long: 65", "Long: 98" and "Long: 0". The conversion comes
// first, so a text that cannot be converted prints nothing.
bool IOutFilerAscii::WriteString(const MString& text) {
  std::u16string units;
  if (!MBinaryTextToUnits(text, &units)) return false;
  if (!WriteLong(static_cast<LONG>(units.size()))) return false;
  if (units.empty()) return true;
  for (char16_t unit : units) {
    if (!WriteLong(LONG{unit})) return false;
  }
  return WriteLong(0);
}
