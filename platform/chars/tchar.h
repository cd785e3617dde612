// The character type of the build: UTF-16 code units in the wide build (QUORIN_WIDE), 8-bit
// (UTF-8) in the narrow build. Compiled platform code never uses TCHAR itself; it offers
// overloads for both char and char16_t so that TCHAR code picks the right one.
#pragma once

#include "platform/types/wintypes.h"

#if defined(QUORIN_WIDE) && QUORIN_WIDE
using TCHAR = char16_t;
#define QUORIN_T_(x) u##x
#else
using TCHAR = char;
#define QUORIN_T_(x) x
#endif
#define _T(x) QUORIN_T_(x)
#define TEXT(x) QUORIN_T_(x)

using LPTSTR = TCHAR*;
using LPCTSTR = const TCHAR*;
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
