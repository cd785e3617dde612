// Locale names: accepted names, refused path parts and the wide form's length limit.
#include <gtest/gtest.h>

#include <string>

#include "platform/resources/locale_name.h"

// Pins down which strings IsValidLocaleName accepts, in narrow and wide form. Table rows mix
// well-formed names with wrong separators, bad part lengths, non-ASCII letters and path pieces,
// and the second test adds an embedded NUL and the length limit.
TEST(LocaleName, AcceptsLocaleNamesAndRefusesPathParts) {
  struct Case {
    const char* name;
    bool valid;
  };
  const Case cases[] = {
      {"de-DE", true},       {"en-US", true},        {"DE-de", true},       {"fil-PH", true},
      {"zh-Hans-CN", true},  {"sr-Latn-RS", true},   {"en", true},          {"es-419", true},
      {"", false},           {"e", false},           {"engl-US", false},    {"de_DE", false},
      {"de-", false},        {"de--DE", false},      {"-DE", false},        {"de-D", false},
      {"de-ABCDEFGHI", false}, {"../x", false},      {"de-DE/../x", false}, {"de-DE\\x", false},
      {"de DE", false},      {"de-DE.dll", false},   {"d1-DE", false},      {"de-\xC3\xA9t", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::IsValidLocaleName(std::string(c.name)), c.valid) << c.name;
  }
}

TEST(LocaleName, WideFormAndLengthLimit) {
  EXPECT_TRUE(platform::IsValidLocaleName(std::u16string(u"de-DE")));
  EXPECT_FALSE(platform::IsValidLocaleName(std::u16string(u"de-D\u00c9")));
  // The explicit length 5 keeps the NUL inside the view; without it the text would end after "de",
  // which is valid.
  EXPECT_FALSE(platform::IsValidLocaleName(std::u16string_view(u"de\0DE", 5)));
  std::string name = "en";
  while (name.size() + 9 <= 84) name += "-abcdefgh";
  // The name grows from 2 in steps of 9 and stops at 83, because 92 would exceed 84. So 83 is
  // accepted here and 92 refused below.
  EXPECT_TRUE(platform::IsValidLocaleName(name)) << name.size();
  EXPECT_FALSE(platform::IsValidLocaleName(name + "-abcdefgh"));
}
