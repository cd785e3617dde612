/*
 * Stores or fetches one registry value per call: the call opens the innermost group's key through
 * m_keys, does its work and closes the key again. Reads put the default into the output first and
 * overwrite it only once the value has been fetched and converted, so a failed read leaves the
 * default. Integer, character and boolean reads go through QueryDword, float and double through
 * ReadString and a scan; writes end in SetValue. BeginGroup and EndGroup calls must pair up, as
 * the pushed names decide which key later calls use.
 */
#include "framework/filers/mregistryfiler.h"

#include "framework/filers/mrealtext.h"

#include <vector>

#include "platform/format/scanf.h"

bool IInFilerTaggedRegistry::QueryDword(const MString& tag, DWORD* data, DWORD* type) const {
  HKEY key = m_keys.OpenGroupKey(false);
  if (key == nullptr) return false;
  // Shorter values are accepted: the 2 bytes 34 12 fill the low half of the zeroed *data and give
  // 0x1234. An 8-byte value exceeds size and fails.
  DWORD size = sizeof *data;
  *data = 0;
  const LONG status = RegQueryValueEx(key, static_cast<const TCHAR*>(tag), nullptr, type,
                                      reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool IInFilerTaggedRegistry::ReadString(const MString& tag, MString* value, const MString& deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  HKEY key = m_keys.OpenGroupKey(false);
  if (key == nullptr) return false;
  const TCHAR* name = tag;
  DWORD size = 0;
  DWORD type = 0;
  bool ok = RegQueryValueEx(key, name, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
  if (ok) {
    // Registry text may come without a terminator, so the zeroed buffer has room for one, plus one
    // element for an odd byte count: with a 2-byte TCHAR, 7 bytes give 3 + 2 = 5 elements.
    std::vector<TCHAR> text(size / sizeof(TCHAR) + 2, 0);
    ok = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) ==
         ERROR_SUCCESS;
    if (ok) *value = MString(text.data());
  }
  RegCloseKey(key);
  return ok;
}

bool IInFilerTaggedRegistry::ReadChar(const MString& tag, char* value, char deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = REG_NONE;
  // A value of another type fails here with the default kept; the other integer reads ignore the
  // type and take whatever fits into 4 bytes.
  if (!QueryDword(tag, &data, &type) || type != REG_DWORD) return false;
  *value = static_cast<char>(data & 0xFFu);
  return true;
}

bool IInFilerTaggedRegistry::QueryNumberText(const MString& tag, const TCHAR* format, void* out) {
  MString text;
  if (!ReadString(tag, &text, MString()) || text.GetLength() == 0) return false;
  // out must point to the type that format names. One conversion counts as success, so text after
  // the number is ignored: "1.5 mm" reads as 1.5.
  return _stscanf_l(static_cast<const TCHAR*>(text), format, m_locale.GetHandle(), out) == 1;
}

bool IInFilerTaggedRegistry::ReadDouble(const MString& tag, double* value, double deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  double d = 0;
  if (!QueryNumberText(tag, _T("%lf"), &d)) return false;
  *value = d;
  return true;
}

bool IInFilerTaggedRegistry::ReadFloat(const MString& tag, float* value, float deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  float f = 0;
  if (!QueryNumberText(tag, _T("%f"), &f)) return false;
  *value = f;
  return true;
}

bool IInFilerTaggedRegistry::ReadBool(const MString& tag, bool* value, bool deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = 0;
  if (!QueryDword(tag, &data, &type)) return false;
  *value = data != 0;
  return true;
}

bool IInFilerTaggedRegistry::ReadByte(const MString& tag, BYTE* value, BYTE deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = 0;
  if (!QueryDword(tag, &data, &type)) return false;
  *value = static_cast<BYTE>(data & 0xFFu);
  return true;
}

bool IInFilerTaggedRegistry::ReadUShort(const MString& tag, USHORT* value, USHORT deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = 0;
  // Higher bits are dropped without an error: 0x12345 reads as 0x2345.
  if (!QueryDword(tag, &data, &type)) return false;
  *value = static_cast<USHORT>(data & 0xFFFFu);
  return true;
}

bool IInFilerTaggedRegistry::ReadShort(const MString& tag, SHORT* value, SHORT deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = 0;
  // The low 16 bits bring back the sign: WriteShort stores -2 as 0xFFFFFFFE, which is masked to
  // 0xFFFE and cast to -2.
  if (!QueryDword(tag, &data, &type)) return false;
  *value = static_cast<SHORT>(data & 0xFFFFu);
  return true;
}

bool IInFilerTaggedRegistry::ReadULong(const MString& tag, ULONG* value, ULONG deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = 0;
  if (!QueryDword(tag, &data, &type)) return false;
  *value = data;
  return true;
}

bool IInFilerTaggedRegistry::ReadLong(const MString& tag, LONG* value, LONG deflt) {
  if (value == nullptr) return false;
  *value = deflt;
  DWORD data = 0;
  DWORD type = 0;
  if (!QueryDword(tag, &data, &type)) return false;
  *value = static_cast<LONG>(data);
  return true;
}

bool IInFilerTaggedRegistry::BeginGroup(const MString& name) {
  m_keys.PushGroup(name);
  return true;
}

bool IInFilerTaggedRegistry::EndGroup() {
  m_keys.PopGroup();
  return true;
}

bool IOutFilerTaggedRegistry::SetValue(const MString& tag, DWORD type, const void* data,
                                       DWORD size) {
  HKEY key = m_keys.OpenGroupKey(true);
  if (key == nullptr) return false;
  const LONG status = RegSetValueEx(key, static_cast<const TCHAR*>(tag), 0, type,
                                    static_cast<const BYTE*>(data), size);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

bool IOutFilerTaggedRegistry::WriteString(const MString& tag, const MString& text) {
  // The size of a REG_SZ value is in bytes and includes the terminator: "abc" with a 2-byte TCHAR
  // takes 4 * 2 = 8.
  const auto size = static_cast<DWORD>((text.GetLength() + 1) * sizeof(TCHAR));
  return SetValue(tag, REG_SZ, static_cast<const TCHAR*>(text), size);
}

bool IOutFilerTaggedRegistry::WriteDouble(const MString& tag, double value) {
  return WriteString(tag, m_locale.Format(_T("%.*le"), MRealTextDigits(value, 14), value));
}

bool IOutFilerTaggedRegistry::WriteFloat(const MString& tag, float value) {
  // Seven significant digits need no MRealTextDigits: the largest float prints as 3.402823e+38,
  // rounded down, and still reads back finite.
  return WriteString(tag, m_locale.Format(_T("%e"), double{value}));
}

bool IOutFilerTaggedRegistry::WriteChar(const MString& tag, char value) {
  // Going through LONG extends the sign, so a char of -1 is stored as 0xFFFFFFFF; ReadChar keeps
  // the low byte and gets -1 back.
  return SetDword(tag, static_cast<DWORD>(static_cast<LONG>(value)));
}

bool IOutFilerTaggedRegistry::WriteBool(const MString& tag, bool value) {
  return SetDword(tag, value ? 1u : 0u);
}

bool IOutFilerTaggedRegistry::WriteByte(const MString& tag, BYTE value) {
  return SetDword(tag, value);
}

bool IOutFilerTaggedRegistry::WriteUShort(const MString& tag, USHORT value) {
  return SetDword(tag, value);
}

bool IOutFilerTaggedRegistry::WriteShort(const MString& tag, SHORT value) {
  return SetDword(tag, static_cast<DWORD>(static_cast<LONG>(value)));
}

bool IOutFilerTaggedRegistry::WriteULong(const MString& tag, ULONG value) {
  return SetDword(tag, value);
}

bool IOutFilerTaggedRegistry::WriteLong(const MString& tag, LONG value) {
  return SetDword(tag, static_cast<DWORD>(value));
}

bool IOutFilerTaggedRegistry::BeginGroup(const MString& name) {
  m_keys.PushGroup(name);
  return true;
}

bool IOutFilerTaggedRegistry::EndGroup() {
  m_keys.PopGroup();
  return true;
}
