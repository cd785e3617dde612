// The code page conversions: MultiByteToWideChar, WideCharToMultiByte and mbstowcs_s, their sizes
// and refused arguments.
#include "platform/chars/codepage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

// Exercises the code page conversions on short literals whose UTF-16 and UTF-8 sizes can be
// counted by hand. A query call with a null destination and size 0 gives the size that the
// converting call then needs. MultiByteToWideChar and WideCharToMultiByte report failure as 0 plus
// a last-error value, so the tests clear that value before a call expected to fail. mbstowcs_s
// returns its error code directly and counts the NUL in its size, while wcstombs returns a count
// without the NUL.
TEST(MultiByteToWideChar, QueriesThenConverts) {
  const char* text = "h\xC3\xA9\xF0\x9F\x98\x80";  // h, é, one pair
  // The seven bytes become 1 + 1 + 2 = 4 units, and a source length of -1 adds the NUL, giving 5.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0), 5);  // with the NUL
  // Three bytes cover only h and é, so an explicit length gives 2 units and no NUL.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, text, 3, nullptr, 0), 2);    // without it
  char16_t buf[5];
  ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, text, -1, buf, 5), 5);
  EXPECT_EQ(std::u16string(buf), u"h\u00E9\U0001F600");
}

TEST(MultiByteToWideChar, TooSmallAndBadArguments) {
  char16_t buf[4];
  struct Case {
    UINT code_page;
    DWORD flags;
    const char* src;
    int src_length;
    char16_t* dst;
    int dst_size;
    LONG error;
  } cases[] = {
      {CP_UTF8, 0, "abcd", -1, buf, 4, ERROR_INSUFFICIENT_BUFFER},  // the NUL does not fit
      {CP_UTF8, 0, "abc", 0, buf, 4, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, nullptr, 3, buf, 4, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", -2, buf, 4, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", 3, nullptr, 4, ERROR_INVALID_PARAMETER},
      {CP_UTF8, 0, "abc", 3, buf, -1, ERROR_INVALID_PARAMETER},
      {1252, 0, "abc", 3, buf, 4, ERROR_INVALID_PARAMETER},
      {CP_UTF8, MB_PRECOMPOSED, "abc", 3, buf, 4, ERROR_INVALID_FLAGS},
      {CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, buf, 4, ERROR_NO_UNICODE_TRANSLATION},
  };
  for (const Case& c : cases) {
    // Cleared for each row, so that an error left by the previous row cannot satisfy the check
    // below.
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(c.code_page, c.flags, c.src, c.src_length, c.dst, c.dst_size),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.error;
  }
  // The ANSI code page takes MB_PRECOMPOSED; ill-formed bytes become U+FFFD without the flag.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, "a\xFF", 2, buf, 4), 2);
  EXPECT_EQ(buf[1], u'\uFFFD');
}

TEST(WideCharToMultiByte, QueriesConvertsAndFails) {
  const char16_t* text = u"\u20AC\U0001F600";
  // The euro sign takes 3 bytes, the pair takes 4 and the NUL takes 1, making 8.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr), 8);
  char buf[8];
  ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, buf, 8, nullptr, nullptr), 8);
  EXPECT_STREQ(buf, "\xE2\x82\xAC\xF0\x9F\x98\x80");

  SetLastError(0);
  // Seven bytes would hold the text itself, but not the NUL that the length of -1 includes.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, text, -1, buf, 7, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  SetLastError(0);
  // With WC_ERR_INVALID_CHARS a lone high surrogate fails the call; the last check of this test
  // makes the same call without the flag.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, u"\xD800", 1, buf, 8, nullptr,
                                nullptr),
            0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  BOOL used = FALSE;
  SetLastError(0);
  // A default character together with a used-default pointer is refused, even for CP_ACP and plain
  // ASCII text.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a", 1, buf, 8, "?", &used), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Without the flag the lone surrogate is replaced by U+FFFD, which is three bytes in UTF-8.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\xD800", 1, buf, 8, nullptr, nullptr), 3);
}

TEST(MbsToWcsS, ConvertsCountsAndTruncates) {
  std::size_t converted = 99;
  EXPECT_EQ(mbstowcs_s(&converted, nullptr, 0, "a\xC3\xA9", _TRUNCATE), 0);
  EXPECT_EQ(converted, 3u);  // two units and the NUL

  char16_t buf[4];
  // A count of 3 plus the NUL exactly fills the four units, and the reported size of 4 includes
  // that NUL.
  EXPECT_EQ(mbstowcs_s(&converted, buf, 4, "abc", 3), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");
  EXPECT_EQ(converted, 4u);

  EXPECT_EQ(mbstowcs_s(&converted, buf, 4, "abcdef", 2), 0);  // count limits the output
  EXPECT_EQ(std::u16string(buf), u"ab");

  // Four characters and a NUL need five units. An explicit count that does not fit is an error
  // that empties the buffer and zeroes the size, whereas _TRUNCATE below keeps the first three
  // characters.
  EXPECT_EQ(mbstowcs_s(&converted, buf, 4, "abcd", 4), ERANGE);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(converted, 0u);

  EXPECT_EQ(mbstowcs_s(&converted, buf, 4, "abcd", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(std::u16string(buf), u"abc");

  // A pair is not split at the cut.
  EXPECT_EQ(mbstowcs_s(&converted, buf, 3, "a\xF0\x9F\x98\x80", _TRUNCATE), STRUNCATE);
  // Size 3 leaves two units before the NUL. After a only one is free, and the pair needs two, so
  // it is dropped whole.
  EXPECT_EQ(std::u16string(buf), u"a");
}

TEST(MbsToWcsS, RejectsBadInput) {
  // The buffer and the size start with recognisable values, which shows that the failing call
  // really resets both.
  char16_t buf[4] = u"xyz";
  std::size_t converted = 99;
  // Ill-formed bytes fail here even with _TRUNCATE, unlike MultiByteToWideChar without its error
  // flag, which replaces them.
  EXPECT_EQ(mbstowcs_s(&converted, buf, 4, "a\xFF", _TRUNCATE), EILSEQ);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(converted, 0u);
  EXPECT_EQ(mbstowcs_s(&converted, buf, 4, nullptr, 1), EINVAL);
  EXPECT_EQ(mbstowcs_s(&converted, nullptr, 4, "a", 1), EINVAL);
  EXPECT_EQ(mbstowcs_s(&converted, buf, 0, "a", 1), EINVAL);
}

TEST(MbsToWcsS, ReadsNoFurtherThanCount) {
  // There is no NUL to stop at, so the count of 3 is the only bound; looking for a terminator
  // would read outside the array.
  const char unterminated[3] = {'a', 'b', 'c'};
  char16_t buf[8];
  std::size_t converted = 0;
  EXPECT_EQ(mbstowcs_s(&converted, buf, 8, unterminated, 3), 0);
  EXPECT_EQ(std::u16string(buf), u"abc");
}

TEST(WcsToMbs, CountsWritesAndStopsWhole) {
  // A null destination only counts: 1 + 2 + 4 = 7 bytes, NUL excluded.
  EXPECT_EQ(wcstombs(nullptr, u"a\u00E9\U0001F600", 0), 7u);
  char buf[8];
  std::fill(std::begin(buf), std::end(buf), 'x');
  EXPECT_EQ(wcstombs(buf, u"a\u00E9\U0001F600", 8), 7u);
  EXPECT_STREQ(buf, "a\xC3\xA9\xF0\x9F\x98\x80");

  std::fill(std::begin(buf), std::end(buf), 'x');
  // One byte is used for a, leaving three. The character is left out whole, and the NUL goes right
  // after a.
  EXPECT_EQ(wcstombs(buf, u"a\U0001F600", 4), 1u);  // the four bytes would not fit
  EXPECT_EQ(buf[1], 0);

  std::fill(std::begin(buf), std::end(buf), 'x');
  EXPECT_EQ(wcstombs(buf, u"abc", 3), 3u);  // full: no NUL
  // The fill value survives, which proves that nothing was written past the three bytes allowed.
  EXPECT_EQ(buf[3], 'x');

  errno = 0;
  EXPECT_EQ(wcstombs(buf, u"a\xDC00", 8), static_cast<std::size_t>(-1));
  EXPECT_EQ(errno, EILSEQ);
}

}  // namespace
