// The run-time's global locale as setlocale sets and reports it: one locale per category
// (LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC, LC_TIME), all "C" when the process starts.
// The locales are recorded and reported only: formatting and conversions stay classic whatever
// is set (locales.h), so switching the global locale can never change how another thread
// reads or writes a number.
//
// Names: those _create_locale takes ("de-DE", "German_Germany.1252", "german", "de_DE.UTF-8",
// "C", "" for the user default), ".<code page>" (the user default's language with that code
// page), and for LC_ALL the composite form that a query of LC_ALL gives when the categories
// differ. A category's locale is reported in the long Windows form: "German_Germany.1252", with
// the ANSI code page (65001, UTF-8 here) when the name gave none, and "C" for the classic one.
// LC_ALL reports the common name, or "LC_COLLATE=...;LC_CTYPE=...;LC_MONETARY=...;
// LC_NUMERIC=...;LC_TIME=..." when the categories differ.
//
// A null name queries. An unknown name or category gives null and changes nothing. The result
// lives in a buffer of the calling thread until its next call; calls from several threads are
// safe.
#pragma once

#include <clocale>
#include <string>
#include <string_view>

const char* _tsetlocale(int category, const char* name);
const char16_t* _tsetlocale(int category, const char16_t* name);
inline const char16_t* _wsetlocale(int category, const char16_t* name) {
  return _tsetlocale(category, name);
}

namespace platform {

// "German_Germany" for "de-DE" (or any other name _create_locale takes of that locale), "C"
// for the classic locale; empty for a name it does not know.
std::string EnglishLocaleName(std::string_view name);

}  // namespace platform
