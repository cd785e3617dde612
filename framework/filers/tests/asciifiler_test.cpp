// The tagged ASCII (.cfg) writer and sequential reader, and the labelled ASCII dump writer:
// exact file bytes with CR LF line ends, reading back in order, and the reader's matching rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/masciifiler.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "framework/filers/mtaggedasciifilerseq.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"
#include "framework/filers/tests/support/filertest.h"

namespace {

using filertest::ReadBytes;
using filertest::TempPath;
using filertest::WriteBytes;
using testtext::T;

// The handle gets a null reader, so it can only write. The indent is kept between calls:
// BeginGroup makes the following values one tab deeper and EndGroup returns to the group's own
// depth.
TEST(TaggedAsciiFiler, DateGroupLines) {
  const std::string path = TempPath("date.cfg");
  {
    // The writer lives in its own block so that it is destroyed, and the file complete, before
    // ReadBytes compares the bytes.
    IOutFilerTaggedAscii w(T(path.c_str()));
    MFilerTagged f(nullptr, &w);
    ASSERT_TRUE(f.BeginGroup(T("Date")));
    ASSERT_TRUE(f.WriteLong(T("Year"), 2008));
    ASSERT_TRUE(f.WriteLong(T("Month"), 3));
    ASSERT_TRUE(f.WriteLong(T("Day"), 14));
    ASSERT_TRUE(f.EndGroup());
  }
  EXPECT_EQ(ReadBytes(path),
            "BEGIN GROUP: Date\r\n\tYear: 2008\r\n\tMonth: 3\r\n\tDay: 14\r\nEND GROUP\r\n");
}

// Calls the writer directly, without a handle, to pin down the text of each value type, mostly at
// the ends of its range.
TEST(TaggedAsciiFiler, ValueForms) {
  const std::string path = TempPath("forms.cfg");
  {
    IOutFilerTaggedAscii w(T(path.c_str()));
    ASSERT_TRUE(w.WriteChar(T("C"), 'x'));
    // Backslashes and the trailing blank must reach the file unchanged, since the writer neither
    // escapes nor trims.
    ASSERT_TRUE(w.WriteString(T("S"), T("C:\\Temp\\a b ")));
    // An empty value still gets its line, with the blank after the colon: "E: ".
    ASSERT_TRUE(w.WriteString(T("E"), MString()));
    // An empty tag is written as "(null)", so the line keeps its tag, colon and value form.
    ASSERT_TRUE(w.WriteString(MString(), T("v")));
    // Doubles are written with 15 decimals and floats with 8, both with a three-digit exponent:
    // 0.25f becomes 2.50000000e-001.
    ASSERT_TRUE(w.WriteDouble(T("D"), 1.5));
    ASSERT_TRUE(w.WriteDouble(T("P"), 0.1));
    ASSERT_TRUE(w.WriteFloat(T("F"), 0.25f));
    ASSERT_TRUE(w.WriteBool(T("B"), true));
    ASSERT_TRUE(w.WriteByte(T("Y"), 255));
    ASSERT_TRUE(w.WriteUShort(T("U"), 65535));
    ASSERT_TRUE(w.WriteShort(T("H"), -2));
    ASSERT_TRUE(w.WriteULong(T("UL"), 4294967295u));
    // The lowest LONG is built by subtraction because 2147483648 does not fit a 32-bit signed
    // literal before the minus sign applies.
    ASSERT_TRUE(w.WriteLong(T("L"), -2147483647 - 1));
    // This format refuses sub-documents, and the refusal leaves no trace: the expected bytes end
    // with the L line.
    EXPECT_FALSE(w.WriteSubDocument(T("X"), T("<a/>")));
  }
  EXPECT_EQ(ReadBytes(path),
            "C: x\r\n"
            "S: C:\\Temp\\a b \r\n"
            "E: \r\n"
            "(null): v\r\n"
            "D: 1.500000000000000e+000\r\n"
            "P: 1.000000000000000e-001\r\n"
            "F: 2.50000000e-001\r\n"
            "B: 1\r\n"
            "Y: 255\r\n"
            "U: 65535\r\n"
            "H: -2\r\n"
            "UL: 4294967295\r\n"
            "L: -2147483648\r\n");
}

// Values must be read in the order they were written, because a plain read compares its tag with
// the next line and does not look further.
TEST(TaggedAsciiFiler, ReadsBackInOrder) {
  const std::string path = TempPath("round.cfg");
  const double pi = 3.141592653589793;
  {
    IOutFilerTaggedAscii w(T(path.c_str()));
    MFilerTagged f(nullptr, &w);
    f.BeginGroup(T("Outer"));
    f.WriteDouble(T("Pi"), pi);
    f.WriteFloat(T("F"), 1.25e-7f);
    // One two-byte and one three-byte UTF-8 character check that text outside ASCII survives the
    // trip through the file.
    f.WriteString(T("Name"), T("Ma\xC3\xAFs \xE2\x82\xAC"));
    f.WriteString(T("Empty"), MString());
    // The text "(null)" stands for an empty string in this format, so it is the one value here
    // that does not come back as written: the read below yields length 0.
    f.WriteString(T("Null"), T("(null)"));
    f.BeginGroup(T("Inner"));
    f.WriteShort(T("S"), -7);
    f.WriteChar(T("C"), 'q');
    f.EndGroup();
    f.WriteULong(T("After"), 4000000000u);
    f.EndGroup();
  }
  EXPECT_NE(ReadBytes(path).find("\t\tS: -7\r\n\t\tC: q\r\n\tEND GROUP\r\n"), std::string::npos)
      << "nested values one tab deeper, END GROUP at its BEGIN GROUP's depth";
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  MFilerTagged f(&r, nullptr);
  double d = 0;
  float fl = 0;
  MString s;
  SHORT sh = 0;
  char c = 0;
  ULONG ul = 0;
  ASSERT_TRUE(f.BeginGroup(T("Outer")));
  ASSERT_TRUE(f.ReadDouble(T("Pi"), &d, 0));
  // The file holds 16 significant digits, while a double can need 17 to come back bit for bit,
  // hence the tolerance.
  EXPECT_NEAR(d, pi, 1e-15);
  ASSERT_TRUE(f.ReadFloat(T("F"), &fl, 0));
  // Nine significant digits are enough to restore any float, so this comparison can be exact.
  EXPECT_EQ(fl, 1.25e-7f);
  ASSERT_TRUE(f.ReadString(T("Name"), &s, MString()));
  EXPECT_TRUE(s == T("Ma\xC3\xAFs \xE2\x82\xAC"));
  // The default differs from the empty string, so length 0 proves that the value came from the
  // line and not from the default.
  ASSERT_TRUE(f.ReadString(T("Empty"), &s, T("d")));
  EXPECT_EQ(s.GetLength(), 0);
  ASSERT_TRUE(f.ReadString(T("Null"), &s, T("d")));
  EXPECT_EQ(s.GetLength(), 0);
  ASSERT_TRUE(f.BeginGroup(T("Inner")));
  ASSERT_TRUE(f.ReadShort(T("S"), &sh, 0));
  EXPECT_EQ(sh, -7);
  ASSERT_TRUE(f.ReadChar(T("C"), &c, 0));
  EXPECT_EQ(c, 'q');
  ASSERT_TRUE(f.EndGroup());
  ASSERT_TRUE(f.ReadULong(T("After"), &ul, 0));
  EXPECT_EQ(ul, 4000000000u);
  ASSERT_TRUE(f.EndGroup());
  LONG l = 0;
  // The file is used up here. A failed read still sets its output, to the default 9.
  EXPECT_FALSE(f.ReadLong(T("More"), &l, 9));
  EXPECT_EQ(l, 9);
}

TEST(TaggedAsciiFiler, TagMatchingAndConversions) {
  const std::string path = TempPath("hand.cfg");
  // Hand-written lines give forms the writer does not produce: blanks before a tag, values out of
  // range, text after a number and a last line without CR LF.
  WriteBytes(path,
             "   Speed: 12\r\n"
             "Byte: 300\r\n"
             "Bool: 2\r\n"
             "Char:  x\r\n"
             "Bad: abc\r\n"
             "Good: 5 trailing\r\n"
             "Last: 77");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  LONG l = 0;
  // A tag that does not match leaves the line held, so the same line answers the correctly spelled
  // request that follows.
  EXPECT_FALSE(r.ReadLong(T("speed"), &l, -1)) << "tags are case-sensitive";
  EXPECT_EQ(l, -1);
  ASSERT_TRUE(r.ReadLong(T("Speed"), &l, -1)) << "the line was kept";
  EXPECT_EQ(l, 12);
  BYTE b = 0;
  ASSERT_TRUE(r.ReadByte(T("Byte"), &b, 0));
  // A value too large for a byte keeps its low eight bits: 300 - 256 = 44.
  EXPECT_EQ(b, 44);
  bool flag = false;
  ASSERT_TRUE(r.ReadBool(T("Bool"), &flag, false));
  // Any number other than 0 counts as true; the writer itself writes 1.
  EXPECT_TRUE(flag);
  char c = 0;
  ASSERT_TRUE(r.ReadChar(T("Char"), &c, 'd'));
  // One blank after the colon belongs to the separator. The second blank is therefore the
  // character read, and the x is ignored.
  EXPECT_EQ(c, ' ');
  // Text without a leading number fails the read and gives the default 3.
  EXPECT_FALSE(r.ReadLong(T("Bad"), &l, 3));
  EXPECT_EQ(l, 3);
  ASSERT_TRUE(r.ReadLong(T("Good"), &l, 0)) << "a malformed value consumes its line";
  // The number ends at the first character that cannot belong to it, so "5 trailing" gives 5.
  EXPECT_EQ(l, 5);
  ASSERT_TRUE(r.ReadLong(T("Last"), &l, 0)) << "a last line without line end";
  EXPECT_EQ(l, 77);
}

// The first two groups contain the requested name at their end and at their start. BeginGroup must
// pass over both with their contents, and the value 3 shows which group was entered.
TEST(TaggedAsciiFiler, GroupNameMustMatchExactly) {
  const std::string path = TempPath("groups.cfg");
  WriteBytes(path,
             "BEGIN GROUP: Scanner Profile\r\n\tA: 1\r\nEND GROUP\r\n"
             "BEGIN GROUP: Profiles\r\n\tA: 2\r\nEND GROUP\r\n"
             "BEGIN GROUP: Profile\r\n\tA: 3\r\nEND GROUP\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  ASSERT_TRUE(r.BeginGroup(T("Profile")));
  LONG a = 0;
  ASSERT_TRUE(r.ReadLong(T("A"), &a, 0));
  EXPECT_EQ(a, 3);
  EXPECT_TRUE(r.EndGroup());
  // Reading goes forward only, so once the sole matching group has been read the search runs to
  // the end of the file and fails.
  EXPECT_FALSE(r.BeginGroup(T("Profile")));
}

// EndGroup takes a single line and succeeds even if that line is not END GROUP. One unread value
// therefore puts the reader one line behind, until the next BeginGroup searches forward to its own
// header.
TEST(TaggedAsciiFiler, UnreadValueShiftsEndGroup) {
  const std::string path = TempPath("unread.cfg");
  WriteBytes(path,
             "BEGIN GROUP: G\r\n\tA: 1\r\n\tB: 2\r\nEND GROUP\r\n"
             "BEGIN GROUP: H\r\n\tC: 3\r\nEND GROUP\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  MFilerTagged f(&r, nullptr);
  LONG v = 0;
  ASSERT_TRUE(f.BeginGroup(T("G")));
  ASSERT_TRUE(f.ReadLong(T("A"), &v, 0));
  EXPECT_FALSE(f.ReadLong(T("Z"), &v, 0)) << "missing tag, B stays held";
  EXPECT_TRUE(f.EndGroup()) << "consumes the B line";
  ASSERT_TRUE(f.BeginGroup(T("H"))) << "skips the END GROUP of G";
  ASSERT_TRUE(f.ReadLong(T("C"), &v, 0));
  EXPECT_EQ(v, 3);
}

// This is how an absent optional value is handled: the request for B meets the C line, fails with
// its default 8, and the held line then serves the request for C.
TEST(TaggedAsciiFiler, MissingTagKeepsTheLineForTheNextTag) {
  const std::string path = TempPath("missing.cfg");
  WriteBytes(path, "A: 1\r\nC: 3\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  LONG v = 0;
  ASSERT_TRUE(r.ReadLong(T("A"), &v, 0));
  EXPECT_FALSE(r.ReadLong(T("B"), &v, 8));
  EXPECT_EQ(v, 8);
  ASSERT_TRUE(r.ReadLong(T("C"), &v, 0));
  EXPECT_EQ(v, 3);
}

TEST(TaggedAsciiFiler, SearchLooksAheadWithinTheGroup) {
  const std::string path = TempPath("search.cfg");
  WriteBytes(path, "A: 1\r\nB: 2\r\nC: 3\r\nEND GROUP\r\nD: 4\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  LONG v = 0;
  // The fourth argument turns on searching: the read goes past the A and B lines until it finds C.
  ASSERT_TRUE(r.ReadLong(T("C"), &v, 0, true));
  EXPECT_EQ(v, 3);
  // The END GROUP line that stopped the search stays held, so the EndGroup below consumes it and D
  // becomes the next line.
  EXPECT_FALSE(r.ReadLong(T("D"), &v, 0, true)) << "stops at END GROUP";
  EXPECT_TRUE(r.EndGroup());
  ASSERT_TRUE(r.ReadLong(T("D"), &v, 0));
}

// A line feed inside a value would start a new line that the reader takes for another value.
TEST(TaggedAsciiFiler, ValueWithLineFeedIsRefused) {
  const std::string path = TempPath("lf.cfg");
  {
    IOutFilerTaggedAscii w(T(path.c_str()));
    // The whole line is refused, tag included, so no half-written "Name: evil" is left behind. The
    // writer stays usable, as the next call shows.
    EXPECT_FALSE(w.WriteString(T("Name"), T("evil\nInjected: 1")));
    EXPECT_TRUE(w.WriteLong(T("Next"), 2));
  }
  EXPECT_EQ(ReadBytes(path), "Next: 2\r\n");
}

// A value that ends in a carriage return reads back whole: only the line's own CR LF ends it.
TEST(TaggedAsciiFiler, CarriageReturnAtTheEndOfAValueReadsBack) {
  const std::string path = TempPath("cr.cfg");
  {
    IOutFilerTaggedAscii w(T(path.c_str()));
    ASSERT_TRUE(w.WriteChar(T("C"), '\r'));
    ASSERT_TRUE(w.WriteString(T("S"), T("a\r")));
    ASSERT_TRUE(w.WriteLong(T("L"), 3));
  }
  // In "\r\r\n" the first carriage return is the value and the other two characters are the line
  // end.
  EXPECT_EQ(ReadBytes(path), "C: \r\r\nS: a\r\r\nL: 3\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  char c = 0;
  MString s;
  LONG v = 0;
  ASSERT_TRUE(r.ReadChar(T("C"), &c, 'x'));
  EXPECT_EQ(c, '\r');
  ASSERT_TRUE(r.ReadString(T("S"), &s, T("d")));
  EXPECT_TRUE(s == T("a\r"));
  // Reading L shows that the extra carriage returns did not shift the line boundaries.
  ASSERT_TRUE(r.ReadLong(T("L"), &v, 0));
  EXPECT_EQ(v, 3);
}

// The constructors do not report a file that cannot be opened; it shows in the result of each
// operation. Failed value reads still hand out their defaults, so callers that ignore the result
// get a defined value.
TEST(TaggedAsciiFiler, MissingFileFailsEverything) {
  IInFilerTaggedAsciiSeq r(T(TempPath("nothing.cfg").c_str()));
  LONG v = 0;
  EXPECT_FALSE(r.ReadLong(T("A"), &v, 4));
  EXPECT_EQ(v, 4);
  MString s;
  EXPECT_FALSE(r.ReadString(T("A"), &s, T("d")));
  EXPECT_TRUE(s == T("d"));
  EXPECT_FALSE(r.BeginGroup(T("G")));
  EXPECT_FALSE(r.EndGroup());
  EXPECT_FALSE(r.ReadSubDocument(T("G"), &s));
  // The folder does not exist, so the file cannot be created.
  IOutFilerTaggedAscii w(T(TempPath("no/folder/x.cfg").c_str()));
  EXPECT_FALSE(w.WriteLong(T("A"), 1));
  EXPECT_FALSE(w.BeginGroup(T("G")));
  EXPECT_FALSE(w.EndGroup());
}

// A value is read whole or not at all: the tail of a long line never reads as another value.
TEST(TaggedAsciiFiler, LongValueIsReadWholeAndNeverSetsAnother) {
  const std::string path = TempPath("long.cfg");
  // If the reader split this line into pieces, a piece starting at "Count: 7" would look like a
  // value of its own.
  const std::string value = std::string(2100, 'v') + "Count: 7";
  WriteBytes(path, "Long: " + value + "\r\nN: 1\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  MString s;
  ASSERT_TRUE(r.ReadString(T("Long"), &s, MString()));
  EXPECT_EQ(s, T(value.c_str()));
  LONG n = 0;
  // The request for Count is compared with the N line, which stays held for the read below.
  EXPECT_FALSE(r.ReadLong(T("Count"), &n, 0));
  EXPECT_TRUE(r.ReadLong(T("N"), &n, 0));
  EXPECT_EQ(n, 1);
}

TEST(TaggedAsciiFiler, LineBeyondTheLimitFailsItsRead) {
  const std::string path = TempPath("huge.cfg");
  // With its tab and tag (7 bytes) and the "Count: 7" tail (8 bytes), the line is 15 bytes over
  // kMaxLineBytes before its line end.
  const std::string value = std::string(IInFilerTaggedAsciiSeq::kMaxLineBytes, 'v') + "Count: 7";
  WriteBytes(path, "BEGIN GROUP: G\r\n\tLong: " + value + "\r\nEND GROUP\r\nN: 1\r\n");
  IInFilerTaggedAsciiSeq r(T(path.c_str()));
  ASSERT_TRUE(r.BeginGroup(T("G")));
  MString s = T("x");
  // A value over the limit is not cut short: the read fails and replaces the earlier "x" with the
  // default.
  EXPECT_FALSE(r.ReadString(T("Long"), &s, T("default")));
  EXPECT_EQ(s, T("default"));
  LONG n = 0;
  EXPECT_FALSE(r.ReadLong(T("Count"), &n, 5));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(r.EndGroup());  // consumes the unread line; END GROUP stays held
  EXPECT_TRUE(r.EndGroup());
  // The overlong line does not spoil the rest of the file: once the group is closed, reading
  // continues normally.
  EXPECT_TRUE(r.ReadLong(T("N"), &n, 0));
  EXPECT_EQ(n, 1);
}

// This writer takes no tags: each line is labelled with the type of its value, so the calls and
// the expected lines correspond in order.
TEST(AsciiFiler, LabelledLines) {
  const std::string path = TempPath("dump.txt");
  {
    IOutFilerAscii w(T(path.c_str()));
    ASSERT_TRUE(w.WriteLong(-1));
    ASSERT_TRUE(w.WriteULong(7));
    ASSERT_TRUE(w.WriteShort(-2));
    ASSERT_TRUE(w.WriteUShort(65535));
    ASSERT_TRUE(w.WriteByte(200));
    ASSERT_TRUE(w.WriteBool(true));
    // A character is written as its number here, unlike in the tagged writer, which puts the
    // character itself in the file.
    ASSERT_TRUE(w.WriteChar(static_cast<char>(-3)));
    ASSERT_TRUE(w.WriteFloat(0.5f));
    ASSERT_TRUE(w.WriteDouble(2.0));
    ASSERT_TRUE(w.WriteLonglong(-5000000000LL));
    ASSERT_TRUE(w.WriteULonglong(18446744073709551615ull));
    // A string becomes several Long lines: its length, each UTF-16 unit, then a closing 0. For
    // "h€" that is 2, 104, 8364, 0; an empty string is the single line "Long: 0".
    ASSERT_TRUE(w.WriteString(T("h\xE2\x82\xAC")));
    ASSERT_TRUE(w.WriteString(MString()));
  }
  EXPECT_EQ(ReadBytes(path),
            "Long: -1\r\nULong: 7\r\nShort: -2\r\nUShort: 65535\r\nByte: 200\r\nBool: 1\r\n"
            "Char: -3\r\nFloat: 5.00000000e-001\r\nDouble: 2.00000000000000e+000\r\n"
            "Longlong: -5000000000\r\nULonglong: 18446744073709551615\r\n"
            "Long: 2\r\nLong: 104\r\nLong: 8364\r\nLong: 0\r\n"
            "Long: 0\r\n");
  IOutFilerAscii none(T(TempPath("no/folder/d.txt").c_str()));
  EXPECT_FALSE(none.WriteLong(1));
  EXPECT_FALSE(none.WriteString(T("a")));
}

}  // namespace
