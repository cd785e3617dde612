// Code-page conversions. The ANSI, OEM and thread code pages of this system are all UTF-8, so
// CP_ACP, CP_OEMCP, CP_THREAD_ACP and CP_UTF8 convert alike; any other code page is refused with
// ERROR_INVALID_PARAMETER.
//
// MultiByteToWideChar/WideCharToMultiByte keep the Windows conventions: a length of -1 converts
// through the terminating NUL (and counts it); a destination size of 0 returns the size needed;
// a destination too small returns 0 with ERROR_INSUFFICIENT_BUFFER (its content is then
// unspecified); a zero source length or a null source gives ERROR_INVALID_PARAMETER. Ill-formed
// input becomes U+FFFD unless MB_ERR_INVALID_CHARS / WC_ERR_INVALID_CHARS asks for a failure
// with ERROR_NO_UNICODE_TRANSLATION. The default-character arguments of WideCharToMultiByte must
// be null, as for UTF-8 on Windows (every character has a UTF-8 form).
#pragma once

#include <cstddef>

#include "platform/chars/crtstring.h"
#include "platform/time/last_error.h"
#include "platform/types/winerror.h"
#include "platform/types/wintypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// The ANSI code page of the system: CP_UTF8.
UINT GetACP();

constexpr DWORD MB_PRECOMPOSED = 0x00000001;  // accepted with the ANSI code pages, no effect
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;  // accepted with the ANSI code pages, no effect

int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_length, LPWSTR dst,
                        int dst_size);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_length, LPSTR dst,
                        int dst_size, LPCSTR default_char, BOOL* used_default_char);

// UTF-8 to UTF-16 by the run-time rules: at most `count` units (or _TRUNCATE: what fits), never
// splitting a surrogate pair, stopping at the source's NUL, always NUL-terminated. *converted
// (when not null) gets the units written including the NUL. A null dst with size 0 only counts.
// Errors: EINVAL (null source, null dst with a size, or a dst with size 0), ERANGE (does not
// fit), EILSEQ (ill-formed UTF-8; *converted = 0); on error a given dst is left empty.
errno_t mbstowcs_s(std::size_t* converted, char16_t* dst, std::size_t size, const char* src,
                   std::size_t count);

// UTF-16 to UTF-8 by the C rules: at most `count` bytes, never splitting a character, the NUL
// written only when it fits; returns the bytes written without the NUL. A null dst returns the
// bytes needed. An unpaired surrogate (or a null source) gives (size_t)-1 with errno EILSEQ
// (EINVAL).
std::size_t wcstombs(char* dst, const char16_t* src, std::size_t count);
