/*
 * Keeps one locale per category in a global array behind a mutex and serves queries and changes
 * through one function. The wide entry narrows its name and calls the narrow one, which calls
 * SetLocale; that parses the name into a copy of the state, stores the copy only when all of it
 * parsed, and builds the report while still holding the lock. The returned pointers refer to
 * thread-local strings, so the next successful call of the same entry on that thread replaces the
 * text.
 */
#include "platform/format/setlocale.h"

#include <array>
#include <mutex>
#include <optional>

#include "platform/format/locale_table.h"
#include "platform/format/locales.h"

namespace platform {

namespace {

// The ANSI code page of this system: narrow text is UTF-8.
constexpr char kAnsiCodePage[] = "65001";

struct CategoryLocale {
  const LocaleEntry* entry;
  std::string codePage;  // as the name gave it, or kAnsiCodePage

  // Entries compare by address, so equality relies on a lookup giving the same table entry each
  // time. The code page counts too: "de-DE" and "de-DE.1252" are different locales here.
  bool operator==(const CategoryLocale& other) const {
    return entry == other.entry && codePage == other.codePage;
  }
};

// kCategories, kCategoryNames and State share one index, so their order must match; it is also the
// order of the parts in the composite report.
constexpr std::array<int, 5> kCategories = {LC_COLLATE, LC_CTYPE, LC_MONETARY, LC_NUMERIC,
                                            LC_TIME};
constexpr std::array<const char*, 5> kCategoryNames = {"LC_COLLATE", "LC_CTYPE", "LC_MONETARY",
                                                       "LC_NUMERIC", "LC_TIME"};
using State = std::array<CategoryLocale, kCategories.size()>;

std::mutex g_mutex;
State g_state = [] {
  State s;
  s.fill(CategoryLocale{&ClassicEntry(), kAnsiCodePage});
  return s;
}();

// LC_ALL gives -1 just as an unknown category does; SetLocale tells the two apart.
int IndexOf(int category) {
  for (std::size_t i = 0; i < kCategories.size(); ++i) {
    if (kCategories[i] == category) return static_cast<int>(i);
  }
  return -1;
}

// The classic locale drops its code page, so "C.UTF-8" is reported as plain "C".
std::string LongName(const CategoryLocale& l) {
  if (l.entry == &ClassicEntry()) return "C";
  return l.entry->english + "." + l.codePage;
}

const LocaleEntry* UserDefaultEntry(int category) {
  const auto locale = Locale::Create(category, "");
  return locale ? FindLocaleEntry(locale->Name()) : nullptr;
}

// The locale one name gives for a category (not LC_ALL).
std::optional<CategoryLocale> Parse(int category, std::string_view name) {
  // The code page is kept as written: "de_DE.UTF-8" is later reported as "German_Germany.UTF-8".
  const std::size_t dot = name.find('.');
  const std::string codePage =
      dot == std::string_view::npos ? kAnsiCodePage : std::string(name.substr(dot + 1));
  const LocaleEntry* entry = nullptr;
  if (name.empty()) {
    entry = UserDefaultEntry(category);
  } else if (dot == 0) {
    // Only a code page: checked through the same rules as a suffix.
    if (FindLocaleEntry(std::string("C") + std::string(name))) entry = UserDefaultEntry(category);
  } else {
    entry = FindLocaleEntry(name);
  }
  if (!entry) return std::nullopt;
  return CategoryLocale{entry, codePage};
}

// "LC_COLLATE=...;LC_TIME=..." into state; false when a part is malformed or unknown.
bool ParseComposite(std::string_view name, State& state) {
  // Parts are stored as they are parsed, so a failure can leave earlier ones in state; the caller
  // must pass a copy. Categories that are not named keep their value, and of a repeated one the
  // last wins.
  while (!name.empty()) {
    const std::size_t end = std::min(name.find(';'), name.size());
    const std::string_view part = name.substr(0, end);
    const std::size_t equals = part.find('=');
    if (equals == std::string_view::npos) return false;
    int index = -1;
    for (std::size_t i = 0; i < kCategoryNames.size(); ++i) {
      if (part.substr(0, equals) == kCategoryNames[i]) index = static_cast<int>(i);
    }
    if (index < 0) return false;
    const std::size_t i = static_cast<std::size_t>(index);
    const auto parsed = Parse(kCategories[i], part.substr(equals + 1));
    if (!parsed) return false;
    state[i] = *parsed;
    // The last part has no ';' after it, so end + 1 would run past the text; the minimum stops at
    // its end.
    name.remove_prefix(std::min(end + 1, name.size()));
  }
  return true;
}

std::string Report(const State& state, int index) {
  if (index >= 0) return LongName(state[static_cast<std::size_t>(index)]);
  bool same = true;
  for (const CategoryLocale& l : state) same = same && l == state[0];
  if (same) return LongName(state[0]);
  std::string text;
  for (std::size_t i = 0; i < state.size(); ++i) {
    if (i > 0) text += ";";
    text += std::string(kCategoryNames[i]) + "=" + LongName(state[i]);
  }
  return text;
}

// The name reported for the category after the change, or nullopt when nothing changed.
std::optional<std::string> SetLocale(int category, const char* name) {
  const int index = IndexOf(category);
  if (index < 0 && category != LC_ALL) return std::nullopt;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (name) {
    const std::string_view text(name);
    // Working on a copy keeps a name that fails halfway from changing some of the categories.
    State next = g_state;
    if (index >= 0) {
      const auto parsed = Parse(category, text);
      if (!parsed) return std::nullopt;
      next[static_cast<std::size_t>(index)] = *parsed;
    } else if (text.find('=') != std::string_view::npos) {
      if (!ParseComposite(text, next)) return std::nullopt;
    } else {
      for (std::size_t i = 0; i < kCategories.size(); ++i) {
        const auto parsed = Parse(kCategories[i], text);
        if (!parsed) return std::nullopt;
        next[i] = *parsed;
      }
    }
    g_state = next;
  }
  return Report(g_state, index);
}

}  // namespace

std::string EnglishLocaleName(std::string_view name) {
  const LocaleEntry* entry = FindLocaleEntry(name);
  if (!entry) return std::string();
  return entry == &ClassicEntry() ? "C" : entry->english;
}

}  // namespace platform

const char* _tsetlocale(int category, const char* name) {
  thread_local std::string result;
  const auto reported = platform::SetLocale(category, name);
  if (!reported) return nullptr;
  // Assigned after SetLocale has read the name, so a caller may pass back the pointer from an
  // earlier call.
  result = *reported;
  return result.c_str();
}

const char16_t* _tsetlocale(int category, const char16_t* name) {
  thread_local std::u16string result;
  std::string narrow;
  if (name) {
    for (const char16_t* c = name; *c; ++c) {
      if (*c >= 0x80) return nullptr;  // locale names are ASCII
      narrow.push_back(static_cast<char>(*c));
    }
  }
  // Null must stay null, since it queries, while an empty name selects the user default.
  const char* reported = _tsetlocale(category, name ? narrow.c_str() : nullptr);
  if (!reported) return nullptr;
  result.assign(reported, reported + std::char_traits<char>::length(reported));
  return result.c_str();
}
