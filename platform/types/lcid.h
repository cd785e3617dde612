// Locale identifiers: the type and the predefined values that both the locale functions and
// late-bound invocation take.
#pragma once

#include "platform/types/wintypes.h"

using LCID = DWORD;
constexpr LCID LOCALE_NEUTRAL = 0x0000;
constexpr LCID LOCALE_INVARIANT = 0x007F;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
