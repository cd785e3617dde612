/*
 * Switches the global locale for a scope, saving its name on construction and setting it again on
 * destruction.
 */
#include "framework/math/mscopedlocale.h"

#include <cstdio>

#include "platform/chars/codepage.h"
#include "platform/format/printf.h"
#include "platform/format/setlocale.h"

bool SetCtypeToAnsiCodePage() {
  TCHAR codePage[32];
  _sntprintf_s(codePage, 32, _TRUNCATE, _T(".%u"), GetACP());
  return _tsetlocale(LC_CTYPE, codePage) != nullptr;
}

MScopedLocale::MScopedLocale(const TCHAR* locale)
    : m_saved(_tsetlocale(LC_ALL, static_cast<const TCHAR*>(nullptr))) {
  if (!locale) locale = _T("");
  if (_tsetlocale(LC_ALL, locale) && *locale == 0) SetCtypeToAnsiCodePage();
}

MScopedLocale::~MScopedLocale() { _tsetlocale(LC_ALL, static_cast<const TCHAR*>(m_saved)); }
