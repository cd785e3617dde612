/*
 * Finds the table entry that a locale name selects. A lookup cuts off the suffixes, checks for the
 * classic names and then walks a fixed table in order, so the first match wins. Results point at
 * constants that live here until the program ends, so callers never free them and may tell the
 * classic entry by its address.
 */
#include "platform/format/locale_table.h"

#include <array>

namespace platform {

namespace {

// These separators take more than one byte each, which is why thousands is a string. They must
// stay above kEntries, which copies them while it is constructed.
const std::string kNbsp = "\xC2\xA0";
const std::string kApostrophe = "\xE2\x80\x99";

const LocaleEntry kClassic{"C", "C", "C", "", '.', "", ""};

// The array size must follow the number of rows: too small does not compile, too large leaves
// blank entries at the end.
const std::array<LocaleEntry, 24> kEntries{{
    {"en-US", "en_US", "English_United States", "English", '.', ",", "\3"},
    {"en-GB", "en_GB", "English_United Kingdom", "", '.', ",", "\3"},
    {"de-DE", "de_DE", "German_Germany", "German", ',', ".", "\3"},
    {"de-AT", "de_AT", "German_Austria", "", ',', ".", "\3"},
    {"de-CH", "de_CH", "German_Switzerland", "", '.', kApostrophe, "\3"},
    {"fr-FR", "fr_FR", "French_France", "French", ',', kNbsp, "\3"},
    {"it-IT", "it_IT", "Italian_Italy", "Italian", ',', ".", "\3"},
    {"es-ES", "es_ES", "Spanish_Spain", "Spanish", ',', ".", "\3"},
    {"nl-NL", "nl_NL", "Dutch_Netherlands", "Dutch", ',', ".", "\3"},
    {"pt-BR", "pt_BR", "Portuguese_Brazil", "Portuguese", ',', ".", "\3"},
    {"pt-PT", "pt_PT", "Portuguese_Portugal", "", ',', kNbsp, "\3"},
    {"sv-SE", "sv_SE", "Swedish_Sweden", "Swedish", ',', kNbsp, "\3"},
    {"da-DK", "da_DK", "Danish_Denmark", "Danish", ',', ".", "\3"},
    {"fi-FI", "fi_FI", "Finnish_Finland", "Finnish", ',', kNbsp, "\3"},
    {"nb-NO", "nb_NO", "Norwegian_Norway", "Norwegian", ',', kNbsp, "\3"},
    {"pl-PL", "pl_PL", "Polish_Poland", "Polish", ',', kNbsp, "\3"},
    {"cs-CZ", "cs_CZ", "Czech_Czech Republic", "Czech", ',', kNbsp, "\3"},
    {"hu-HU", "hu_HU", "Hungarian_Hungary", "Hungarian", ',', kNbsp, "\3"},
    {"ru-RU", "ru_RU", "Russian_Russia", "Russian", ',', kNbsp, "\3"},
    {"tr-TR", "tr_TR", "Turkish_Turkey", "Turkish", ',', ".", "\3"},
    {"ja-JP", "ja_JP", "Japanese_Japan", "Japanese", '.', ",", "\3"},
    {"zh-CN", "zh_CN", "Chinese_China", "Chinese", '.', ",", "\3"},
    {"ko-KR", "ko_KR", "Korean_Korea", "Korean", '.', ",", "\3"},
    // "American" is a second language name of en-US.
    {"en-US", "en_US", "English_United States", "American", '.', ",", "\3"},
}};

// Folds ASCII only, so a lookup does not depend on the C library's global locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// A code page suffix: digits, "ACP", "OCP", "utf8" or "UTF-8". Narrow text is always UTF-8 here,
// so the number only has to be well formed.
bool ValidCodePage(std::string_view cp) {
  if (cp.empty()) return false;
  if (SameNoCase(cp, "ACP") || SameNoCase(cp, "OCP") || SameNoCase(cp, "utf8") ||
      SameNoCase(cp, "utf-8")) {
    return true;
  }
  for (char c : cp) {
    if (c < '0' || c > '9') return false;
  }
  // Five digits let "65001" pass, while "123456" is refused.
  return cp.size() <= 5;
}

}  // namespace

const LocaleEntry& ClassicEntry() { return kClassic; }

const LocaleEntry* FindLocaleEntry(std::string_view name) {
  // The modifier has to go first because it follows the code page: "de_DE.UTF-8@euro" becomes
  // "de_DE.UTF-8" and then "de_DE". In the other order "UTF-8@euro" would fail the code page
  // check.
  std::size_t at = name.find('@');
  if (at != std::string_view::npos) name = name.substr(0, at);
  std::size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    if (!ValidCodePage(name.substr(dot + 1))) return nullptr;
    name = name.substr(0, dot);
  }
  // Comes after the cuts, so "C.UTF-8" is classic as well. Case counts here: "c" finds nothing.
  if (name == "C" || name == "POSIX") return &kClassic;
  if (name.empty()) return nullptr;
  for (const LocaleEntry& e : kEntries) {
    // The two-letter form works only on entries with a language, so "pt" gives pt-BR, while pt-PT
    // needs its full name.
    if (SameNoCase(name, e.name) || SameNoCase(name, e.posix) || SameNoCase(name, e.english) ||
        (!e.language.empty() && SameNoCase(name, e.language)) ||
        (!e.language.empty() && SameNoCase(name, e.name.substr(0, 2)))) {
      return &e;
    }
  }
  return nullptr;
}

}  // namespace platform
