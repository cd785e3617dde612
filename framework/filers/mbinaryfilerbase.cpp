#include "framework/filers/mbinaryfilerbase.h"

#include <bit>
#include <cstring>

#include "platform/chars/codepage.h"

static_assert(std::endian::native == std::endian::little,
              "the binary form is little-endian and is copied as it is");

bool MBinaryTextToUnits(const MString& text, std::u16string* units) {
  const int n = text.GetLength();
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  units->assign(static_cast<const TCHAR*>(text), static_cast<std::size_t>(n));
  return true;
#else
  units->clear();
  if (n == 0) return true;
  const char* s = text;
  const int needed = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s, n, nullptr, 0);
  if (needed <= 0) return false;
  units->resize(static_cast<std::size_t>(needed));
  return MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, s, n, units->data(), needed) == needed;
#endif
}

bool MBinaryUnitsToText(const char16_t* units, std::size_t n, MString* text) {
  std::size_t length = 0;
  while (length < n && units[length] != 0) ++length;
#if defined(QUORIN_WIDE) && QUORIN_WIDE
  *text = MString(std::u16string(units, length).c_str());
  return true;
#else
  if (length == 0) {
    *text = MString();
    return true;
  }
  const int count = static_cast<int>(length);
  const int needed =
      WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, units, count, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  std::string narrow(static_cast<std::size_t>(needed), '\0');
  if (WideCharToMultiByte(CP_ACP, WC_ERR_INVALID_CHARS, units, count, narrow.data(), needed,
                          nullptr, nullptr) != needed) {
    return false;
  }
  *text = MString(narrow.c_str());
  return true;
#endif
}

bool MBinaryWriter::WriteString(const MString& text) {
  std::u16string units;
  if (!MBinaryTextToUnits(text, &units)) return false;
  if (units.size() > static_cast<std::size_t>(INT32_MAX / 2 - 1)) return false;
  const auto n = static_cast<LONG>(units.size());
  if (!WriteLong(n)) return false;
  if (n == 0) return true;
  return Put(units.c_str(), (units.size() + 1) * sizeof(char16_t));
}

bool MBinaryReader::ReadBool(bool* value) {
  // The byte is taken as it stands (writers do not normalise it); read it through a BYTE so
  // that no invalid bool representation is ever formed.
  BYTE b = 0;
  if (value == nullptr || !Get(&b, 1)) return false;
  *value = b != 0;
  return true;
}

bool MBinaryReader::GetUnits(std::size_t count, std::u16string* units) {
  if (Remaining() < count * sizeof(char16_t)) return false;
  units->resize(count);
  return Get(units->data(), count * sizeof(char16_t));
}

bool MBinaryReader::ReadString(MString* value) {
  LONG n = 0;
  if (value == nullptr || !ReadLong(&n)) return false;
  if (n < 0) return false;
  if (n == 0) {
    *value = MString();
    return true;
  }
  std::u16string units;
  if (!GetUnits(static_cast<std::size_t>(n) + 1, &units)) return false;
  // A last unit other than 0 means the count does not fit the text (one too small, say):
  // the fields after the string would then be read from the wrong place.
  if (units.back() != 0) return false;
  return MBinaryUnitsToText(units.data(), units.size(), value);
}
