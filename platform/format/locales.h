// Locales of the C run-time: the facts the system takes from a locale are the decimal point,
// the thousands separator with its grouping, and case mapping. They come from a fixed table of
// the Windows locales we know, so behaviour does not depend on the locales a machine has
// installed. Names are accepted in the Windows forms ("de-DE", "German_Germany.1252",
// "English_United States.1252", "german") and the POSIX forms ("de_DE.UTF-8"); "C" and "POSIX"
// give the classic locale; "" gives the user default, taken from LC_ALL, then LC_NUMERIC or
// LC_CTYPE, then LANG (the classic locale when those are unset or name no locale we know).
//
// This run-time never follows setlocale() (setlocale.h records the global locale and reports
// it, nothing more): its current locale is always the classic one, and a null _locale_t given
// to an _l function means the classic locale.
#pragma once

#include <clocale>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

struct LocaleEntry;

class Locale {
 public:
  // The locale of `name` for `category` (LC_ALL, LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC,
  // LC_TIME); the categories not selected stay classic. Null for an unknown name or category.
  static std::unique_ptr<Locale> Create(int category, std::string_view name);

  // "C", or the Windows name of the locale ("de-DE") that the numeric (else the character-type)
  // category was created from.
  const std::string& Name() const { return name_; }
  char DecimalPoint() const;
  // UTF-8 text, empty when the locale does not group digits.
  const std::string& ThousandsSeparator() const;
  // The C grouping string ("\3" groups by three), empty for no grouping.
  const std::string& Grouping() const;
  // Simple case mapping: ASCII in the classic locale, the Latin, Greek and Cyrillic letters of
  // the Basic Multilingual Plane in every other.
  char32_t ToLower(char32_t c) const;
  char32_t ToUpper(char32_t c) const;

 private:
  Locale(const LocaleEntry* numeric, const LocaleEntry* ctype, std::string name);
  friend const Locale& ClassicLocale();

  const LocaleEntry* numeric_;
  const LocaleEntry* ctype_;
  std::string name_;
};

// The process-wide classic ("C") locale: decimal point '.', no grouping.
const Locale& ClassicLocale();

// `locale`, or the classic locale when it is null.
inline const Locale& LocaleOrClassic(const Locale* locale) {
  return locale ? *locale : ClassicLocale();
}

}  // namespace platform

using _locale_t = platform::Locale*;

// Null for an unknown name or category; free the result with _free_locale.
_locale_t _create_locale(int category, const char* name);
_locale_t _wcreate_locale(int category, const char16_t* name);
void _free_locale(_locale_t locale);
// A new copy of the current (always classic) locale; free it with _free_locale.
_locale_t _get_current_locale();
