// The tagged XML writer and reader: the document text (declaration, type attributes, number
// forms), positional reads, group search, sub-documents, and where a failed read leaves the
// position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::T;

using testtext::Utf8;

// Both sides are given this name: the writers open their root element with it, and a reader is
// valid only for a document whose root carries it. The documents spelled out below therefore use
// the same name, and a mismatch would make each read fail.
const MString kRoot = T("MFilerTaggedXml");

// Checks with EXPECT_TRUE because ASSERT macros return from void functions only; after a failed
// GetDocument the caller still goes on to compare the text.
std::string Document(const MOutFilerTaggedXml& w) {
  MString text;
  EXPECT_TRUE(w.GetDocument(&text));
  return Utf8(text);
}

// Used in both directions: as the exact text the writer must give and as the reader's input. A
// double has 15 digits after the point, a float 8, and the exponent has a sign and three digits,
// so 0.25f is 2.50000000e-001.
const char* const kExample =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MFilerTaggedXml>\n"
    "<Version type=\"int\">2</Version>\n"
    "<Window>\n"
    "<Enable type=\"bool\">1</Enable>\n"
    "<Gain type=\"float\">1.500000000000000e+000</Gain>\n"
    "<Name type=\"string\">A&amp;B</Name>\n"
    "</Window>\n"
    "<Scale type=\"float\">2.50000000e-001</Scale>\n"
    "</MFilerTaggedXml>\n";

TEST(TaggedXmlFiler, WorkedExample) {
  MOutFilerTaggedXml w(kRoot);
  // MFilerTagged takes the reader first and the writer second, with null for the direction not
  // used. It works on w itself, so the document is fetched from w afterwards.
  MFilerTagged out(nullptr, &w);
  ASSERT_TRUE(out.WriteLong(T("Version"), 2));
  ASSERT_TRUE(out.BeginGroup(T("Window")));
  ASSERT_TRUE(out.WriteBool(T("Enable"), true));
  ASSERT_TRUE(out.WriteDouble(T("Gain"), 1.5));
  ASSERT_TRUE(out.WriteString(T("Name"), T("A&B")));
  ASSERT_TRUE(out.EndGroup());
  ASSERT_TRUE(out.WriteFloat(T("Scale"), 0.25f));
  // The refused call must also leave no trace in the text, which the comparison below confirms.
  EXPECT_FALSE(out.EndGroup()) << "at the root";
  EXPECT_EQ(Document(w), kExample);

  MInFilerTaggedXml r(T(kExample), kRoot);
  ASSERT_TRUE(r.IsValid());
  MFilerTagged in(&r, nullptr);
  LONG version = 0;
  bool enable = false;
  double gain = 0;
  MString name;
  float scale = 0;
  ASSERT_TRUE(in.ReadLong(T("Version"), &version, 0));
  EXPECT_EQ(version, 2);
  ASSERT_TRUE(in.BeginGroup(T("Window")));
  ASSERT_TRUE(in.ReadBool(T("Enable"), &enable, false));
  EXPECT_TRUE(enable);
  ASSERT_TRUE(in.ReadDouble(T("Gain"), &gain, 0));
  // Exact comparison holds because 1.5, like 0.25 below, is a sum of powers of two and loses
  // nothing in its decimal form.
  EXPECT_EQ(gain, 1.5);
  ASSERT_TRUE(in.ReadString(T("Name"), &name, MString()));
  EXPECT_TRUE(name == T("A&B"));
  ASSERT_TRUE(in.EndGroup());
  ASSERT_TRUE(in.ReadFloat(T("Scale"), &scale, 0));
  EXPECT_EQ(scale, 0.25f);
  EXPECT_FALSE(in.EndGroup()) << "at the root";
}

TEST(TaggedXmlFiler, TypeNamesAndValueForms) {
  // The second argument is the namespace, which appears as xmlns on the root and on no other
  // element.
  MOutFilerTaggedXml w(T("Settings"), T("urn:quorin:test"));
  // The type attribute names a kind, not a width: short and long are both "int", and both unsigned
  // widths are "uint". Byte has a type of its own.
  ASSERT_TRUE(w.WriteShort(T("S"), -3));
  ASSERT_TRUE(w.WriteULong(T("UL"), 4294967295u));
  ASSERT_TRUE(w.WriteUShort(T("US"), 65535));
  ASSERT_TRUE(w.WriteByte(T("B"), 255));
  ASSERT_TRUE(w.WriteChar(T("C"), ' '));
  // A zero character leaves the element without content, just as the empty string below does; only
  // the type attribute tells them apart.
  ASSERT_TRUE(w.WriteChar(T("Z"), 0));
  ASSERT_TRUE(w.WriteString(T("E"), MString()));
  ASSERT_TRUE(w.WriteDouble(T("Big"), 1e300));
  ASSERT_TRUE(w.WriteFloat(T("Neg"), -0.5f));
  // Written as a subtraction because 2147483648 does not fit a 32-bit int, so there is no int
  // literal to negate.
  ASSERT_TRUE(w.WriteLong(T("Min"), -2147483647 - 1));
  EXPECT_EQ(Document(w),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<Settings xmlns=\"urn:quorin:test\">\n"
            "<S type=\"int\">-3</S>\n"
            "<UL type=\"uint\">4294967295</UL>\n"
            "<US type=\"uint\">65535</US>\n"
            "<B type=\"byte\">255</B>\n"
            "<C type=\"char\"> </C>\n"
            "<Z type=\"char\"/>\n"
            "<E type=\"string\"/>\n"
            "<Big type=\"float\">1.000000000000000e+300</Big>\n"
            "<Neg type=\"float\">-5.00000000e-001</Neg>\n"
            "<Min type=\"int\">-2147483648</Min>\n"
            "</Settings>\n");
}

TEST(TaggedXmlFiler, EveryTypeRoundTrips) {
  MOutFilerTaggedXml w(kRoot);
  w.WriteChar(T("C"), 'k');
  // Combines markup characters, quotes, a line feed and characters of two, three and four UTF-8
  // bytes, so that both escaping and conversion of the text have to be undone on reading.
  w.WriteString(T("S"), T("<tag> & \"q\" \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\nline"));
  w.WriteDouble(T("D"), -123.456e-78);
  w.WriteFloat(T("F"), 3.25e10f);
  w.WriteBool(T("B"), false);
  w.WriteByte(T("Y"), 7);
  w.WriteUShort(T("US"), 40000);
  w.WriteShort(T("SH"), -32768);
  w.WriteULong(T("UL"), 3000000000u);
  w.WriteLong(T("L"), -7);
  MString text;
  ASSERT_TRUE(w.GetDocument(&text));
  MInFilerTaggedXml r(text, kRoot);
  char c = 0;
  MString s;
  double d = 0;
  float f = 0;
  // Starts as true, and the read's default is true as well, because false was written: only a
  // value really taken from the document can pass.
  bool b = true;
  BYTE y = 0;
  USHORT us = 0;
  SHORT sh = 0;
  ULONG ul = 0;
  LONG l = 0;
  // The reads below follow the order of the writes, since a value read looks only at the next
  // element.
  ASSERT_TRUE(r.ReadChar(T("C"), &c, 0));
  EXPECT_EQ(c, 'k');
  ASSERT_TRUE(r.ReadString(T("S"), &s, MString()));
  EXPECT_TRUE(s == T("<tag> & \"q\" \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\nline"));
  ASSERT_TRUE(r.ReadDouble(T("D"), &d, 0));
  // Sixteen significant digits are written, but a double can need seventeen to come back exactly.
  // The value is about 1.2e-76, so 1e-90 allows a relative error of about 1e-14.
  EXPECT_NEAR(d, -123.456e-78, 1e-90);
  ASSERT_TRUE(r.ReadFloat(T("F"), &f, 0));
  // Nine significant digits are enough to restore a float exactly, so no tolerance is needed here.
  EXPECT_EQ(f, 3.25e10f);
  ASSERT_TRUE(r.ReadBool(T("B"), &b, true));
  EXPECT_FALSE(b);
  ASSERT_TRUE(r.ReadByte(T("Y"), &y, 0));
  EXPECT_EQ(y, 7);
  ASSERT_TRUE(r.ReadUShort(T("US"), &us, 0));
  EXPECT_EQ(us, 40000);
  ASSERT_TRUE(r.ReadShort(T("SH"), &sh, 0));
  EXPECT_EQ(sh, -32768);
  ASSERT_TRUE(r.ReadULong(T("UL"), &ul, 0));
  EXPECT_EQ(ul, 3000000000u);
  ASSERT_TRUE(r.ReadLong(T("L"), &l, 0));
  EXPECT_EQ(l, -7);
}

// A value read compares name and type with the element after the position. On a mismatch it gives
// the default and stays where it is; on a match it moves on. The three elements A, B, A thus give
// 1, 2, 3, whatever was refused before them.
TEST(TaggedXmlFiler, ReadsArePositional) {
  MOutFilerTaggedXml w(kRoot);
  w.WriteLong(T("A"), 1);
  w.WriteLong(T("B"), 2);
  w.WriteLong(T("A"), 3);
  MString text;
  ASSERT_TRUE(w.GetDocument(&text));
  MInFilerTaggedXml r(text, kRoot);
  LONG v = 0;
  EXPECT_FALSE(r.ReadLong(T("B"), &v, -1)) << "the next element is A";
  EXPECT_EQ(v, -1);
  double d = 0;
  EXPECT_FALSE(r.ReadDouble(T("A"), &d, 9.5)) << "type int, not float";
  EXPECT_EQ(d, 9.5);
  // Succeeds only because neither refused read above, one for the name and one for the type, moved
  // the position past the first A.
  ASSERT_TRUE(r.ReadLong(T("A"), &v, 0));
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(r.ReadLong(T("B"), &v, 0));
  EXPECT_EQ(v, 2);
  ASSERT_TRUE(r.ReadLong(T("A"), &v, 0)) << "a repeated tag is read in document order";
  EXPECT_EQ(v, 3);
  EXPECT_FALSE(r.ReadLong(T("A"), &v, 5)) << "no next element";
  EXPECT_EQ(v, 5);
}

TEST(TaggedXmlFiler, HandWrittenValues) {
  const char* doc =
      "<?xml version=\"1.0\"?>\n"
      "<MFilerTaggedXml>\n"
      "  <N type=\"int\">12abc</N>\n"
      "  <X type=\"int\">abc</X>\n"
      "  <Next type=\"int\">  5</Next>\n"
      "  <Byte type=\"byte\">300</Byte>\n"
      "  <B1 type=\"bool\">2</B1>\n"
      "  <B2 type=\"bool\">true</B2>\n"
      "  <Space type=\"char\"> </Space>\n"
      "  <R type=\"float\">0.6</R>\n"
      "  <I type=\"float\">50</I>\n"
      "  <Untyped>1</Untyped>\n"
      "</MFilerTaggedXml>";
  MInFilerTaggedXml r(T(doc), kRoot);
  ASSERT_TRUE(r.IsValid());
  LONG v = 0;
  // Conversion stops at the first character that is no digit, so 12abc gives 12 and the rest is
  // ignored.
  ASSERT_TRUE(r.ReadLong(T("N"), &v, 0));
  EXPECT_EQ(v, 12);
  // Name and type match here and only the text fails to convert. Unlike a mismatch, this moves the
  // position past the element, though the result is still the default.
  EXPECT_FALSE(r.ReadLong(T("X"), &v, 8));
  EXPECT_EQ(v, 8);
  ASSERT_TRUE(r.ReadLong(T("Next"), &v, 0)) << "the unconvertible element counts as read";
  EXPECT_EQ(v, 5);
  BYTE by = 0;
  ASSERT_TRUE(r.ReadByte(T("Byte"), &by, 0));
  // A byte keeps the low eight bits of the number: 300 - 256 = 44.
  EXPECT_EQ(by, 44);
  bool b = false;
  // A bool is read as a number, so 2 counts as true, while the word "true" in the next element
  // does not convert.
  ASSERT_TRUE(r.ReadBool(T("B1"), &b, false));
  EXPECT_TRUE(b);
  EXPECT_FALSE(r.ReadBool(T("B2"), &b, false));
  EXPECT_FALSE(b);
  char c = 0;
  EXPECT_FALSE(r.ReadChar(T("Space"), &c, 'd')) << "the stream skips white space";
  EXPECT_EQ(c, 'd');
  double d = 0;
  // Reaching R shows that B2 and Space were both passed, although neither gave a value.
  ASSERT_TRUE(r.ReadDouble(T("R"), &d, 0));
  // 0.6 has no exact binary form; the comparison holds because the text is rounded to the same
  // double as the literal.
  EXPECT_EQ(d, 0.6);
  ASSERT_TRUE(r.ReadDouble(T("I"), &d, 0));
  EXPECT_EQ(d, 50.0);
  EXPECT_FALSE(r.ReadLong(T("Untyped"), &v, 0)) << "a value needs its type";
}

// Number texts on both sides of the plain decimal form: each read gives what the classic
// locale's stream (integers) or number conversion (reals) gives.
TEST(TaggedXmlFiler, NumberFormsAtTheEdgesOfThePlainForm) {
  // The limits sit one apart: 2147483648 is too large for "int" and 4294967296 for "uint". A minus
  // sign is accepted for "uint" and wraps, so -1 reads as 4294967295. Leading zeros do not mean
  // octal.
  struct IntegerRow {
    const char* type;
    const char* text;
    bool ok;
    // Wide enough for both the lowest signed and the highest unsigned 32-bit value, so one table
    // serves both operations.
    long long value;  // as read into the operation's width
  } integers[] = {
      {"int", "-2147483648", true, -2147483648LL}, {"int", "2147483648", false, 0},
      {"int", "+7", true, 7},                      {"int", " -7", true, -7},
      {"int", "007", true, 7},                     {"int", "-", false, 0},
      {"uint", "4294967295", true, 4294967295LL},  {"uint", "4294967296", false, 0},
      {"uint", "-1", true, 4294967295LL},          {"uint", "12 ", true, 12},
  };
  for (const IntegerRow& row : integers) {
    const std::string doc = std::string("<MFilerTaggedXml><V type=\"") + row.type + "\">" +
                            row.text + "</V></MFilerTaggedXml>";
    // A new reader for each row keeps a failed conversion from affecting the next one.
    MInFilerTaggedXml r(T(doc.c_str()), kRoot);
    long long value = 0;
    bool ok = false;
    // The operation must fit the type attribute; ReadLong on a "uint" element would be refused
    // before its text mattered.
    if (std::string(row.type) == "int") {
      LONG v = 0;
      ok = r.ReadLong(T("V"), &v, 0);
      value = v;
    } else {
      ULONG v = 0;
      ok = r.ReadULong(T("V"), &v, 0);
      value = v;
    }
    EXPECT_EQ(ok, row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(value, row.value) << row.text;
    }
  }
  // A short shares the type "int" with a long but has its own range: 32768 is refused, not cut to
  // its low bits as an oversized byte is.
  struct ShortRow {
    const char* text;
    bool ok;
    int value;
  } shorts[] = {{"32767", true, 32767}, {"32768", false, 0}, {"-32768", true, -32768}};
  for (const ShortRow& row : shorts) {
    const std::string doc =
        std::string("<MFilerTaggedXml><V type=\"int\">") + row.text + "</V></MFilerTaggedXml>";
    MInFilerTaggedXml r(T(doc.c_str()), kRoot);
    SHORT v = 0;
    EXPECT_EQ(r.ReadShort(T("V"), &v, 0), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(v, row.value) << row.text;
    }
  }
  // The two ends of the range differ. 1e400 is too large and reads as infinity with success, while
  // 1e-310 is too small and fails. The last row is the smallest normal double, which still
  // converts.
  struct RealRow {
    const char* text;
    bool ok;
    double value;
  } reals[] = {
      {"1.500000000000000e+000", true, 1.5},
      {"-0.0", true, -0.0},
      {"1e400", true, HUGE_VAL},
      {"1e-310", false, 0.0},
      {" 2.5", true, 2.5},
      {"+2.5", true, 2.5},
      {"2.5x", true, 2.5},
      {"inf", true, HUGE_VAL},
      {"1.#INF", true, HUGE_VAL},
      {"x", false, 0.0},
      {"2.2250738585072014e-308", true, 2.2250738585072014e-308},
  };
  for (const RealRow& row : reals) {
    const std::string doc =
        std::string("<MFilerTaggedXml><V type=\"float\">") + row.text + "</V></MFilerTaggedXml>";
    MInFilerTaggedXml r(T(doc.c_str()), kRoot);
    double d = 7.0;
    EXPECT_EQ(r.ReadDouble(T("V"), &d, 7.0), row.ok) << row.text;
    // No row expects 7.0 as its value, so a default cannot pass for a converted number.
    EXPECT_EQ(d, row.ok ? row.value : 7.0) << row.text;
    // -0.0 and 0.0 compare equal, so the check above cannot see a lost sign. The "-0.0" row is the
    // one that gets here.
    if (row.ok && row.value == 0.0) {
      EXPECT_TRUE(std::signbit(d)) << row.text;
    }
  }
}

// Unlike a value read, BeginGroup looks past elements that do not match, but only forward from the
// position. An element with a type attribute is a value and does not count as a group, even under
// the right name.
TEST(TaggedXmlFiler, GroupsAreSearchedForward) {
  const char* doc =
      "<MFilerTaggedXml><A type=\"int\">1</A><G type=\"int\">0</G><Other/>"
      "<G><V type=\"int\">7</V></G><After type=\"int\">9</After></MFilerTaggedXml>";
  MInFilerTaggedXml r(T(doc), kRoot);
  MFilerTagged in(&r, nullptr);
  LONG v = 0;
  EXPECT_FALSE(in.BeginGroup(T("Missing")));
  ASSERT_TRUE(in.ReadLong(T("A"), &v, 0)) << "a failed BeginGroup keeps the position";
  EXPECT_EQ(v, 1);
  ASSERT_TRUE(in.BeginGroup(T("G"))) << "skips the typed G and Other";
  ASSERT_TRUE(in.ReadLong(T("V"), &v, 0));
  EXPECT_EQ(v, 7);
  ASSERT_TRUE(in.EndGroup());
  // EndGroup leaves the position on the group itself, so the next element is the one that follows
  // it.
  ASSERT_TRUE(in.ReadLong(T("After"), &v, 0));
  EXPECT_EQ(v, 9);
}

// A member read that fails inside a group leaves the position inside it; EndGroup still brings
// the reader back, so the enclosing document reads on.
TEST(TaggedXmlFiler, FailedMemberReadDoesNotDerailTheEnclosingDocument) {
  MOutFilerTaggedXml w(kRoot);
  MFilerTagged out(nullptr, &w);
  out.BeginGroup(T("Profile"));
  out.WriteString(T("Name"), T("p"));
  out.WriteLong(T("Power"), 3);
  out.EndGroup();
  out.WriteLong(T("Selected"), 4);
  MString text;
  ASSERT_TRUE(w.GetDocument(&text));

  MInFilerTaggedXml r(text, kRoot);
  MFilerTagged in(&r, nullptr);
  ASSERT_TRUE(in.BeginGroup(T("Profile")));
  LONG v = 0;
  // Name is a string, so the read is refused and the position stays before it. That makes the read
  // of Power fail too, since Name is still the next element.
  EXPECT_FALSE(in.ReadLong(T("Name"), &v, 0));
  EXPECT_FALSE(in.ReadLong(T("Power"), &v, 0));
  ASSERT_TRUE(in.EndGroup());
  ASSERT_TRUE(in.ReadLong(T("Selected"), &v, 0));
  EXPECT_EQ(v, 4);
}

// An invalid reader can still be called: each operation returns false. A value read still assigns
// its default, whereas ReadSubDocument, which takes none, leaves the caller's string as it was.
TEST(TaggedXmlFiler, InvalidReaders) {
  struct Case {
    const char* name;
    const char* text;
    const char* nameSpace;
  };
  const Case cases[] = {
      {"not well-formed", "<MFilerTaggedXml><A></MFilerTaggedXml>", ""},
      {"two top-level elements", "<MFilerTaggedXml/><MFilerTaggedXml/>", ""},
      {"another root", "<Other/>", ""},
      {"namespace missing", "<MFilerTaggedXml/>", "urn:x"},
      {"namespace differs", "<MFilerTaggedXml xmlns=\"urn:y\"/>", "urn:x"},
      {"empty text", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MInFilerTaggedXml r(T(c.text), kRoot, T(c.nameSpace));
    EXPECT_FALSE(r.IsValid());
    LONG v = 0;
    EXPECT_FALSE(r.ReadLong(T("A"), &v, 6));
    EXPECT_EQ(v, 6);
    EXPECT_FALSE(r.BeginGroup(T("A")));
    EXPECT_FALSE(r.EndGroup());
    MString s = T("keep");
    EXPECT_FALSE(r.ReadSubDocument(T("A"), &s));
    EXPECT_TRUE(s == T("keep"));
  }
  MInFilerTaggedXml ok(T("<MFilerTaggedXml xmlns=\"urn:x\"/>"), kRoot, T("urn:x"));
  EXPECT_TRUE(ok.IsValid());
  MInFilerTaggedXml any(T("<MFilerTaggedXml xmlns=\"urn:y\"/>"), kRoot);
  EXPECT_TRUE(any.IsValid()) << "no namespace asked, none compared";
}

// Writing a sub-document puts the content of its root under the new tag and drops its declaration
// and root element. Reading wraps that content in the declaration and the reader's root name
// again, so the result is a complete document that another reader can open.
TEST(TaggedXmlFiler, SubdocumentsRoundTrip) {
  MOutFilerTaggedXml inner(kRoot);
  inner.WriteLong(T("X"), 1);
  inner.BeginGroup(T("G"));
  // The escaped character must survive nesting: it stays &lt; in the outer text and is not escaped
  // a second time.
  inner.WriteString(T("S"), T("a<b"));
  inner.EndGroup();
  MString innerText;
  ASSERT_TRUE(inner.GetDocument(&innerText));

  MOutFilerTaggedXml w(kRoot);
  ASSERT_TRUE(w.WriteSubDocument(T("Sub"), innerText));
  ASSERT_TRUE(w.WriteLong(T("After"), 2)) << "the sub-document element is not entered";
  // Text that is not a well-formed document is refused whole; no "Bad" element, not even an empty
  // one, appears in the text compared below.
  EXPECT_FALSE(w.WriteSubDocument(T("Bad"), T("<a><b></a>")));
  EXPECT_FALSE(w.WriteSubDocument(T("Bad"), T("no markup")));
  EXPECT_EQ(Document(w),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<MFilerTaggedXml>\n"
            "<Sub>\n"
            "<X type=\"int\">1</X>\n"
            "<G>\n"
            "<S type=\"string\">a&lt;b</S>\n"
            "</G>\n"
            "</Sub>\n"
            "<After type=\"int\">2</After>\n"
            "</MFilerTaggedXml>\n");

  MString text;
  ASSERT_TRUE(w.GetDocument(&text));
  MInFilerTaggedXml r(text, kRoot);
  MString sub;
  // The failed search leaves both the string and the position alone, so Sub can still be read
  // next.
  EXPECT_FALSE(r.ReadSubDocument(T("Missing"), &sub));
  EXPECT_EQ(sub.GetLength(), 0);
  ASSERT_TRUE(r.ReadSubDocument(T("Sub"), &sub));
  EXPECT_EQ(Utf8(sub), Utf8(innerText)) << "the group's content verbatim, line feeds included";
  LONG v = 0;
  ASSERT_TRUE(r.ReadLong(T("After"), &v, 0)) << "the position stands on the sub-document";
  EXPECT_EQ(v, 2);

  // The extracted text gets a reader of its own, whose position is independent of r.
  MInFilerTaggedXml back(sub, kRoot);
  MFilerTagged in(&back, nullptr);
  MString s;
  ASSERT_TRUE(in.ReadLong(T("X"), &v, 0));
  ASSERT_TRUE(in.BeginGroup(T("G")));
  ASSERT_TRUE(in.ReadString(T("S"), &s, MString()));
  EXPECT_TRUE(s == T("a<b"));
}

}  // namespace
