// Built once per character build: TCHAR code must reach the function of its own width.
#include "platform/chars/tchar.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <type_traits>

#include "platform/chars/utf.h"

namespace {

using TString = std::basic_string<TCHAR>;

#if defined(QUORIN_WIDE) && QUORIN_WIDE
// Checks at compile time that TCHAR and the overloads chosen for it have the width of this build,
// then runs the same generic code on real text. SplitKeyValue stands for typical TCHAR code,
// combining search, bounded copy, number parsing and character classes. The expected results are
// the same in both builds, so the tests themselves need no conditional code.
static_assert(std::is_same_v<TCHAR, char16_t>);
#else
static_assert(std::is_same_v<TCHAR, char>);
#endif
// Indexing a literal yields a reference to const, so both are stripped before comparing.
static_assert(std::is_same_v<std::remove_cvref_t<decltype(_T("x")[0])>, TCHAR>);
static_assert(std::is_same_v<decltype(_tcschr(std::declval<LPCTSTR>(), _T('x'))), LPCTSTR>);
// A writable string must give a writable pointer, as a const one above gives a const pointer.
static_assert(std::is_same_v<decltype(_tcschr(std::declval<LPTSTR>(), _T('x'))), LPTSTR>);
static_assert(std::is_same_v<decltype(_tcsstr(std::declval<LPTSTR>(), _T("x"))), LPTSTR>);
static_assert(std::is_same_v<decltype(_totlower(_T('A'))), TCHAR>);
static_assert(std::is_same_v<decltype(_tcstol(_T("1"), nullptr, 10)), LONG>);

// A key=value splitter written once against TCHAR, as framework code is.
bool SplitKeyValue(LPCTSTR line, TString& key, LONG& value) {
  LPCTSTR eq = _tcschr(line, _T('='));
  if (eq == nullptr) return false;
  TCHAR name[16];
  // The name holds 15 characters and a NUL. A longer key, such as the 22 characters of
  // AVeryLongKeyNameIndeed, makes the copy fail and the line is refused before key or value is
  // touched.
  if (_tcsncpy_s(name, 16, line, static_cast<std::size_t>(eq - line)) != 0) return false;
  LPTSTR end = nullptr;
  // Base 0 lets the prefix choose the base, so 0x20 is read as 32.
  value = _tcstol(eq + 1, &end, 0);
  while (_istspace(*end)) ++end;
  // Both outputs are set before the final verdict, so they can change even when the result is
  // false: for Width=12px the value is already 12.
  key = name;
  // Only white space may follow the number; in 12px the end pointer stops at p.
  return end != eq + 1 && *end == 0;
}

TEST(TChar, GenericCodeRunsInThisBuild) {
  TString key;
  LONG value = 0;
  ASSERT_TRUE(SplitKeyValue(_T("Width=0x20 \n"), key, value));
  EXPECT_EQ(key, _T("Width"));
  EXPECT_EQ(value, 32);
  EXPECT_FALSE(SplitKeyValue(_T("Width=12px"), key, value));
  EXPECT_FALSE(SplitKeyValue(_T("AVeryLongKeyNameIndeed=1"), key, value));
}

TEST(TChar, StringFunctionsOfThisWidth) {
  TCHAR buf[8];
  EXPECT_EQ(_tcscpy_s(buf, 8, _T("abc")), 0);
  EXPECT_EQ(_tcscat_s(buf, 8, _T("DEF")), 0);
  EXPECT_EQ(_tcslen(buf), 6u);
  EXPECT_EQ(_tcsicmp(buf, _T("ABCdef")), 0);
  EXPECT_EQ(_tcsnicmp(buf, _T("ABCxyz"), 3), 0);
  // Comparison is by code value, so upper-case B sorts before lower-case a.
  EXPECT_LT(_tcscmp(_T("B"), _T("a")), 0);
  EXPECT_EQ(_tcsncmp(buf, _T("abcX"), 3), 0);
  EXPECT_EQ(_tcsrchr(buf, _T('c')) - buf, 2);
  EXPECT_EQ(_tcsstr(buf, _T("cD")) - buf, 2);
  // Six characters plus two plus the NUL need nine places, and the failed append empties the
  // buffer.
  EXPECT_EQ(_tcscat_s(buf, 8, _T("gh")), ERANGE);
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(_ttoi(_T("-12")), -12);
  EXPECT_EQ(_tcstoul(_T("4294967295"), nullptr, 10), 0xFFFFFFFFu);
  errno = 0;
  // One more than the unsigned maximum still saturates to the signed maximum.
  EXPECT_EQ(_tcstol(_T("4294967296"), nullptr, 10), INT32_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_DOUBLE_EQ(_tcstod(_T("2.5e-001"), nullptr), 0.25);
}

TEST(TChar, CharacterClasses) {
  EXPECT_TRUE(_istspace(_T('\t')));
  EXPECT_FALSE(_istspace(_T('x')));
  EXPECT_TRUE(_istdigit(_T('7')));
  EXPECT_FALSE(_istdigit(_T('a')));
  EXPECT_TRUE(_istalpha(_T('q')));
  EXPECT_TRUE(_istalnum(_T('5')));
  EXPECT_FALSE(_istalnum(_T('_')));
  EXPECT_EQ(_totupper(_T('a')), _T('A'));
  EXPECT_EQ(_totlower(_T('Z')), _T('z'));
}

TEST(TChar, LineInputAndConversion) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::fputs("gr\xC3\xBC\xC3\x9F\n", file);
  std::rewind(file);
  TCHAR line[16];
  // The line is seven bytes in the narrow build and five units in the wide one, so 16 is enough
  // for either.
  ASSERT_NE(_fgetts(line, 16, file), nullptr);
  std::fclose(file);
  // Whatever the build stored, converting to each type must give the same text; for the build's
  // own type the text must stay as it is.
  EXPECT_EQ(platform::ToTString<char>(TString(line)), "gr\xC3\xBC\xC3\x9F\n");
  EXPECT_EQ(platform::ToTString<char16_t>(TString(line)), u"gr\u00FC\u00DF\n");
  EXPECT_EQ(platform::ToTString<TCHAR>(u"gr\u00FC\u00DF\n"), TString(line));
}

}  // namespace
