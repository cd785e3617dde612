// MScopedLocale: switches the run-time's global locale (every category) for the life of the
// object and gives the previous one back at its end. SetCtypeToAnsiCodePage: the run-time's
// character-type locale follows the system's ANSI code page. The global locale is recorded by
// the platform and does not change how numbers are formatted or read (platform/format).
#pragma once

#include "framework/core/mstring.h"

// Sets the character-type category to ".<ANSI code page>"; false when that is refused.
bool SetCtypeToAnsiCodePage();

class MScopedLocale {
 public:
  // Saves the current locale and switches every category to locale; the empty name (the
  // system default) also sets the character type to the ANSI code page. A name the run-time
  // does not know leaves the locale as it was.
  explicit MScopedLocale(const TCHAR* locale);
  // Restores the saved locale.
  ~MScopedLocale();
  MScopedLocale(const MScopedLocale&) = delete;
  MScopedLocale& operator=(const MScopedLocale&) = delete;

  // The locale in force before this object, as the run-time reports it.
  const MString& GetSavedLocale() const { return m_saved; }

 private:
  MString m_saved;
};
