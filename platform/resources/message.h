// System message texts (FormatMessage from the system table) and LocalFree.
//
// FormatMessage knows FORMAT_MESSAGE_FROM_SYSTEM with the Windows English texts of the Win32
// codes and common HRESULTs, each ending in "\r\n"; an HRESULT of FACILITY_WIN32 gives the
// text of its Win32 code. A text with inserts needs FORMAT_MESSAGE_IGNORE_INSERTS. An unknown
// code gives 0 with ERROR_MR_MID_NOT_FOUND; a language other than neutral, the defaults or
// English gives ERROR_RESOURCE_LANG_NOT_FOUND. Other sources and line-width control are not
// offered (ERROR_INVALID_PARAMETER).
#pragma once

#include <cstdarg>

#include "platform/types/wintypes.h"

using HLOCAL = void*;


constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100u;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200u;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400u;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800u;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000u;
constexpr DWORD FORMAT_MESSAGE_ARGUMENT_ARRAY = 0x00002000u;
constexpr DWORD FORMAT_MESSAGE_MAX_WIDTH_MASK = 0x000000FFu;

constexpr WORD LANG_NEUTRAL = 0x00;
constexpr WORD LANG_ENGLISH = 0x09;
constexpr WORD SUBLANG_NEUTRAL = 0x00;
constexpr WORD SUBLANG_DEFAULT = 0x01;
constexpr WORD SUBLANG_SYS_DEFAULT = 0x02;
constexpr WORD SUBLANG_ENGLISH_US = 0x01;
inline constexpr WORD MAKELANGID(WORD primary, WORD sub) {
  return static_cast<WORD>((sub << 10) | primary);
}
inline constexpr WORD PRIMARYLANGID(WORD lang) { return static_cast<WORD>(lang & 0x3FF); }
inline constexpr WORD SUBLANGID(WORD lang) { return static_cast<WORD>(lang >> 10); }
constexpr WORD LANG_USER_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT);
constexpr WORD LANG_SYSTEM_DEFAULT = MAKELANGID(LANG_NEUTRAL, SUBLANG_SYS_DEFAULT);

// The number of characters stored, without the NUL; 0 on failure. With
// FORMAT_MESSAGE_ALLOCATE_BUFFER `buffer` points to the pointer that receives a buffer of at
// least `size` characters, freed with LocalFree.
DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buffer,
                     DWORD size, va_list* arguments);
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer,
                     DWORD size, va_list* arguments);

inline DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                           LPSTR buffer, DWORD size, va_list* arguments) {
  return FormatMessageA(flags, source, messageId, languageId, buffer, size, arguments);
}
inline DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId,
                           LPWSTR buffer, DWORD size, va_list* arguments) {
  return FormatMessageW(flags, source, messageId, languageId, buffer, size, arguments);
}

// Frees a buffer that FormatMessage allocated; returns null.
HLOCAL LocalFree(HLOCAL memory);

namespace platform {

// The system's text for `code` without the trailing "\r\n", or null.
const char* SystemMessageText(DWORD code);

}  // namespace platform
