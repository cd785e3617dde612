/*
 * Builds locale objects from table entries and answers questions about number format and letter
 * case from them. A locale holds two borrowed entries, one for numbers and one for case mapping,
 * and a selected category replaces the classic default. The C-style functions at the end wrap the
 * same creation step and hand ownership to the caller as a raw pointer.
 */
#include "platform/format/locales.h"

#include <cstdlib>

#include "platform/format/locale_table.h"

namespace platform {

namespace {

// The entry of the user default for a category: the first set variable of LC_ALL, the
// category's own variable and LANG decides; a name we do not know gives the classic entry.
const LocaleEntry* UserDefault(const char* categoryVariable) {
  // An empty variable counts as unset. The search stops at the first one with text, even if its
  // name is unknown: LC_ALL=xx_YY with LANG=de_DE gives the classic entry, not the German one.
  for (const char* var : {"LC_ALL", categoryVariable, "LANG"}) {
    const char* value = std::getenv(var);
    if (value && *value) {
      const LocaleEntry* e = FindLocaleEntry(value);
      return e ? e : &ClassicEntry();
    }
  }
  return &ClassicEntry();
}

// Null comes only from an explicit name that is unknown; the empty name always yields an entry.
const LocaleEntry* Resolve(std::string_view name, const char* categoryVariable) {
  return name.empty() ? UserDefault(categoryVariable) : FindLocaleEntry(name);
}

// Upper and lower case alternate here, but the parity flips between ranges: 0x100 pairs with
// 0x101, while 0x139 pairs with 0x13A. The two letters handled first have partners outside the
// block.
char32_t LowerLatinExtendedA(char32_t c) {
  if (c == 0x130) return U'i';
  if (c == 0x178) return 0xFF;
  bool evenUpper = (c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177);
  bool oddUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
  if ((evenUpper && c % 2 == 0) || (oddUpper && c % 2 == 1)) return c + 1;
  return c;
}

char32_t UpperLatinExtendedA(char32_t c) {
  if (c == 0x131) return U'I';
  if (c == 0x17F) return U'S';
  bool oddLower = (c >= 0x101 && c <= 0x137) || (c >= 0x14B && c <= 0x177);
  bool evenLower = (c >= 0x13A && c <= 0x148) || (c >= 0x17A && c <= 0x17E);
  if ((oddLower && c % 2 == 1) || (evenLower && c % 2 == 0)) return c - 1;
  return c;
}

char32_t UnicodeLower(char32_t c) {
  // 0xD7 is the multiplication sign, which sits among the letters and has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) return LowerLatinExtendedA(c);
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

char32_t UnicodeUpper(char32_t c) {
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) return UpperLatinExtendedA(c);
  // Final sigma shares its capital with 0x3C3. The range rule below would turn it into 0x3A2,
  // which is unassigned.
  if (c == 0x3C2) return 0x3A3;
  if (c >= 0x3B1 && c <= 0x3C9) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

}  // namespace

Locale::Locale(const LocaleEntry* numeric, const LocaleEntry* ctype, std::string name)
    : numeric_(numeric), ctype_(ctype), name_(std::move(name)) {}

std::unique_ptr<Locale> Locale::Create(int category, std::string_view name) {
  const LocaleEntry* classic = &ClassicEntry();
  const LocaleEntry* numeric = classic;
  const LocaleEntry* ctype = classic;
  const LocaleEntry* named = nullptr;
  if (category == LC_ALL) {
    // With an empty name the two lookups can differ, for example when only LC_NUMERIC is set; the
    // object then takes its name from the numeric entry.
    numeric = Resolve(name, "LC_NUMERIC");
    ctype = Resolve(name, "LC_CTYPE");
    named = numeric;
  } else if (category == LC_NUMERIC) {
    named = numeric = Resolve(name, "LC_NUMERIC");
  } else if (category == LC_CTYPE) {
    named = ctype = Resolve(name, "LC_CTYPE");
  } else if (category == LC_COLLATE || category == LC_MONETARY || category == LC_TIME) {
    // These categories change no behaviour: the entry only validates the name and supplies the one
    // reported.
    named = Resolve(name, category == LC_COLLATE    ? "LC_COLLATE"
                          : category == LC_MONETARY ? "LC_MONETARY"
                                                    : "LC_TIME");
  }
  // A category that matched no branch leaves named null and ends here too.
  if (!named || !numeric || !ctype) return nullptr;
  return std::unique_ptr<Locale>(new Locale(numeric, ctype, named->name));
}

char Locale::DecimalPoint() const { return numeric_->decimal_point; }

const std::string& Locale::ThousandsSeparator() const { return numeric_->thousands; }

const std::string& Locale::Grouping() const { return numeric_->grouping; }

char32_t Locale::ToLower(char32_t c) const {
  if (c >= U'A' && c <= U'Z') return c + 32;
  // Compares addresses, so classic locales must point at the one entry that ClassicEntry returns.
  return ctype_ == &ClassicEntry() ? c : UnicodeLower(c);
}

char32_t Locale::ToUpper(char32_t c) const {
  if (c >= U'a' && c <= U'z') return c - 32;
  return ctype_ == &ClassicEntry() ? c : UnicodeUpper(c);
}

const Locale& ClassicLocale() {
  static const Locale classic(&ClassicEntry(), &ClassicEntry(), "C");
  return classic;
}

}  // namespace platform

_locale_t _create_locale(int category, const char* name) {
  if (!name) return nullptr;
  return platform::Locale::Create(category, name).release();
}

_locale_t _wcreate_locale(int category, const char16_t* name) {
  if (!name) return nullptr;
  std::string narrow;
  for (; *name; ++name) {
    // Without this check the cast would drop the high byte, and 0x0143 would pass as "C".
    if (*name >= 0x80) return nullptr;  // locale names are ASCII
    narrow.push_back(static_cast<char>(*name));
  }
  return _create_locale(category, narrow.c_str());
}

void _free_locale(_locale_t locale) { delete locale; }

// Returns a heap copy, so that _free_locale never deletes the shared static object.
_locale_t _get_current_locale() { return new platform::Locale(platform::ClassicLocale()); }
