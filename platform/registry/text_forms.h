// The two character forms of the registry calls: names and string data are kept in UTF-16 and
// given to narrow callers in UTF-8.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/utf.h"

namespace platform::registry {

inline bool IsStringType(DWORD type) {
  return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

inline std::u16string ToWide(const char16_t* s) { return s ? std::u16string(s) : std::u16string(); }
inline std::u16string ToWide(const char* s) { return s ? Utf8ToUtf16(s) : std::u16string(); }

template <class C>
std::basic_string<C> FromWide(std::u16string_view s);
template <>
inline std::u16string FromWide<char16_t>(std::u16string_view s) {
  return std::u16string(s);
}
template <>
inline std::string FromWide<char>(std::u16string_view s) {
  return Utf16ToUtf8(s);
}

// Stored value data as the caller's form gives it.
template <class C>
std::vector<uint8_t> DataOut(DWORD type, std::vector<uint8_t> stored) {
  if constexpr (sizeof(C) == 1) {
    if (IsStringType(type)) return Utf16BytesToUtf8Bytes(stored.data(), stored.size());
  }
  return stored;
}

// Caller's data as it is stored.
template <class C>
std::vector<uint8_t> DataIn(DWORD type, const BYTE* data, DWORD size) {
  if constexpr (sizeof(C) == 1) {
    if (IsStringType(type)) return Utf8BytesToUtf16Bytes(data, size);
  }
  return std::vector<uint8_t>(data, data + size);
}

// Copies a name into a buffer of *chars characters (NUL included); on success *chars is the
// length without the NUL.
template <class C>
LONG CopyName(std::u16string_view name, C* buffer, LPDWORD chars) {
  if (!buffer || !chars) return ERROR_INVALID_PARAMETER;
  std::basic_string<C> text = FromWide<C>(name);
  if (text.size() + 1 > *chars) return ERROR_MORE_DATA;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(C));
  *chars = static_cast<DWORD>(text.size());
  return ERROR_SUCCESS;
}

// Copies value data into a buffer of *size bytes, or with a null buffer only reports the size.
inline LONG CopyData(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD size) {
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD needed = static_cast<DWORD>(bytes.size());
  if (data && needed > *size) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && needed) std::memcpy(data, bytes.data(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

}  // namespace platform::registry
