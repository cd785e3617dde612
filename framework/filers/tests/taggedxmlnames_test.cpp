// Tags that are not XML names (leading digits, spaces, markup characters, a leading "_") get
// element names that the reader maps the same way; tags that are names stay as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/core/mguid.h"
#include "framework/core/mstring.h"
#include "framework/filers/mfilertagged.h"
#include "framework/filers/mtaggedxmlfiler.h"
#include "framework/filers/mtaggedxmlfilerin.h"
#include "platform/chars/utf.h"
#include "framework/core/tests/support/testtext.h"

namespace {

using testtext::T;

using testtext::Utf8;

const MString kDocumentRoot = T("MFilerTaggedXml");

MString WrittenDocument(const MOutFilerTaggedXml& w) {
  MString text;
  EXPECT_TRUE(w.GetDocument(&text));
  return text;
}

// The sixteen element tags under which a 4x4 transform writes itself: "00" to "33".
MString ElementTag(int i) {
  const char tag[] = {static_cast<char>('0' + i / 4), static_cast<char>('0' + i % 4), 0};
  return T(tag);
}

TEST(TaggedXmlNames, TransformAndVersionedGuidRoundTrip) {
  GUID g{};
  g.Data1 = 0x12345678;
  g.Data2 = 0x9ABC;
  g.Data3 = 0xDEF0;
  for (int i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(0x11 * (i + 1));
  const MGuidVersioned guid(MGuid(g), 7);

  MOutFilerTaggedXml w(kDocumentRoot);
  MFilerTagged out(nullptr, &w);
  ASSERT_TRUE(out.BeginGroup(T("Pose")));
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(out.WriteDouble(ElementTag(i), 0.5 * i - 3));
  ASSERT_TRUE(out.EndGroup());
  ASSERT_TRUE(guid.Write(out, T("Device")));
  ASSERT_TRUE(out.BeginGroup(T("Mirror H")));
  ASSERT_TRUE(out.WriteLong(T("Column Increment"), -4));
  ASSERT_TRUE(out.EndGroup());
  ASSERT_TRUE(out.WriteLong(T("After"), 9));
  const MString text = WrittenDocument(w);

  MInFilerTaggedXml r(text, kDocumentRoot);
  ASSERT_TRUE(r.IsValid()) << Utf8(text);
  MFilerTagged in(&r, nullptr);
  ASSERT_TRUE(in.BeginGroup(T("Pose")));
  for (int i = 0; i < 16; ++i) {
    double v = 100;
    EXPECT_TRUE(in.ReadDouble(ElementTag(i), &v, 100)) << i;
    EXPECT_EQ(v, 0.5 * i - 3) << i;
  }
  ASSERT_TRUE(in.EndGroup());
  MGuidVersioned back;
  EXPECT_TRUE(back.Read(in, T("Device"), MGuidVersioned()));
  EXPECT_TRUE(back == guid);
  ASSERT_TRUE(in.BeginGroup(T("Mirror H")));
  LONG v = 0;
  EXPECT_TRUE(in.ReadLong(T("Column Increment"), &v, 0));
  EXPECT_EQ(v, -4);
  ASSERT_TRUE(in.EndGroup());
  EXPECT_TRUE(in.ReadLong(T("After"), &v, 0));
  EXPECT_EQ(v, 9);
}

struct NameCase {
  MString tag;
  const char* name;  // the element name, UTF-8
};

std::vector<NameCase> NameCases() {
  std::vector<NameCase> cases = {
      // XML names stay as they are.
      {T("Version"), "Version"},
      {T("VideoWin_x1"), "VideoWin_x1"},
      {T("a_x0020_b"), "a_x0020_b"},
      {T("a-b.c9"), "a-b.c9"},
      {T("x:y"), "x:y"},
      {T("Gr\xC3\xB6\xC3\x9F" "e"), "Gr\xC3\xB6\xC3\x9F" "e"},
      // Everything else is escaped behind a leading "_".
      {T("00"), "_00"},
      {T("33"), "_33"},
      {T("Base GUID"), "_Base_x0020_GUID"},
      {T("a b"), "_a_x0020_b"},
      {T("_00"), "__x005F_00"},
      {T("_"), "__x005F_"},
      {T(""), "_"},
      {T("-a"), "_-a"},
      {T(".5"), "_.5"},
      {T("Max_U V"), "_Max_x005F_U_x0020_V"},
      {T("a<b&c>\"d'"), "_a_x003C_b_x0026_c_x003E__x0022_d_x0027_"},
      {T("a/b=c?!"), "_a_x002F_b_x003D_c_x003F__x0021_"},
      {T("tab\there\n"), "_tab_x0009_here_x000A_"},
      {T("1\xF0\x9F\x98\x80"), "_1\xF0\x9F\x98\x80"},
      {T("\xF0\x9F\x98\x80 x"), "_\xF0\x9F\x98\x80_x0020_x"},
      {T("a\xC2\xA0" "b"), "_a_x00A0_b"},
  };
#ifdef QUORIN_WIDE
  // Unpaired surrogates are escaped by their unit, apart from the replacement character.
  cases.push_back({MString(u"\xD800"), "__xD800_"});
  cases.push_back({MString(u"\xDC00" "a"), "__xDC00_a"});
  cases.push_back({MString(u"\xFFFD"), "\xEF\xBF\xBD"});
#else
  // Bytes outside any UTF-8 character (an overlong "A" included) are escaped by their value.
  cases.push_back({MString("\xFF"), "__xFF_"});
  cases.push_back({MString("\xC1\x81"), "__xC1__x81_"});
  cases.push_back({MString("A"), "A"});
#endif
  return cases;
}

TEST(TaggedXmlNames, AwkwardTagsAsValuesGroupsAndSubdocuments) {
  MOutFilerTaggedXml inner(kDocumentRoot);
  ASSERT_TRUE(inner.WriteLong(T("1 inner"), 5));
  const MString innerText = WrittenDocument(inner);

  for (const NameCase& c : NameCases()) {
    SCOPED_TRACE(c.name);
    const std::string name = c.name;
    MOutFilerTaggedXml w(kDocumentRoot);
    ASSERT_TRUE(w.WriteLong(c.tag, 1));
    ASSERT_TRUE(w.BeginGroup(c.tag));
    ASSERT_TRUE(w.WriteLong(c.tag, 2));
    ASSERT_TRUE(w.EndGroup());
    ASSERT_TRUE(w.WriteSubDocument(c.tag, innerText));
    const MString text = WrittenDocument(w);
    EXPECT_EQ(Utf8(text),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MFilerTaggedXml>\n<" + name +
                  " type=\"int\">1</" + name + ">\n<" + name + ">\n<" + name + " type=\"int\">2</" +
                  name + ">\n</" + name + ">\n<" + name + ">\n<_1_x0020_inner type=\"int\">5</" +
                  "_1_x0020_inner>\n</" + name + ">\n</MFilerTaggedXml>\n");

    MInFilerTaggedXml r(text, kDocumentRoot);
    ASSERT_TRUE(r.IsValid());
    LONG v = 0;
    EXPECT_TRUE(r.ReadLong(c.tag, &v, 0));
    EXPECT_EQ(v, 1);
    ASSERT_TRUE(r.BeginGroup(c.tag));
    EXPECT_TRUE(r.ReadLong(c.tag, &v, 0));
    EXPECT_EQ(v, 2);
    ASSERT_TRUE(r.EndGroup());
    MString sub;
    ASSERT_TRUE(r.ReadSubDocument(c.tag, &sub));
    MInFilerTaggedXml back(sub, kDocumentRoot);
    EXPECT_TRUE(back.ReadLong(T("1 inner"), &v, 0));
    EXPECT_EQ(v, 5);
  }
}

// No two tags share an element name: a value written under one tag is never read under another,
// neither as a value nor as a group.
TEST(TaggedXmlNames, DifferentTagsNeverMeet) {
  const std::vector<NameCase> cases = NameCases();
  for (const NameCase& written : cases) {
    MOutFilerTaggedXml w(kDocumentRoot);
    ASSERT_TRUE(w.WriteLong(written.tag, 1));
    ASSERT_TRUE(w.BeginGroup(written.tag));
    ASSERT_TRUE(w.EndGroup());
    const MString text = WrittenDocument(w);
    for (const NameCase& read : cases) {
      if (&read == &written) continue;
      SCOPED_TRACE(std::string(written.name) + " read as " + read.name);
      MInFilerTaggedXml r(text, kDocumentRoot);
      LONG v = 0;
      EXPECT_FALSE(r.ReadLong(read.tag, &v, 0));
      EXPECT_FALSE(r.BeginGroup(read.tag));
    }
  }
}

}  // namespace
