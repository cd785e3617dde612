// The secure CRT string functions: copy, concatenate and bounded copy, their error rules and
// comparison.
#include "platform/chars/crtstring.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// A destination pre-filled with 'x' so that "left alone" and "emptied" are told apart.
struct Dest {
  char16_t buf[8];
  Dest() { std::fill(std::begin(buf), std::end(buf), u'x'); }
  std::u16string Text() const { return std::u16string(buf, wcslen(buf)); }
};

TEST(CopyS, CopiesWhenItFitsAndEmptiesOtherwise) {
  struct Case {
    std::size_t size;
    const char16_t* src;
    errno_t result;
    std::u16string text;
  } cases[] = {
      {8, u"abcdefg", 0, u"abcdefg"},  // exactly fills, terminator included
      {7, u"abcdefg", ERANGE, u""},    // one short
      {1, u"", 0, u""},
      {1, u"a", ERANGE, u""},
      {8, nullptr, EINVAL, u""},
  };
  for (const Case& c : cases) {
    Dest d;
    EXPECT_EQ(wcscpy_s(d.buf, c.size, c.src), c.result) << c.size;
    EXPECT_EQ(d.Text(), c.text) << c.size;
  }
}

TEST(CopyS, NullOrZeroSizedDestinationIsLeftAlone) {
  Dest d;
  EXPECT_EQ(wcscpy_s(nullptr, 8, u"a"), EINVAL);
  EXPECT_EQ(wcscpy_s(d.buf, 0, u"a"), EINVAL);
  EXPECT_EQ(wcscat_s(d.buf, 0, u"a"), EINVAL);
  EXPECT_EQ(wcsncpy_s(d.buf, 0, u"a", 1), EINVAL);
  EXPECT_EQ(d.buf[0], u'x');
  EXPECT_EQ(wcsncpy_s(nullptr, 0, nullptr, 0), 0);  // nothing asked, nothing to do
}

TEST(CatS, AppendsOrEmptiesTheDestination) {
  char16_t buf[6] = u"ab";
  EXPECT_EQ(wcscat_s(buf, 6, u"cde"), 0);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  EXPECT_EQ(wcscat_s(buf, 6, u"f"), ERANGE);
  EXPECT_EQ(buf[0], 0);

  char16_t full[3] = {u'a', u'b', u'c'};  // not terminated within its size
  EXPECT_EQ(wcscat_s(full, 3, u""), EINVAL);
  EXPECT_EQ(full[0], 0);

  char16_t some[4] = u"ab";
  EXPECT_EQ(wcscat_s(some, 4, nullptr), EINVAL);
  EXPECT_EQ(some[0], 0);
}

TEST(NCopyS, CountTruncateAndErrors) {
  struct Case {
    std::size_t size;
    const char16_t* src;
    std::size_t count;
    errno_t result;
    std::u16string text;
  } cases[] = {
      {8, u"abcdef", 3, 0, u"abc"},
      {4, u"abcdef", 3, 0, u"abc"},
      {3, u"abcdef", 3, ERANGE, u""},
      {8, u"ab", 5, 0, u"ab"},  // the source ends first
      {4, u"abcdef", _TRUNCATE, STRUNCATE, u"abc"},
      {7, u"abcdef", _TRUNCATE, 0, u"abcdef"},
      {8, u"abc", 0, 0, u""},
      {8, nullptr, 2, EINVAL, u""},
      {8, nullptr, 0, 0, u""},  // a count of 0 never looks at the source
  };
  for (const Case& c : cases) {
    Dest d;
    EXPECT_EQ(wcsncpy_s(d.buf, c.size, c.src, c.count), c.result) << c.size << " " << c.count;
    EXPECT_EQ(d.Text(), c.text) << c.size << " " << c.count;
  }
}

TEST(NarrowS, SameRulesAsTheWideForms) {
  char buf[4];
  EXPECT_EQ(strcpy_s(buf, 4, "abc"), 0);
  EXPECT_EQ(strcpy_s(buf, 4, "abcd"), ERANGE);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(strcpy_s(buf, 4, "ab"), 0);
  EXPECT_EQ(strcat_s(buf, 4, "cd"), ERANGE);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(strncpy_s(buf, 4, "abcdef", _TRUNCATE), STRUNCATE);
  EXPECT_STREQ(buf, "abc");
}

TEST(Compare, OrdersByUnsignedCodeUnits) {
  EXPECT_LT(wcscmp(u"B", u"a"), 0);
  EXPECT_LT(wcscmp(u"ab", u"abc"), 0);
  EXPECT_EQ(wcscmp(u"abc", u"abc"), 0);
  EXPECT_GT(wcscmp(u"\xFFFF", u"a"), 0);  // no sign extension of high units
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(wcsncmp(u"abcX", u"abcY", 4), 0);
  EXPECT_GT(std::strcmp("\xFF", "a"), 0);
  EXPECT_GT(_stricmp("\xFF", "a"), 0);
}

TEST(CompareNoCase, FoldsAsciiAndLatinLetters) {
  EXPECT_EQ(_wcsicmp(u"HeLLo", u"hello"), 0);
  EXPECT_EQ(_wcsicmp(u"\u00C9T\u00C9", u"\u00E9t\u00E9"), 0);        // ÉTÉ / été
  EXPECT_EQ(_wcsicmp(u"\u0141\u00D3D\u0179", u"\u0142\u00F3d\u017A"), 0);  // ŁÓDŹ / łódź
  EXPECT_EQ(_wcsicmp(u"\u0178", u"\u00FF"), 0);                      // Ÿ / ÿ
  EXPECT_NE(_wcsicmp(u"\u00D7", u"\u00F7"), 0);                      // × and ÷ are not letters
  EXPECT_NE(_wcsicmp(u"I", u"\u0131"), 0);                           // dotless i stays apart
  // Ordinal on the lower-cased text: '_' (0x5F) sorts before 'a' only after folding 'A'.
  EXPECT_LT(_wcsicmp(u"_", u"A"), 0);
  EXPECT_GT(std::wcscmp(L"_", L"A"), 0);
  EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
  EXPECT_NE(_wcsnicmp(u"ABCx", u"abcy", 4), 0);
  EXPECT_EQ(_stricmp("HeLLo", "hello"), 0);
  EXPECT_NE(_stricmp("\xC3\x89", "\xC3\xA9"), 0);  // narrow text folds ASCII only
  EXPECT_LT(_strnicmp("ab", "ABC", 3), 0);
}

TEST(CaseMapping, LatinPairsRoundTrip) {
  for (char16_t c = 0; c < 0x180; ++c) {
    const char16_t lower = towlower(c);
    if (lower != c) {
      EXPECT_EQ(towupper(lower), c) << std::hex << unsigned(c);
    }
  }
  EXPECT_EQ(towlower(u'\u0130'), u'\u0130');
  EXPECT_EQ(towupper(u'\u00DF'), u'\u00DF');
  EXPECT_EQ(towupper(u'\u00B5'), u'\u00B5');
  EXPECT_EQ(towupper(u'\u0148'), u'\u0147');
  EXPECT_EQ(towlower(u'\u0100'), u'\u0101');
  EXPECT_EQ(towlower(u'\u0400'), u'\u0400');  // outside the Latin blocks
  // int arguments still reach the C library's functions.
  EXPECT_EQ(towlower(static_cast<wint_t>(L'A')), static_cast<wint_t>(L'a'));
}

TEST(Search, FindsCharactersAndSubstrings) {
  const char16_t* s = u"abcbc";
  EXPECT_EQ(wcschr(s, u'c'), s + 2);
  EXPECT_EQ(wcsrchr(s, u'c'), s + 4);
  EXPECT_EQ(wcschr(s, u'z'), nullptr);
  EXPECT_EQ(wcschr(s, u'\0'), s + 5);
  EXPECT_EQ(wcsrchr(s, u'\0'), s + 5);
  EXPECT_EQ(wcsstr(s, u"bc"), s + 1);
  EXPECT_EQ(wcsstr(s + 2, u"bc"), s + 3);
  EXPECT_EQ(wcsstr(s, u"cd"), nullptr);
  EXPECT_EQ(wcsstr(s, u"abcbcx"), nullptr);
  EXPECT_EQ(wcsstr(s, u""), s);
  char16_t writable[] = u"key=value";
  char16_t* eq = wcschr(writable, u'=');
  ASSERT_NE(eq, nullptr);
  *eq = 0;
  EXPECT_EQ(std::u16string(writable), u"key");
}

}  // namespace
