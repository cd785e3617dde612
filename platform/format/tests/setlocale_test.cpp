// The run-time's global locale: names per category, LC_ALL in common and composite form, and
// formatting that stays classic whatever is set.
#include "platform/format/setlocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/format/printf.h"

namespace {

// Maps a null result to visible text, since building a std::string from a null pointer is
// undefined. The copy also outlives later locale calls, which may overwrite the returned buffer.
std::string Set(int category, const char* name) {
  const char* result = _tsetlocale(category, name);
  return result ? result : "<null>";
}

// Every test starts and ends in the classic locale, with LANG as the only user default.
class SetLocaleTest : public testing::Test {
 protected:
  // Saves the variables before changing them. LC_ALL and the category variables are cleared
  // because they would take precedence over LANG when a test asks for the user default.
  void SetUp() override {
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LC_CTYPE", "LC_TIME", "LANG"}) {
      const char* v = std::getenv(var);
      // The value is copied because a later setenv or unsetenv may invalidate the pointer from
      // getenv; nullopt records that the variable was not set.
      saved_.emplace_back(var, v ? std::optional<std::string>(v) : std::nullopt);
      unsetenv(var);
    }
    setenv("LANG", "de_DE.UTF-8", 1);
    Set(LC_ALL, "C");
  }
  // The locale and the environment belong to the whole process, so both are put back for the tests
  // that follow. A variable that was unset is removed again, not set to an empty text.
  void TearDown() override {
    Set(LC_ALL, "C");
    for (const auto& [var, value] : saved_) {
      if (value) {
        setenv(var, value->c_str(), 1);
      } else {
        unsetenv(var);
      }
    }
  }
  std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(SetLocaleTest, NamesAreReportedInTheLongForm) {
  // A name without a code page is reported with 65001, while a code page that was given is kept as
  // written, as in ".1252" or ".UTF-8".
  struct Case {
    const char* name;
    const char* reported;
  } cases[] = {
      {"de-DE", "German_Germany.65001"},
      {"German_Germany.1252", "German_Germany.1252"},
      {"german", "German_Germany.65001"},
      {"fr_FR.UTF-8", "French_France.UTF-8"},
      {"", "German_Germany.65001"},  // the user default (LANG)
      {".1252", "German_Germany.1252"},
      {"C", "C"},
      {"POSIX", "C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(LC_TIME, c.name), c.reported) << c.name;
    // A null name queries without changing, so this shows that the name was stored and not just
    // returned.
    EXPECT_EQ(Set(LC_TIME, nullptr), c.reported) << c.name;
  }
}

TEST_F(SetLocaleTest, UnknownNamesAndCategoriesChangeNothing) {
  // Starting from German makes a refused call that falls back to "C" visible.
  Set(LC_TIME, "de-DE");
  for (const char* name : {"xx-XX", "de-DE.12a", ".", ".123456", "LC_TIME=de-DE"}) {
    EXPECT_EQ(_tsetlocale(LC_TIME, name), nullptr) << name;
  }
  // The category is checked for a query as well as for a change.
  EXPECT_EQ(_tsetlocale(12345, "C"), nullptr);
  EXPECT_EQ(_tsetlocale(12345, static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(Set(LC_TIME, nullptr), "German_Germany.65001");
  // One unknown entry refuses the composite as a whole, although LC_CTYPE=C is valid by itself.
  EXPECT_EQ(_tsetlocale(LC_ALL, "LC_TIME=xx;LC_CTYPE=C"), nullptr);
  EXPECT_EQ(Set(LC_TIME, nullptr), "German_Germany.65001");
}

TEST_F(SetLocaleTest, AllReportsTheCommonOrTheCompositeName) {
  EXPECT_EQ(Set(LC_ALL, "it-IT"), "Italian_Italy.65001");
  EXPECT_EQ(Set(LC_NUMERIC, nullptr), "Italian_Italy.65001");
  // Changing one category ends the common name, so the next LC_ALL query lists the categories as
  // pairs separated by semicolons.
  EXPECT_EQ(Set(LC_TIME, "de-DE"), "German_Germany.65001");
  const std::string composite = Set(LC_ALL, nullptr);
  EXPECT_EQ(composite,
            "LC_COLLATE=Italian_Italy.65001;LC_CTYPE=Italian_Italy.65001;"
            "LC_MONETARY=Italian_Italy.65001;LC_NUMERIC=Italian_Italy.65001;"
            "LC_TIME=German_Germany.65001");
  // Without this reset the restoring call could pass by doing nothing.
  Set(LC_ALL, "C");
  // The composite form restores every category.
  EXPECT_EQ(Set(LC_ALL, composite.c_str()), composite);
  EXPECT_EQ(Set(LC_TIME, nullptr), "German_Germany.65001");
  EXPECT_EQ(Set(LC_CTYPE, nullptr), "Italian_Italy.65001");
}

TEST_F(SetLocaleTest, FormattingStaysClassic) {
  Set(LC_ALL, "de-DE");
  char text[32];
  // A formatter that followed the global locale would write "1,50" here.
  sprintf_s(text, sizeof(text), "%.2f", 1.5);
  EXPECT_STREQ(text, "1.50");
}

TEST_F(SetLocaleTest, WideNames) {
  const char16_t* reported = _wsetlocale(LC_CTYPE, u"de-DE");
  ASSERT_NE(reported, nullptr);
  EXPECT_EQ(std::u16string(reported), u"German_Germany.65001");
  // A name with a letter outside ASCII is refused, and the query below still finds the earlier
  // one.
  EXPECT_EQ(_wsetlocale(LC_CTYPE, u"d\u00e9-DE"), nullptr);
  EXPECT_EQ(std::u16string(_wsetlocale(LC_CTYPE, nullptr)), u"German_Germany.65001");
}

// Both separators are accepted, de-DE and en_US; an unknown name gives an empty text, not an
// error.
TEST(EnglishLocaleName, KnownAndUnknownNames) {
  EXPECT_EQ(platform::EnglishLocaleName("de-DE"), "German_Germany");
  EXPECT_EQ(platform::EnglishLocaleName("en_US"), "English_United States");
  EXPECT_EQ(platform::EnglishLocaleName("C"), "C");
  EXPECT_EQ(platform::EnglishLocaleName("xx-XX"), "");
}

}  // namespace
