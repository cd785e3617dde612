// The UTF conversions: round trips of every plane, ill-formed input and unpaired surrogates
// replaced, bounded reads.
#include "platform/chars/utf.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Utf, RoundTripsEveryPlane) {
  const std::u16string text = u"A\u00E9\u20AC\U0001F600\U0010FFFF\uFFFF"s + u'\0' + u"z";
  const std::string utf8 = platform::Utf16ToUtf8(text);
  EXPECT_EQ(utf8, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBF"s + '\0' + "z");
  EXPECT_EQ(platform::Utf8ToUtf16(utf8), text);
  EXPECT_EQ(platform::Utf8ToUtf16(""), u"");
}

TEST(Utf, IllFormedUtf8BecomesOneReplacementPerSubsequence) {
  struct Case {
    std::string in;
    std::u16string out;
  } cases[] = {
      {"\x80", u"\uFFFD"},                             // stray continuation byte
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // overlong lead, then stray continuation
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},         // overlong three-byte form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xF5", u"\uFFFD"},
      {"\xE2\x82", u"\uFFFD"},                         // cut short at the end
      {"\xE2\x82" "A", u"\uFFFDA"},                    // cut short; the next byte survives
      {"\xF0\x9F\x98", u"\uFFFD"},
      {"a\xFF" "b", u"a\uFFFDb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Utf8ToUtf16(c.in), c.out) << c.in.size();
  }
}

TEST(Utf, UnpairedSurrogatesBecomeReplacements) {
  EXPECT_EQ(platform::Utf16ToUtf8(u"\xD800"), "\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\xDC00\xD800"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf16ToUtf8(u"a\xD83D" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Utf, NeverReadsPastTheView) {
  // The view ends between the halves of a pair and inside a UTF-8 sequence.
  const char16_t pair[] = u"\U0001F600";
  EXPECT_EQ(platform::Utf16ToUtf8(std::u16string_view(pair, 1)), "\xEF\xBF\xBD");
  const char bytes[] = "\xF0\x9F\x98\x80";
  EXPECT_EQ(platform::Utf8ToUtf16(std::string_view(bytes, 2)), u"\uFFFD");
}

TEST(ToTString, ConvertsToEitherCharacterType) {
  EXPECT_EQ(platform::ToTString<char16_t>("\xC3\xA9"), u"\u00E9");
  EXPECT_EQ(platform::ToTString<char>(u"\u00E9"), "\xC3\xA9");
  EXPECT_EQ(platform::ToTString<char>(std::string("same")), "same");
  EXPECT_EQ(platform::ToTString<char16_t>(std::u16string(u"same")), u"same");
}

}  // namespace
