// The scoped locale switcher: every category switched for the object's life and restored after,
// the empty name with the ANSI code page as character type.
#include "framework/math/mscopedlocale.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "platform/format/setlocale.h"

namespace {

std::string Current(int category) { return _tsetlocale(category, static_cast<const char*>(nullptr)); }

class MScopedLocaleTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* lang = std::getenv("LANG");
    if (lang) savedLang_ = lang;
    hadLang_ = lang != nullptr;
    unsetenv("LC_ALL");
    setenv("LANG", "it_IT.UTF-8", 1);
    _tsetlocale(LC_ALL, "C");
  }
  void TearDown() override {
    _tsetlocale(LC_ALL, "C");
    if (hadLang_) {
      setenv("LANG", savedLang_.c_str(), 1);
    } else {
      unsetenv("LANG");
    }
  }
  std::string savedLang_;
  bool hadLang_ = false;
};

TEST_F(MScopedLocaleTest, SwitchesAndRestoresEveryCategory) {
  _tsetlocale(LC_TIME, "de-DE");
  const std::string before = Current(LC_ALL);
  {
    MScopedLocale scoped(_T("French_France.1252"));
    EXPECT_EQ(testtext::Utf8(scoped.GetSavedLocale()), before);
    EXPECT_EQ(Current(LC_ALL), "French_France.1252");
  }
  EXPECT_EQ(Current(LC_ALL), before);
  EXPECT_EQ(Current(LC_TIME), "German_Germany.65001");
}

TEST_F(MScopedLocaleTest, EmptyNameTakesTheSystemDefaultWithTheAnsiCodePage) {
  {
    MScopedLocale scoped(_T(""));
    EXPECT_EQ(Current(LC_NUMERIC), "Italian_Italy.65001");
    EXPECT_EQ(Current(LC_CTYPE), "Italian_Italy.65001");
  }
  EXPECT_EQ(Current(LC_ALL), "C");
}

TEST_F(MScopedLocaleTest, UnknownNameLeavesTheLocale) {
  _tsetlocale(LC_ALL, "de-DE");
  {
    MScopedLocale scoped(_T("xx-XX"));
    EXPECT_EQ(Current(LC_ALL), "German_Germany.65001");
  }
  EXPECT_EQ(Current(LC_ALL), "German_Germany.65001");
}

// A name of a code page alone stands for the user default's language with that code page.
TEST_F(MScopedLocaleTest, AnsiCodePageCharacterTypeIsTheUserDefaultsLanguage) {
  _tsetlocale(LC_ALL, "de-DE.1252");
  EXPECT_TRUE(SetCtypeToAnsiCodePage());
  EXPECT_EQ(Current(LC_CTYPE), "Italian_Italy.65001");
  EXPECT_EQ(Current(LC_TIME), "German_Germany.1252");
}

}  // namespace
