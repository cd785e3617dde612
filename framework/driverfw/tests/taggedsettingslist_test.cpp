// Tagged settings lists: versions, defaults, nested lists and whole settings documents.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/tests/support/testtext.h"
#include "framework/driverfw/mtaggedsettingslist.h"
#include "framework/driverfw/tests/support/flatxml.h"

namespace {

using drivertest::Flat;
using testtext::T;
using testtext::Utf8;

// Nested in Outer with a version of its own: it writes 1 inside its group while Outer writes 2.
class Inner : public MTaggedSettingsListWithVer<Inner, 1> {
 public:
  ULONG count = 5;
  static void RegisterSettings(Registrar& r) { r.Add(_T("Count"), &Inner::count); }
};

// Has one setting of each of several types. The order of registration is the order in the written
// document, so moving a line here changes the text the first test expects.
class Outer : public MTaggedSettingsListWithVer<Outer, 2> {
 public:
  double rate = 55.0;
  MString name = _T("arm");
  bool flag = true;
  LONG offset = -3;
  USHORT port = 7;
  Inner inner;
  ULONG legacy = 0;
  static void RegisterSettings(Registrar& r) {
    r.Add(_T("Rate"), &Outer::rate);
    r.Add(_T("Name"), &Outer::name);
    // The one setting with a declared default. The tests rely on this to tell a setting that falls
    // back to its default from those that keep their present value.
    r.AddWithDefault(_T("Flag"), &Outer::flag, true);
    r.Add(_T("Offset"), &Outer::offset);
    r.Add(_T("Port"), &Outer::port, 2);  // the current version: a current setting
    r.Add(_T("Inner"), &Outer::inner);
    r.Add(_T("Legacy"), &Outer::legacy, 1);  // read only from version 1 documents
  }
};

class Bytes : public MTaggedSettingsListWithVer<Bytes, 1> {
 public:
  BYTE button = 1;
  static void RegisterSettings(Registrar& r) { r.Add(_T("Button"), &Bytes::button); }
};

// Version 1 held a flag that version 2 dropped.
class Moved : public MTaggedSettingsListWithVer<Moved, 2> {
 public:
  ULONG kept = 3;
  static void RegisterSettings(Registrar& r) {
    r.Add(_T("Kept"), &Moved::kept);
    r.AddObsolete(_T("Dropped"), true, 1);
    // Kept is registered a second time because the first entry serves the current version only. A
    // version 1 document is read through the two entries marked 1, Dropped and then Kept.
    r.Add(_T("Kept"), &Moved::kept, 1);
  }
};

class Empty : public MTaggedSettingsListWithVer<Empty, 1> {
 public:
  static void RegisterSettings(Registrar&) {}
};

// Wraps the body in the root and the group S, so the lists must be read and written under the name
// S to match.
std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><MFilerTaggedXml><S>" + body +
         "</S></MFilerTaggedXml>";
}

TEST(TaggedSettingsList, WritesVersionThenSettingsInOrder) {
  Outer outer;
  MString xml;
  ASSERT_TRUE(outer.WriteXML(xml, T("S")));
  // The rate 55.0 appears with 16 significant digits and a three-digit exponent. Port is written
  // because its version, 2, is the current one, while Legacy belongs to version 1 and is absent.
  EXPECT_EQ(Flat(xml),
            Document("<Version type=\"uint\">2</Version><Rate type=\"float\">5.500000000000000e+001"
                     "</Rate><Name type=\"string\">arm</Name><Flag type=\"bool\">1</Flag>"
                     "<Offset type=\"int\">-3</Offset><Port type=\"uint\">7</Port><Inner>"
                     "<Version type=\"uint\">1</Version><Count type=\"uint\">5</Count></Inner>"));
}

TEST(TaggedSettingsList, AByteIsWrittenAndReadAsAByte) {
  Bytes written;
  written.button = 255;
  MString xml;
  ASSERT_TRUE(written.WriteXML(xml, T("S")));
  EXPECT_EQ(Flat(xml),
            Document("<Version type=\"uint\">1</Version><Button type=\"byte\">255</Button>"));
  Bytes read;
  ASSERT_TRUE(read.ReadXML(xml, T("S")));
  EXPECT_EQ(read.button, 255);
  // The element has the right name and a value that fits a byte, so only its type can make the
  // read fail. The 255 from the read before must survive.
  const std::string other =
      Document("<Version type=\"uint\">1</Version><Button type=\"uint\">2</Button>");
  EXPECT_FALSE(read.ReadXML(T(other.c_str()), T("S"))) << "another type is not a byte";
  EXPECT_EQ(read.button, 255) << "the source's value stays";
}

TEST(TaggedSettingsList, RoundTripRestoresEveryValue) {
  Outer written;
  // One third has no exact binary form, so this checks the digits written: 3.333333333333333e-001
  // reads back as the same double, and the comparison below can be exact.
  written.rate = 1.0 / 3.0;
  // The ampersand and the angle bracket have to be escaped in XML and restored on reading.
  written.name = T("x & <y>");
  written.flag = false;
  written.offset = 12;
  written.port = 65535;
  written.inner.count = 9;
  MString xml;
  ASSERT_TRUE(written.WriteXML(xml, T("S")));
  Outer read;
  ASSERT_TRUE(read.ReadXML(xml, T("S")));
  EXPECT_EQ(read.rate, written.rate);
  EXPECT_EQ(Utf8(read.name), "x & <y>");
  EXPECT_FALSE(read.flag);
  EXPECT_EQ(read.offset, 12);
  EXPECT_EQ(read.port, 65535);
  EXPECT_EQ(read.inner.count, 9u);
}

TEST(TaggedSettingsList, EmptyListWritesOnlyItsVersion) {
  Empty empty;
  MString xml;
  ASSERT_TRUE(empty.WriteXML(xml, T("S")));
  EXPECT_EQ(Flat(xml), Document("<Version type=\"uint\">1</Version>"));
  // An element that no setting registered does not make the read fail.
  EXPECT_TRUE(empty.ReadXML(T(Document("<Version type=\"uint\">1</Version><Other type=\"int\">1"
                                       "</Other>")),
                            T("S")));
}

TEST(TaggedSettingsList, OtherVersionsChangeNothing) {
  // One version below and one above those Outer registers. The Rate element is valid, so a rate of
  // 2 would show that the version had not stopped the read.
  for (const char* version : {"0", "3"}) {
    Outer outer;
    outer.rate = 1.0;
    EXPECT_FALSE(outer.ReadXML(T(Document(std::string("<Version type=\"uint\">") + version +
                                          "</Version><Rate type=\"float\">2</Rate>")),
                               T("S")));
    EXPECT_EQ(outer.rate, 1.0) << version;
  }
  Outer outer;
  EXPECT_FALSE(outer.ReadXML(T(Document("<Rate type=\"float\">2</Rate>")), T("S")));
  EXPECT_EQ(outer.rate, 55.0) << "no version: nothing read";
}

TEST(TaggedSettingsList, OlderVersionReadsItsOwnSettings) {
  Outer outer;
  // Rate, Name and the other current settings are missing, yet the read succeeds, because a
  // version 1 document is asked only for Legacy.
  EXPECT_TRUE(outer.ReadXML(T(Document("<Version type=\"uint\">1</Version><Legacy type=\"uint\">4"
                                       "</Legacy>")),
                            T("S")));
  EXPECT_EQ(outer.legacy, 4u);
  EXPECT_EQ(outer.rate, 55.0);
}

TEST(TaggedSettingsList, AnObsoleteSettingIsReadAndDroppedAndItsVersionWrittenNoMore) {
  Moved moved;
  EXPECT_TRUE(moved.ReadXML(T(Document("<Version type=\"uint\">1</Version><Dropped type=\"bool\">0"
                                       "</Dropped><Kept type=\"uint\">8</Kept>")),
                            T("S")));
  EXPECT_EQ(moved.kept, 8u);
  // Without Dropped the read reports failure, yet Kept is still taken: the 9 turns up in the
  // document written below.
  EXPECT_FALSE(moved.ReadXML(T(Document("<Version type=\"uint\">1</Version><Kept type=\"uint\">9"
                                        "</Kept>")),
                             T("S")))
      << "a version-1 document without it";
  MString xml;
  ASSERT_TRUE(moved.WriteXML(xml, T("S")));
  EXPECT_EQ(Flat(xml), Document("<Version type=\"uint\">2</Version><Kept type=\"uint\">9</Kept>"));
}

TEST(TaggedSettingsList, MissingElementFailsButTheRestIsRead) {
  Outer outer;
  // Flag and offset start away from their declared and initial values, so the checks can tell a
  // value that was read or defaulted from one left alone. Offset comes after the missing Name and
  // Flag, and its 8 shows that reading went on past them.
  outer.flag = false;
  outer.offset = 100;
  EXPECT_FALSE(outer.ReadXML(T(Document("<Version type=\"uint\">2</Version><Rate type=\"float\">2"
                                        "</Rate><Offset type=\"int\">8</Offset>")),
                             T("S")));
  EXPECT_EQ(outer.rate, 2.0);
  EXPECT_EQ(outer.offset, 8);
  EXPECT_EQ(Utf8(outer.name), "arm") << "a missing reference keeps its value";
  EXPECT_TRUE(outer.flag) << "a missing setting with a declared default takes it";
}

TEST(TaggedSettingsList, WrongTypeOfTheFirstSettingStopsEveryLaterOne) {
  Outer outer;
  // Unlike a missing element, one of the wrong type ends the read: Name is well formed, but "new"
  // is not taken.
  EXPECT_FALSE(outer.ReadXML(T(Document("<Version type=\"uint\">2</Version><Rate type=\"string\">2"
                                        "</Rate><Name type=\"string\">new</Name>")),
                             T("S")));
  EXPECT_EQ(outer.rate, 55.0);
  EXPECT_EQ(Utf8(outer.name), "arm");
}

TEST(TaggedSettingsList, MissingNestedGroupKeepsItsValuesAndTheReadsAround) {
  Outer outer;
  // The 3 differs from Inner's initial 5, so a reset of the missing group would show. The other
  // current settings are present, which leaves Inner as the sole cause of the failure.
  outer.inner.count = 3;
  EXPECT_FALSE(
      outer.ReadXML(T(Document("<Version type=\"uint\">2</Version><Rate type=\"float\">2"
                               "</Rate><Name type=\"string\">n</Name><Flag type=\"bool\">0"
                               "</Flag><Offset type=\"int\">1</Offset><Port type=\"uint\">2"
                               "</Port>")),
                    T("S")));
  EXPECT_EQ(outer.inner.count, 3u);
  EXPECT_EQ(outer.port, 2);
}

TEST(TaggedSettingsList, SetDefaultsWithoutSourceResetsOnlyDeclaredDefaults) {
  Outer outer;
  outer.flag = false;
  outer.rate = 9.0;
  // Flag returns to its declared true, while rate has no declared default and keeps 9.0.
  outer.SetDefaults();
  EXPECT_TRUE(outer.flag);
  EXPECT_EQ(outer.rate, 9.0);
  Outer other;
  other.rate = 1.5;
  other.inner.count = 8;
  // With a source, values are taken from it even where no default is declared, down into the
  // nested list.
  outer.SetDefaults(&other);
  EXPECT_EQ(outer.rate, 1.5);
  EXPECT_EQ(outer.inner.count, 8u);
}

TEST(TaggedSettingsList, CopiesAreMemberwise) {
  Outer outer;
  outer.name = T("copied");
  Outer copy = outer;
  MString a;
  MString b;
  ASSERT_TRUE(outer.WriteXML(a, T("S")));
  ASSERT_TRUE(copy.WriteXML(b, T("S")));
  // Comparing the documents covers the written settings; legacy is not among them.
  EXPECT_EQ(Flat(a), Flat(b));
}

}  // namespace
