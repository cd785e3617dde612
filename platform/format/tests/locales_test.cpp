// Locales: Windows and POSIX names, the classic locale, refused names, categories, case mapping and
// the user default.
#include "platform/format/locales.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace {

using LocalePtr = std::unique_ptr<platform::Locale, void (*)(_locale_t)>;

// Ties creation to _free_locale, so a failed assertion does not leak the locale. A refused name
// gives an empty pointer, for which the deleter is not run.
LocalePtr Make(int category, const char* name) {
  return LocalePtr(_create_locale(category, name), _free_locale);
}

// Saves and restores the variables the user default is read from.
class UserDefaultTest : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* var : kVars) {
      // The value is copied into a string before unsetenv, because the pointer from getenv need
      // not stay valid once the environment changes.
      const char* v = std::getenv(var);
      saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(var);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i) {
      // An empty optional stands for a variable that was not set, which differs from one set to an
      // empty text. saved_ is filled in the order of kVars, so the index pairs them.
      if (saved_[i])
        setenv(kVars[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kVars[i]);
    }
  }
  static constexpr const char* kVars[] = {"LC_ALL", "LC_NUMERIC", "LC_CTYPE", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

}  // namespace

TEST(Locales, WindowsAndPosixNamesSelectTheSameLocale) {
  for (const char* name :
       {"de-DE", "de_DE.UTF-8", "German_Germany.1252", "german", "DE-de", "de", "de_DE@euro"}) {
    LocalePtr l = Make(LC_ALL, name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->Name(), "de-DE") << name;
    EXPECT_EQ(l->DecimalPoint(), ',');
    EXPECT_EQ(l->ThousandsSeparator(), ".");
    // A single group size of 3, held as a byte value and not as the digit '3'.
    EXPECT_EQ(l->Grouping(), "\3");
  }
  LocalePtr us = Make(LC_ALL, "English_United States.1252");
  ASSERT_NE(us, nullptr);
  EXPECT_EQ(us->Name(), "en-US");
  EXPECT_EQ(us->DecimalPoint(), '.');
  EXPECT_EQ(us->ThousandsSeparator(), ",");
  LocalePtr fr = Make(LC_ALL, "fr-FR");
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(fr->DecimalPoint(), ',');
  // The no-break space takes two bytes in UTF-8, so the separator has to be a string and not a
  // single char.
  EXPECT_EQ(fr->ThousandsSeparator(), "\xC2\xA0");
}

TEST(Locales, ClassicLocale) {
  for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
    LocalePtr l = Make(LC_ALL, name);
    ASSERT_NE(l, nullptr) << name;
    EXPECT_EQ(l->Name(), "C");
    EXPECT_EQ(l->DecimalPoint(), '.');
    EXPECT_EQ(l->ThousandsSeparator(), "");
    EXPECT_EQ(l->Grouping(), "");
  }
  EXPECT_EQ(platform::ClassicLocale().DecimalPoint(), '.');
  LocalePtr current(_get_current_locale(), _free_locale);
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->Name(), "C");
}

TEST(Locales, UnknownNamesAndCategoriesAreRefused) {
  // The suffix is checked as well as the language, so an unknown or empty code page is refused. A
  // code page alone is refused here, although _tsetlocale accepts that form.
  for (const char* name : {"xx-YY", "Klingon", "de-DE.abc", "de-DE.", ".1252", "de-"}) {
    EXPECT_EQ(_create_locale(LC_ALL, name), nullptr) << name;
  }
  EXPECT_EQ(_create_locale(LC_ALL, nullptr), nullptr);
  // LC_MESSAGES exists on POSIX systems but is not among the categories supported here.
  EXPECT_EQ(_create_locale(LC_MESSAGES, "de-DE"), nullptr);
  EXPECT_EQ(_create_locale(99, "de-DE"), nullptr);
  EXPECT_EQ(_wcreate_locale(LC_ALL, u"de-\u00C9"), nullptr);
  LocalePtr wide(_wcreate_locale(LC_ALL, u"de-DE"), _free_locale);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->DecimalPoint(), ',');
}

TEST(Locales, CategoriesKeepTheOthersClassic) {
  LocalePtr numeric = Make(LC_NUMERIC, "de-DE");
  ASSERT_NE(numeric, nullptr);
  EXPECT_EQ(numeric->DecimalPoint(), ',');
  // LC_NUMERIC alone leaves case mapping classic, which changes ASCII letters only; LC_CTYPE alone
  // does the reverse and keeps the decimal point.
  EXPECT_EQ(numeric->ToLower(U'\u00C4'), U'\u00C4');
  LocalePtr ctype = Make(LC_CTYPE, "de-DE");
  ASSERT_NE(ctype, nullptr);
  EXPECT_EQ(ctype->DecimalPoint(), '.');
  EXPECT_EQ(ctype->ToLower(U'\u00C4'), U'\u00E4');
}

TEST(Locales, CaseMapping) {
  LocalePtr de = Make(LC_ALL, "de-DE");
  ASSERT_NE(de, nullptr);
  const platform::Locale& c = platform::ClassicLocale();
  EXPECT_EQ(c.ToLower(U'A'), U'a');
  EXPECT_EQ(c.ToUpper(U'z'), U'Z');
  EXPECT_EQ(c.ToLower(U'\u00C4'), U'\u00C4');
  EXPECT_EQ(de->ToUpper(U'\u00E4'), U'\u00C4');
  // The sharp s has no single-character capital and stays as it is, while U+00FF has its capital
  // outside Latin-1, at U+0178.
  EXPECT_EQ(de->ToUpper(U'\u00DF'), U'\u00DF');
  EXPECT_EQ(de->ToUpper(U'\u00FF'), U'\u0178');
  EXPECT_EQ(de->ToLower(U'\u0178'), U'\u00FF');
  // The multiplication sign lies among the Latin-1 capitals; adding their usual 0x20 would wrongly
  // turn it into the division sign, U+00F7.
  EXPECT_EQ(de->ToLower(U'\u00D7'), U'\u00D7');
  // In this pair the capital has the odd code, in the next one (U+0104 and U+0105) the even code,
  // so one parity rule cannot serve the whole block.
  EXPECT_EQ(de->ToLower(U'\u0141'), U'\u0142');
  EXPECT_EQ(de->ToUpper(U'\u0105'), U'\u0104');
  EXPECT_EQ(de->ToLower(U'\u03A9'), U'\u03C9');
  // Final sigma shares its capital with the ordinary sigma, so mapping up and down again does not
  // restore it.
  EXPECT_EQ(de->ToUpper(U'\u03C2'), U'\u03A3');
  EXPECT_EQ(de->ToLower(U'\u0416'), U'\u0436');
  // This Cyrillic pair lies 0x50 apart, the one above it 0x20.
  EXPECT_EQ(de->ToUpper(U'\u0451'), U'\u0401');
}

// The variables are added from the weakest to the strongest: LANG, then the category's own, then
// LC_ALL. Each step relies on those set before it.
TEST_F(UserDefaultTest, EmptyNameReadsTheEnvironment) {
  LocalePtr none = Make(LC_ALL, "");
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->Name(), "C");

  setenv("LANG", "fr_FR.UTF-8", 1);
  LocalePtr lang = Make(LC_ALL, "");
  ASSERT_NE(lang, nullptr);
  EXPECT_EQ(lang->Name(), "fr-FR");

  setenv("LC_NUMERIC", "en_US.UTF-8", 1);
  LocalePtr numeric = Make(LC_ALL, "");
  EXPECT_EQ(numeric->DecimalPoint(), '.');
  EXPECT_EQ(numeric->ToLower(U'\u00C9'), U'\u00E9');  // LC_CTYPE still from LANG

  setenv("LC_ALL", "de_DE.UTF-8", 1);
  LocalePtr all = Make(LC_ALL, "");
  EXPECT_EQ(all->Name(), "de-DE");
  EXPECT_EQ(all->DecimalPoint(), ',');

  // An unknown name in LC_ALL gives the classic locale; it neither fails, as an explicit unknown
  // name does, nor falls back to LANG, which still holds French.
  setenv("LC_ALL", "xx_YY.UTF-8", 1);
  LocalePtr unknown = Make(LC_ALL, "");
  ASSERT_NE(unknown, nullptr);
  EXPECT_EQ(unknown->Name(), "C");
}
