// MString: empty forms, comparison with and without case, equality, and appending or formatting
// into itself.
#include "framework/core/mstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "framework/core/tests/support/testfiler.h"
#include "framework/filers/mfiler.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::U8;

// Pins down what MString operations give as text and how much storage they leave behind.
// EXPECT_TEXT compares through U8, so the same expectations serve the wide and the narrow build.
// Storage is watched through GetCapacity and HasBuffer, because a string without a buffer and one
// whose buffer holds no text behave differently. The binary tests send bytes through an MFiler
// over in-memory filers, using WriteStringBytes and ReadStringBytes, and cover two stored versions
// and the input that is refused.
#define EXPECT_TEXT(expected, actual) EXPECT_EQ(U8(expected), U8(actual))

// IsEmpty tells whether there is a buffer, not whether the length is 0: after Empty() on "abc" the
// length is 0, yet IsEmpty is false.
bool HasBuffer(const MString& s) { return !s.IsEmpty(); }

// The filer gets only an output side. EXPECT_TRUE is used because the ASSERT macros cannot leave a
// function that returns a value.
std::vector<std::uint8_t> WriteStringBytes(const MString& s, BYTE version = 2) {
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_TRUE(s.WriteBinary(filer, version));
  return out.Bytes();
}

bool ReadStringBytes(const std::vector<std::uint8_t>& bytes, MString* s, std::size_t* consumed = nullptr) {
  TestInFiler in(bytes);
  MFiler filer(&in, nullptr);
  const bool ok = s->ReadBinary(filer);
  // Set after a failed read too, so a test can see how far a refused read went.
  if (consumed) *consumed = in.Position();
  return ok;
}

TEST(MStringTest, EmptyFormsAreEqualAndNeverNull) {
  const MString fromNull(static_cast<const TCHAR*>(nullptr));
  const MString fromEmpty(_T(""));
  const MString byDefault;
  for (const MString* s : {&fromNull, &fromEmpty, &byDefault}) {
    EXPECT_EQ(0, s->GetLength());
    EXPECT_FALSE(HasBuffer(*s));
    const TCHAR* text = *s;
    ASSERT_NE(nullptr, text);
    EXPECT_EQ(0, text[0]);
    EXPECT_TRUE(*s == _T(""));
    EXPECT_TRUE(*s == fromNull && *s == fromEmpty && *s == byDefault);
    EXPECT_EQ(0, s->Compare(byDefault));
  }
}

TEST(MStringTest, CompareFollowsCodeValues) {
  struct Case {
    const TCHAR* a;
    const TCHAR* b;
    int expected;
  };
  // Compare must return exactly -1, 0 or 1, not just a sign. A null right side counts as empty, so
  // "a" against null gives 1.
  const Case cases[] = {{_T(""), _T("a"), -1}, {_T("a"), _T(""), 1},  {_T(""), _T(""), 0},
                        {_T("B"), _T("a"), -1}, {_T("ab"), _T("a"), 1}, {_T("abc"), _T("abc"), 0},
                        {_T("a"), nullptr, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, MString(c.a).Compare(c.b)) << U8(c.a);
    EXPECT_EQ(c.expected, MString(c.a).Compare(MString(c.b))) << U8(c.a);
    // The swapped form is left out for the row whose b is null.
    if (c.b) {
      EXPECT_EQ(-c.expected, MString::Compare(c.b, MString(c.a)));
    }
  }
  // Units above 0x7F sort after ASCII (unsigned comparison).
  EXPECT_EQ(1, MString(_T("\u00e9")).Compare(_T("z")));
}

TEST(MStringTest, CompareNoCaseKeepsEmptyRules) {
  EXPECT_EQ(0, MString(_T("")).CompareNoCase(nullptr));
  EXPECT_EQ(-1, MString().CompareNoCase(_T("a")));
  EXPECT_EQ(1, MString(_T("a")).CompareNoCase(_T("")));
  EXPECT_EQ(0, MString(_T("AbC")).CompareNoCase(_T("aBc")));
  EXPECT_LT(MString(_T("abc")).CompareNoCase(_T("ABD")), 0);
}

TEST(MStringTest, EqualityNeedsEqualLengths) {
  EXPECT_FALSE(MString(_T("ab")) == MString(_T("abc")));
  EXPECT_FALSE(MString(_T("abc")) == _T("ab"));
  EXPECT_TRUE(_T("abc") == MString(_T("abc")));
  EXPECT_TRUE(MString(_T("abc")) != MString(_T("abd")));
}

TEST(MStringTest, SelfAppendAndSelfFormat) {
  MString s(_T("ab"));
  // The source is the very buffer that has to grow, so its characters must be copied before it is
  // released.
  s += s;
  EXPECT_TEXT(_T("abab"), s);
  EXPECT_EQ(4, s.GetCapacity());

  MString t(_T("ab"));
  // The argument points into t's own buffer, which must therefore survive until the output has
  // been produced.
  t.Format(_T("%s!"), static_cast<const TCHAR*>(t));
  EXPECT_TEXT(_T("ab!"), t);
  EXPECT_EQ(3, t.GetLength());
  EXPECT_EQ(3, t.GetCapacity());
}

// A text as long as the old one reuses its buffer; a long one is formatted into its own block;
// either may take the string's own text as an argument.
TEST(MStringTest, SelfFormatOfEqualAndLongTexts) {
  MString same(_T("abc"));
  same.Format(_T("%s"), static_cast<const TCHAR*>(same));
  EXPECT_TEXT(_T("abc"), same);
  EXPECT_EQ(3, same.GetCapacity());

  MString longer(MString(_T("0123456789")) + _T("0123456789"));
  for (int i = 0; i < 4; ++i) longer += longer;  // 320 characters
  // Built beforehand, since Format replaces the text it is compared with.
  const MString expected = longer + _T("!");
  longer.Format(_T("%s!"), static_cast<const TCHAR*>(longer));
  EXPECT_TRUE(longer == expected);
  EXPECT_EQ(321, longer.GetLength());
  EXPECT_EQ(321, longer.GetCapacity());
}

TEST(MStringTest, FormatWithEmptyOutputDropsTheBuffer) {
  MString s(_T("abc"));
  s.Format(_T("%s"), _T(""));
  // Empty output from Format removes the buffer, whereas Empty() keeps it.
  EXPECT_FALSE(HasBuffer(s));
  EXPECT_EQ(0, s.GetLength());
  s.Format(_T("%d-%s"), 42, _T("x"));
  EXPECT_TEXT(_T("42-x"), s);
}

TEST(MStringTest, StorageIsExact) {
  MString s(_T("ab"));
  // Capacity counts characters without the terminator, and appending grows it to just the new
  // length, with nothing spare.
  EXPECT_EQ(2, s.GetCapacity());
  s += _T("c");
  EXPECT_EQ(3, s.GetCapacity());
  s += _T('d');
  EXPECT_EQ(4, s.GetCapacity());
  // Room is counted from the length: 4 + 2 = 6. The later GrowBy(1) needs 5, which already fits.
  s.GrowBy(2);
  EXPECT_EQ(6, s.GetCapacity());
  EXPECT_EQ(4, s.GetLength());
  s.GrowBy(1);  // already large enough
  EXPECT_EQ(6, s.GetCapacity());

  const MString sum = MString(_T("abc")) + _T("de");
  EXPECT_EQ(5, sum.GetCapacity());
  EXPECT_TEXT(_T("abcde"), sum);
  EXPECT_FALSE(HasBuffer(MString() + _T("")));
  EXPECT_TEXT(_T("xabc"), _T("x") + MString(_T("abc")));

  MString copy;
  copy = s;
  // Assignment sizes the copy by the source's length, 4, not by its capacity, 6.
  EXPECT_EQ(4, copy.GetCapacity());
}

TEST(MStringTest, EmptyKeepsTheBuffer) {
  MString s(_T("abc"));
  s.Empty();
  EXPECT_EQ(0, s.GetLength());
  EXPECT_TRUE(s == _T(""));
  EXPECT_TRUE(HasBuffer(s));

  // Assigning a string that has a buffer of length 0 gives a one-character buffer.
  MString t(_T("xyz"));
  t = s;
  EXPECT_TRUE(HasBuffer(t));
  // Capacity 0 with a buffer present: there is room for the terminator alone.
  EXPECT_EQ(0, t.GetCapacity());
  t = MString();
  EXPECT_FALSE(HasBuffer(t));
  // A copy of an empty string has no buffer.
  EXPECT_FALSE(HasBuffer(MString(s)));
}

TEST(MStringTest, LeftRightMid) {
  const MString s(_T("abc"));
  EXPECT_FALSE(HasBuffer(s.Left(0)));
  // Counts past the end are cut to what is there, in Right and Mid as well.
  EXPECT_TEXT(_T("abc"), s.Left(100));
  EXPECT_TEXT(_T("ab"), s.Left(2));
  EXPECT_TEXT(_T("bc"), s.Right(2));
  EXPECT_TEXT(_T("abc"), s.Right(10));
  EXPECT_EQ(0, s.Right(0).GetLength());
  EXPECT_TEXT(_T("b"), s.Mid(1, 1));
  EXPECT_TEXT(_T("bc"), s.Mid(1, 10));
  EXPECT_EQ(0, s.Mid(3, 1).GetLength());
  EXPECT_EQ(0, s.Mid(1, 0).GetLength());
}

TEST(MStringTest, Find) {
  const MString s(_T("abcbc"));
  EXPECT_EQ(1, s.Find(MString(_T("bc")), 0));
  // The search starts at index 2, but the result is still counted from the start of the string.
  EXPECT_EQ(3, s.Find(MString(_T("bc")), 2));
  // An empty pattern is never found, unlike with std::string::find, which would return 0.
  EXPECT_EQ(-1, s.Find(MString(), 0));
  // The c at the end matches only the pattern's first character; the search must not run on past
  // the text.
  EXPECT_EQ(-1, MString(_T("abc")).Find(MString(_T("cd")), 0));
  EXPECT_EQ(-1, s.Find(MString(_T("bc")), 10));
  EXPECT_EQ(2, s.Find(_T('c'), 0));
  EXPECT_EQ(4, s.Find(_T('c'), 3));
  EXPECT_EQ(-1, s.Find(_T('c'), 5));
  EXPECT_EQ(-1, s.Find(_T('x'), 0));
}

TEST(MStringTest, ToLong) {
  struct Case {
    const TCHAR* text;
    bool ok;
    int value;
  };
  // White space may follow the number, but other characters, or a second number as in "4 2", make
  // the conversion fail.
  const Case cases[] = {{_T("42"), true, 42},   {_T("42 "), true, 42},  {_T("42\t"), true, 42},
                        {_T("-7\n"), true, -7}, {_T(""), false, 0},     {_T("x"), false, 0},
                        {_T("42x"), false, 0},  {_T("4 2"), false, 0}};
  for (const Case& c : cases) {
    int value = 0;
    EXPECT_EQ(c.ok, MString(c.text).ToLong(&value)) << U8(c.text);
    if (c.ok) {
      EXPECT_EQ(c.value, value);
    }
  }
  // Length 0 with a buffer still present must fail just like a string that never had one.
  MString withBuffer(_T("1"));
  withBuffer.Empty();
  int value = 0;
  EXPECT_FALSE(withBuffer.ToLong(&value));
}

TEST(MStringTest, EditingOperations) {
  MString s(_T("abc"));
  // An index equal to the length is refused: the text stays and the old length is returned.
  // Appending is done with += instead.
  EXPECT_EQ(3, s.Insert(3, _T('x')));
  EXPECT_TEXT(_T("abc"), s);
  EXPECT_EQ(4, s.Insert(0, _T('x')));
  EXPECT_TEXT(_T("xabc"), s);
  EXPECT_EQ(6, s.Insert(1, _T("12")));
  EXPECT_TEXT(_T("x12abc"), s);
  EXPECT_EQ(6, s.Insert(6, _T("zz")));
  EXPECT_EQ(6, s.Insert(1, _T("")));
  EXPECT_EQ(4, s.Delete(1, 2));
  EXPECT_TEXT(_T("xabc"), s);
  // The count is cut at the end: from index 2 of "xabc" only two characters can go.
  EXPECT_EQ(2, s.Delete(2, 100));
  EXPECT_TEXT(_T("xa"), s);
  EXPECT_EQ(2, s.Delete(5, 1));

  MString r(_T("a.b.c"));
  r.Replace(_T('.'), _T('/'));
  EXPECT_TEXT(_T("a/b/c"), r);
  // The replacement is longer than what it replaces, so the text grows from 5 to 5 - 2 + 2 * 2 = 7
  // characters.
  r.Replace(_T('/'), MString(_T("::")));
  EXPECT_TEXT(_T("a::b::c"), r);
}

TEST(MStringTest, SetDoubleTrimsZeros) {
  struct Case {
    double x;
    const TCHAR* format;
    const TCHAR* expected;
  };
  // A null format selects the default one. Zeros go only after the decimal separator, so 100.0
  // stays 100, and a format without decimals leaves nothing to trim.
  const Case cases[] = {{2.5, nullptr, _T("2.5")},        {3.0, nullptr, _T("3")},
                        {0.0, nullptr, _T("0")},          {100.0, nullptr, _T("100")},
                        {-1.25, _T("%.4lf"), _T("-1.25")}, {7.0, _T("%.0lf"), _T("7")}};
  for (const Case& c : cases) {
    MString s;
    s.SetDouble(c.x, c.format);
    EXPECT_TEXT(c.expected, s);
  }
}

TEST(MStringTest, IsIdentifier) {
  EXPECT_TRUE(MString(_T("a_1")).IsIdentifier());
  EXPECT_FALSE(MString(_T("1a")).IsIdentifier());
  EXPECT_FALSE(MString(_T("a-b")).IsIdentifier());
  EXPECT_FALSE(MString().IsIdentifier());
  // Stricter than C: a leading underscore is refused, although one may follow later, as in a_1.
  EXPECT_FALSE(MString(_T("_a")).IsIdentifier());
}

TEST(MStringTest, ToDoubleUsesTheUserDecimalSeparator) {
  double value = 0;
  ASSERT_EQ(0, setenv("LC_ALL", "C", 1));
  EXPECT_TRUE(MString(_T("2.5\r\n")).ToDouble(&value));
  EXPECT_DOUBLE_EQ(2.5, value);
  // Stricter than MLocale::StringToDouble, which accepts trailing text; here only white space such
  // as the line end above may follow.
  EXPECT_FALSE(MString(_T("2.5x")).ToDouble(&value));
  EXPECT_FALSE(MString().ToDouble(&value));
  EXPECT_DOUBLE_EQ(-4.0, MString(_T("-4")).ToDouble());

  // The change must take effect at the next call, so the separator cannot be kept from the first
  // conversion.
  ASSERT_EQ(0, setenv("LC_ALL", "de_DE.UTF-8", 1));
  EXPECT_TRUE(MString(_T("2,5")).ToDouble(&value));
  EXPECT_DOUBLE_EQ(2.5, value);
  unsetenv("LC_ALL");
}

TEST(MStringTest, GetBufferAndReleaseBuffer) {
  MString s(_T("ab"));
  TCHAR* buffer = s.GetBuffer(10);
  EXPECT_EQ(10, s.GetCapacity());
  buffer[2] = _T('c');
  // The caller has to write the terminator, because ReleaseBuffer takes no length and finds the
  // new one, 3, from the text.
  buffer[3] = 0;
  s.ReleaseBuffer();
  EXPECT_TEXT(_T("abc"), s);
  EXPECT_EQ(10, s.GetCapacity());
  EXPECT_EQ(buffer, s.GetBuffer(5));  // large enough: unchanged
  // With true as second argument the buffer is also cut down to the size asked for, which shortens
  // "abc" to "ab".
  s.GetBuffer(2, true);
  EXPECT_EQ(2, s.GetCapacity());
  EXPECT_TEXT(_T("ab"), s);

  MString none;
  // A negative size still gives a usable pointer, with capacity 0.
  TCHAR* fresh = none.GetBuffer(-3);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(0, none.GetCapacity());
}

TEST(MStringTest, BstrConversions) {
  EXPECT_FALSE(HasBuffer(MString::FromBSTR(nullptr)));
  // An empty string gives a real BSTR of length 0, not null, and the caller must free it.
  BSTR empty = MString().AllocSysString();
  ASSERT_NE(nullptr, empty);
  EXPECT_EQ(0u, SysStringLen(empty));
  SysFreeString(empty);

  const MString text(_T("h\u00e9llo"));
  BSTR b = text.AllocSysString();
  EXPECT_EQ(5u, SysStringLen(b));
  EXPECT_EQ(u'\u00e9', b[1]);
  EXPECT_TRUE(MString::FromBSTR(b) == text);
  SysFreeString(b);
}

TEST(MStringTest, BinaryVersion2Layout) {
  // Version byte, count as four little-endian bytes, UTF-16 units, then a two-byte terminator that
  // the count leaves out: 1 + 4 + 6 + 2 = 13 bytes. An empty string ends after its count.
  const std::vector<std::uint8_t> abc = {2, 3, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0, 0, 0};
  EXPECT_EQ(abc, WriteStringBytes(MString(_T("abc"))));
  const std::vector<std::uint8_t> empty = {2, 0, 0, 0, 0};
  EXPECT_EQ(empty, WriteStringBytes(MString()));

  MString s(_T("old"));
  std::size_t consumed = 0;
  EXPECT_TRUE(ReadStringBytes(abc, &s, &consumed));
  EXPECT_TEXT(_T("abc"), s);
  // The read must take the terminator as well, or whatever follows in the stream would be read
  // from the wrong place.
  EXPECT_EQ(abc.size(), consumed);
  EXPECT_TRUE(ReadStringBytes(empty, &s));
  EXPECT_EQ(0, s.GetLength());

  const MString unicode(_T("\u00e9\u20ac"));
  MString back;
  EXPECT_TRUE(ReadStringBytes(WriteStringBytes(unicode), &back));
  EXPECT_TRUE(back == unicode);
}

TEST(MStringTest, BinaryUnknownVersionsLeaveTheText) {
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{3, 0, 0, 0, 0}, std::vector<std::uint8_t>{0},
        std::vector<std::uint8_t>{}}) {
    MString s(_T("keep"));
    std::size_t consumed = 0;
    EXPECT_FALSE(ReadStringBytes(bytes, &s, &consumed));
    EXPECT_TEXT(_T("keep"), s);
    // At most the version byte is taken; nothing after an unknown version is interpreted.
    EXPECT_LE(consumed, 1u);
  }
}

TEST(MStringTest, BinaryVersion1) {
  MString s(_T("old"));
  // Once the presence flag is 0, the stored length 5 has no meaning and no characters or
  // terminator follow.
  EXPECT_TRUE(ReadStringBytes({1, 5, 0, 0, 0, 0}, &s));  // present = false
  EXPECT_EQ(0, s.GetLength());
  EXPECT_FALSE(HasBuffer(s));

  EXPECT_TRUE(ReadStringBytes({1, 3, 0, 0, 0, 1, 'a', 'b', 'c', 0}, &s));
  EXPECT_EQ(3, s.GetLength());
  EXPECT_TEXT(_T("abc"), s);

  // Non-ASCII bytes are the ANSI code page (UTF-8): two bytes give one character in the wide
  // build and stay two bytes in the narrow build.
  EXPECT_TRUE(ReadStringBytes({1, 2, 0, 0, 0, 1, 0xC3, 0xA9, 0}, &s));
  EXPECT_TEXT(_T("\u00e9"), s);

  // Written on request, read back.
  const std::vector<std::uint8_t> written = WriteStringBytes(MString(_T("xy\u00e9")), 1);
  const std::vector<std::uint8_t> expected = {1, 4, 0, 0, 0, 1, 'x', 'y', 0xC3, 0xA9, 0};
  EXPECT_EQ(expected, written);
  EXPECT_TRUE(ReadStringBytes(written, &s));
  EXPECT_TEXT(_T("xy\u00e9"), s);
  const std::vector<std::uint8_t> none = {1, 0, 0, 0, 0, 0};
  EXPECT_EQ(none, WriteStringBytes(MString(), 1));
}

// The text ends at the first NUL of the characters in both builds, so that what is read
// writes and reads back unchanged.
TEST(MStringTest, BinaryVersion1EndsAtTheFirstNul) {
  MString s(_T("old"));
  EXPECT_TRUE(ReadStringBytes({1, 3, 0, 0, 0, 1, 'a', 0, 'c', 0}, &s));
  EXPECT_EQ(1, s.GetLength());
  EXPECT_TEXT(_T("a"), s);
  MString again;
  // Goes through version 2, the default of WriteStringBytes, so a text read from the old form is
  // checked in the new one.
  EXPECT_TRUE(ReadStringBytes(WriteStringBytes(s), &again));
  EXPECT_TRUE(again == s);

  EXPECT_TRUE(ReadStringBytes({1, 2, 0, 0, 0, 1, 0, 'b', 0}, &s));
  EXPECT_EQ(0, s.GetLength());
}

TEST(MStringTest, BinaryVersion1RejectsBadInput) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each row breaks one rule of the layout. The maximum length is 0x7FFFFFFF, where adding 1 for
  // the terminator would overflow a signed 32-bit integer. With the length one too small, the byte
  // expected to be the terminator is 'c'.
  const Case cases[] = {
      {"truncated length", {1, 3, 0}},
      {"missing flag", {1, 3, 0, 0, 0}},
      {"truncated characters", {1, 3, 0, 0, 0, 1, 'a', 'b'}},
      {"negative length", {1, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0}},
      {"huge length", {1, 0xFE, 0xFF, 0xFF, 0x7F, 1, 'a', 0}},
      {"maximum length", {1, 0xFF, 0xFF, 0xFF, 0x7F, 1, 'a', 0}},
      {"length one too small", {1, 2, 0, 0, 0, 1, 'a', 'b', 'c', 0}},
      {"last byte not NUL", {1, 3, 0, 0, 0, 1, 'a', 'b', 'c', 'd'}},
      // Refused in both builds: the narrow build could not write it as version 2.
      {"ill-formed UTF-8", {1, 1, 0, 0, 0, 1, 0xFF, 0}},
  };
  for (const Case& c : cases) {
    MString s(_T("old"));
    EXPECT_FALSE(ReadStringBytes(c.bytes, &s)) << c.what;
    // A failed version 1 read empties the string, while an unknown version leaves it alone.
    EXPECT_EQ(0, s.GetLength()) << c.what;
  }
}

TEST(MStringTest, BinaryVersion2RejectsBadCounts) {
  MString s(_T("old"));
  // Here the old text survives the failure, unlike in version 1. The counts are 0x7FFFFFFF and,
  // read as signed, -1.
  EXPECT_FALSE(ReadStringBytes({2, 0xFF, 0xFF, 0xFF, 0x7F, 'a', 0}, &s));
  EXPECT_FALSE(ReadStringBytes({2, 0xFF, 0xFF, 0xFF, 0xFF}, &s));
  EXPECT_TEXT(_T("old"), s);
}

#undef EXPECT_TEXT

}  // namespace
