// Purpose: the XML archive's document (the root, CR LF after each element, the kinds' texts,
// "ref" of unnamed values, rewriting in place), its lookups, objects by class id, Open, Close
// and SetContents with their error chains; the mends: the last references start again with
// each document, a write needs a document element, an object is made only of a registered
// class of the expected kind. The expected documents are written out by hand from the format.
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "framework/k/kerrors.h"
#include "framework/k/testing/errortree.h"
#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/testobjects.h"
#include "platform/files/path.h"
#include "platform/files/root.h"

namespace {

using ktest::Circle;
using ktest::Point;
using ktest::Shape;

std::vector<int> XmlTree() { return ktest::ErrorCodes(); }

// Called before a step whose codes are then compared with XmlTree, so that the tree holds nothing
// from earlier calls.
void XmlClearTree() { KErrorHandler::GetForCurrentThread()->Clear(); }

// The expected documents are put together from kRoot, the elements and kEnd. A root without
// children is written in the empty form instead, so these two do not fit a document that has just
// been made.
const std::string kRoot = "<KArchiveXML version=\"2.0\">\r\n";
const std::string kEnd = "</KArchiveXML>\r\n";

// A writable archive in memory holding the new document.
std::unique_ptr<KArchiveXML> NewArchive() {
  auto archive = std::make_unique<KArchiveXML>();
  // ASSERT_EQ cannot be used here: it returns without a value, which a function with a result does
  // not allow.
  EXPECT_EQ(archive->SetContents("", false), 0);
  return archive;
}

// Reads in binary mode so that CR LF arrives unchanged for the comparisons. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::string& windowsPath) {
  std::ifstream in(platform::MapPath(windowsPath), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces what the file held. The stream closes on return, so an archive may open the file right
// after the call.
void WriteFile(const std::string& windowsPath, const std::string& bytes) {
  std::ofstream out(platform::MapPath(windowsPath), std::ios::binary);
  out << bytes;
}

bool Exists(const std::string& windowsPath) {
  return std::filesystem::exists(platform::MapPath(windowsPath));
}

// A folder of the test's platform root for archive files.
const char* const kFile = "C:\\Temp\\archive.xml";
void MakeFolder() { std::filesystem::create_directories(platform::MapPath("C:\\Temp")); }

TEST(XmlArchive, NewDocumentIsTheRootInTheEmptyFormWithCrLf) {
  KArchiveXML archive;
  EXPECT_EQ(archive.GetArchiveType(), "XML");
  // An archive that has no document yet counts as read only; the second argument of SetContents
  // then sets the flag, here to false.
  EXPECT_TRUE(archive.IsReadOnly());
  // An empty text asks for a new document and is no error, while an empty file makes Open fail.
  EXPECT_EQ(archive.SetContents("", false), 0);
  EXPECT_EQ(archive.GetContents(), "<KArchiveXML version=\"2.0\"/>\r\n");
  EXPECT_FALSE(archive.IsReadOnly());
  EXPECT_EQ(archive.GetText(), archive.GetContents());
}

TEST(XmlArchive, UnnamedValuesCarryRefAndReadBackInOrder) {
  auto archive = NewArchive();
  EXPECT_EQ(archive->WriteObject("", 7), 0);
  EXPECT_EQ(archive->WriteObject("", 8), 0);
  EXPECT_EQ(archive->GetContents(),
            kRoot + "<INT ref=\"1\">7</INT>\r\n<INT ref=\"2\">8</INT>\r\n" + kEnd);
  int value = 0;
  // Each unnamed read moves on to the next unnamed value, so 7 and then 8 come back. The third
  // read finds none, and value keeps the 8.
  EXPECT_EQ(archive->ReadObject("", &value), 0);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(archive->ReadObject("", &value), 0);
  EXPECT_EQ(value, 8);
  XmlClearTree();
  EXPECT_EQ(archive->ReadObject("", &value), 1113);
  EXPECT_EQ(XmlTree(), std::vector<int>{1113});
  EXPECT_EQ(value, 8);
}

TEST(XmlArchive, TextsOfTheKinds) {
  auto archive = NewArchive();
  EXPECT_EQ(archive->WriteObject("c", static_cast<char>(-1)), 0);
  EXPECT_EQ(archive->WriteObject("uc", static_cast<unsigned char>(255)), 0);
  EXPECT_EQ(archive->WriteObject("s", static_cast<short>(-32768)), 0);
  EXPECT_EQ(archive->WriteObject("us", static_cast<unsigned short>(65535)), 0);
  EXPECT_EQ(archive->WriteObject("u", UINT_MAX), 0);
  EXPECT_EQ(archive->WriteObject("l", -5L), 0);
  EXPECT_EQ(archive->WriteObject("ul", 4294967295UL), 0);
  // A double is written with up to 15 significant digits and a float with 6, without trailing
  // zeros: 0.1 stays short and a third fills all its places.
  EXPECT_EQ(archive->WriteObject("d", 0.1), 0);
  EXPECT_EQ(archive->WriteObject("third", 1.0 / 3.0), 0);
  EXPECT_EQ(archive->WriteObject("f", 1.0f / 3.0f), 0);
  EXPECT_EQ(archive->WriteObject("b", true), 0);
  // A string literal converts to bool sooner than to std::string, so the expected document also
  // shows that the text, and not the word true, is written.
  EXPECT_EQ(archive->WriteObject("t", "a<b&c>d"), 0);
  EXPECT_EQ(archive->GetContents(),
            kRoot +
                "<c>-1</c>\r\n<uc>255</uc>\r\n<s>-32768</s>\r\n<us>65535</us>\r\n"
                "<u>4294967295</u>\r\n<l>-5</l>\r\n<ul>4294967295</ul>\r\n<d>0.1</d>\r\n"
                "<third>0.333333333333333</third>\r\n<f>0.333333</f>\r\n<b>true</b>\r\n"
                "<t>a&lt;b&amp;c&gt;d</t>\r\n" +
                kEnd);
  char c = 0;
  unsigned char uc = 0;
  short s = 0;
  unsigned short us = 0;
  unsigned int u = 0;
  long l = 0;
  unsigned long ul = 0;
  double d = 0;
  float f = 0;
  bool b = false;
  std::string t;
  EXPECT_EQ(archive->ReadObject("c", &c), 0);
  EXPECT_EQ(c, -1);
  EXPECT_EQ(archive->ReadObject("uc", &uc), 0);
  EXPECT_EQ(uc, 255);
  EXPECT_EQ(archive->ReadObject("s", &s), 0);
  EXPECT_EQ(s, -32768);
  EXPECT_EQ(archive->ReadObject("us", &us), 0);
  EXPECT_EQ(us, 65535);
  EXPECT_EQ(archive->ReadObject("u", &u), 0);
  EXPECT_EQ(u, UINT_MAX);
  EXPECT_EQ(archive->ReadObject("l", &l), 0);
  EXPECT_EQ(l, -5);
  EXPECT_EQ(archive->ReadObject("ul", &ul), 0);
  EXPECT_EQ(ul, 4294967295UL);
  EXPECT_EQ(archive->ReadObject("d", &d), 0);
  EXPECT_EQ(d, 0.1);
  EXPECT_EQ(archive->ReadObject("f", &f), 0);
  // The digits beyond the sixth were lost in writing, so the value is compared with what the
  // stored text means and not with 1.0f / 3.0f.
  EXPECT_EQ(f, 0.333333f);
  EXPECT_EQ(archive->ReadObject("b", &b), 0);
  EXPECT_TRUE(b);
  EXPECT_EQ(archive->ReadObject("t", &t), 0);
  EXPECT_EQ(t, "a<b&c>d");
}

TEST(XmlArchive, ConversionsOfReadTexts) {
  KArchiveXML archive;
  // The texts are read leniently: none of the reads below fails, whatever the element holds, so a
  // caller gets no error for a text that is not of the wanted kind.
  ASSERT_EQ(archive.SetContents("<KArchiveXML version=\"2.0\"><a>True</a><b>1</b><c>yes</c><d/>"
                                "<e>  -12abc</e><f>x</f><g>300</g><h>4294967296</h>"
                                "<i>1.5e3z</i></KArchiveXML>",
                                true),
            0);
  bool flag = false;
  EXPECT_EQ(archive.ReadObject("a", &flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(archive.ReadObject("b", &flag), 0);
  EXPECT_TRUE(flag);
  EXPECT_EQ(archive.ReadObject("c", &flag), 0);
  EXPECT_FALSE(flag);
  // Set to true first, so that the false below must come from reading the empty element.
  flag = true;
  EXPECT_EQ(archive.ReadObject("d", &flag), 0);
  EXPECT_FALSE(flag);
  int n = 5;
  EXPECT_EQ(archive.ReadObject("e", &n), 0);
  // Leading spaces are skipped and reading stops at the first character that is no digit. With no
  // digits at all, as in f, the result is 0 and not the old value.
  EXPECT_EQ(n, -12);
  EXPECT_EQ(archive.ReadObject("f", &n), 0);
  EXPECT_EQ(n, 0);
  unsigned char low = 0;
  EXPECT_EQ(archive.ReadObject("g", &low), 0);
  EXPECT_EQ(low, 300 % 256);
  unsigned int wrapped = 7;
  EXPECT_EQ(archive.ReadObject("h", &wrapped), 0);
  // 4294967296 is 2 to the power 32, so nothing is left of it in 32 bits. The unsigned char above
  // keeps the low 8 bits of its number in the same way, 300 - 256 = 44.
  EXPECT_EQ(wrapped, 0u);
  double d = 0;
  EXPECT_EQ(archive.ReadObject("i", &d), 0);
  EXPECT_EQ(d, 1500.0);
}

TEST(XmlArchive, NamedValuesInAnyOrderTwiceAndMissing) {
  auto archive = NewArchive();
  ASSERT_EQ(archive->WriteObject("first", 1), 0);
  ASSERT_EQ(archive->WriteObject("second", 2), 0);
  int value = 0;
  // A named read searches by name and does not depend on what was read before, so the order is
  // free and a value can be read again.
  EXPECT_EQ(archive->ReadObject("second", &value), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(archive->ReadObject("first", &value), 0);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(archive->ReadObject("first", &value), 0);
  EXPECT_EQ(value, 1);
  XmlClearTree();
  EXPECT_EQ(archive->ReadObject("third", &value), 1113);
  EXPECT_EQ(XmlTree(), std::vector<int>{1113});
  // A null target has its own code, 1112, although the element exists.
  EXPECT_EQ(archive->ReadObject("first", static_cast<int*>(nullptr)), 1112);
  EXPECT_EQ(XmlTree(), std::vector<int>{1112});
}

TEST(XmlArchive, ElementNames) {
  auto archive = NewArchive();
  const std::string before = archive->GetContents();
  // Refused are a digit, hyphen or dot in first place and a blank, slash or colon further on. The
  // same hyphen, dot and digits are accepted after the first character in the second list.
  for (const char* name : {"1abc", "a b", "a/b", "-a", ".a", "a:b"}) {
    XmlClearTree();
    EXPECT_EQ(archive->WriteObject(name, 1), 1144) << name;
    EXPECT_EQ(XmlTree(), std::vector<int>{1144});
    Point point;
    // The object form must test the name before it adds an element, or the document would differ
    // from before.
    EXPECT_EQ(archive->WriteObject(name, &point), 1144) << name;
  }
  EXPECT_EQ(archive->GetContents(), before);
  EXPECT_EQ(archive->GetReferenceCounter(), 0);  // the count rises only after the name test
  for (const char* name : {"_a.b-c9", "Z", "a", "x_1"}) {
    EXPECT_EQ(archive->WriteObject(name, 1), 0) << name;
  }
  EXPECT_TRUE(KArchiveXML::IsValidTagName("abcXYZ019._-"));
  EXPECT_FALSE(KArchiveXML::IsValidTagName("a\xE9"));
}

TEST(XmlArchive, ReadOnlyArchiveRefusesWritesAndCloseWritesNothing) {
  MakeFolder();
  WriteFile(kFile, "<KArchiveXML version=\"2.0\"><a>1</a></KArchiveXML>");
  KArchiveXML archive(kFile);
  ASSERT_EQ(archive.Open(true), 0);
  const std::string before = archive.GetContents();
  XmlClearTree();
  // Reading a, with the same name, would work; it is the flag from Open(true) that refuses the
  // write. The unnamed and object forms below are held to the same rule.
  EXPECT_EQ(archive.WriteObject("a", 2), 1115);
  EXPECT_EQ(XmlTree(), std::vector<int>{1115});
  EXPECT_EQ(archive.WriteObject("", 2.5), 1115);
  Point point;
  EXPECT_EQ(archive.WriteObject("p", &point), 1115);
  EXPECT_EQ(archive.WriteObject("p", point), 1115);
  EXPECT_EQ(archive.GetContents(), before);
  // The file is changed while the archive is open. If Close wrote its document, this text would be
  // gone.
  WriteFile(kFile, "changed");
  EXPECT_EQ(archive.Close(), 0);
  EXPECT_EQ(ReadFile(kFile), "changed");
}

TEST(XmlArchive, RewritingInPlaceKeepsTheOrderAndDropsAttributes) {
  KArchiveXML archive;
  ASSERT_EQ(
      archive.SetContents(kRoot + "<a>1</a>\r\n<b x=\"1\">2</b>\r\n<c>3</c>\r\n" + kEnd, false), 0);
  // An element that exists is filled again where it stands and loses its attribute x; a name not
  // yet in the document, such as d, is added at the end. The order of the writes therefore does
  // not show in the result.
  EXPECT_EQ(archive.WriteObject("b", 20), 0);
  EXPECT_EQ(archive.WriteObject("a", 10), 0);
  EXPECT_EQ(archive.WriteObject("d", 4), 0);
  EXPECT_EQ(archive.GetContents(),
            kRoot + "<a>10</a>\r\n<b>20</b>\r\n<c>3</c>\r\n<d>4</d>\r\n" + kEnd);
  EXPECT_EQ(archive.WriteObject("a", std::string()), 0);  // no text: the empty form
  EXPECT_EQ(archive.GetContents(), kRoot + "<a/>\r\n<b>20</b>\r\n<c>3</c>\r\n<d>4</d>\r\n" + kEnd);
}

TEST(XmlArchive, UnnamedValuesAreRewrittenOnlyUnderTheirRef) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(
                kRoot + "<INT ref=\"1\">7</INT>\r\n<INT ref=\"2\">8</INT>\r\n" + kEnd, false),
            0);
  // The count starts at 0 for the document and rises with each write. An unnamed write then looks
  // for the element whose ref equals the count, so writing the same sequence again replaces the
  // values one by one.
  EXPECT_EQ(archive.WriteObject("", 70), 0);  // count 1: the first
  EXPECT_EQ(archive.WriteObject("", 80), 0);  // count 2: the second
  EXPECT_EQ(archive.WriteObject("", 90), 0);  // count 3: a new one
  EXPECT_EQ(archive.GetContents(), kRoot +
                                       "<INT ref=\"1\">70</INT>\r\n<INT ref=\"2\">80</INT>\r\n" +
                                       "<INT ref=\"3\">90</INT>\r\n" + kEnd);
}

TEST(XmlArchive, ObjectsWithTypeClassIdAndRef) {
  auto archive = NewArchive();
  Point a;
  a.x = 1.5;
  a.n = 3;
  a.label = "first";
  Point b;
  b.x = -2;
  b.n = 4;
  b.label = "second";
  EXPECT_EQ(archive->WriteObject("", &a), 0);
  EXPECT_EQ(archive->WriteObject("", &b), 0);
  EXPECT_EQ(archive->GetDepth(), 0);
  const std::string members1 = "<x>1.5</x>\r\n<n>3</n>\r\n<label>first</label>\r\n";
  const std::string members2 = "<x>-2</x>\r\n<n>4</n>\r\n<label>second</label>\r\n";
  // The members count too, although they are named and show no ref: the first object takes 1 and
  // its three members 2 to 4, so the second object gets 5. Unnamed objects are stored under the
  // tag SETTINGS.
  EXPECT_EQ(archive->GetContents(),
            kRoot + "<SETTINGS type=\"Point\" classID=\"14100\" ref=\"1\">\r\n" + members1 +
                "</SETTINGS>\r\n<SETTINGS type=\"Point\" classID=\"14100\" ref=\"5\">\r\n" +
                members2 + "</SETTINGS>\r\n" + kEnd);
  // The object's own reference is the count before it was written, one less than the 5 in its ref.
  EXPECT_EQ(b.GetArchiveReference(), 4);
  Point first;
  Point second;
  EXPECT_EQ(archive->ReadObject("", first), 0);
  EXPECT_EQ(archive->ReadObject("", second), 0);
  EXPECT_EQ(first.x, 1.5);
  EXPECT_EQ(first.n, 3);
  EXPECT_EQ(first.label, "first");
  EXPECT_EQ(second.x, -2);
  EXPECT_EQ(second.label, "second");
  // Reading and writing go one level down for an object's members and must come back up, or later
  // names would be looked up inside the object.
  EXPECT_EQ(archive->GetDepth(), 0);
}

TEST(XmlArchive, NamedObjectIsRewrittenInPlace) {
  auto archive = NewArchive();
  Point p;
  p.x = 1;
  // Written by reference first and by pointer below; both forms address the same element.
  ASSERT_EQ(archive->WriteObject("p", p), 0);
  ASSERT_EQ(archive->WriteObject("after", 5), 0);
  p.x = 2;
  p.label = "new";
  // The second write replaces the members instead of adding to them, and p stays in front of
  // after.
  ASSERT_EQ(archive->WriteObject("p", &p), 0);
  EXPECT_EQ(archive->GetContents(),
            kRoot +
                "<p type=\"Point\" classID=\"14100\">\r\n<x>2</x>\r\n<n>0</n>\r\n"
                "<label>new</label>\r\n</p>\r\n<after>5</after>\r\n" +
                kEnd);
}

TEST(XmlArchive, ObjectReadsByClassId) {
  auto archive = NewArchive();
  Circle circle;
  circle.name = "c";
  circle.radius = 2.5;
  ASSERT_EQ(archive->WriteObject("shape", &circle), 0);
  const std::string text = archive->GetContents();
  ASSERT_EQ(archive->SetContents(text, true), 0);  // the same document, read only

  KAnyObject* made = nullptr;  // an empty pointer receives the class "classID" names
  EXPECT_EQ(archive->ReadObject("shape", made), 0);
  // The read made the object, so the caller has to delete it.
  std::unique_ptr<KAnyObject> owned(made);
  ASSERT_NE(dynamic_cast<Circle*>(made), nullptr);
  EXPECT_EQ(static_cast<Circle*>(made)->radius, 2.5);

  Shape* typed = nullptr;  // a pointer of a base type receives the derived class
  EXPECT_EQ(archive->ReadObject("shape", typed), 0);
  std::unique_ptr<Shape> ownedTyped(typed);
  ASSERT_NE(dynamic_cast<Circle*>(typed), nullptr);

  Point* foreign = nullptr;  // a registered class that is no Point is refused
  XmlClearTree();
  // The class that classID names is registered but is not derived from Point. The pointer stays
  // null, so there is nothing for the caller to delete.
  EXPECT_EQ(archive->ReadObject("shape", foreign), 1102);
  EXPECT_EQ(foreign, nullptr);
  EXPECT_EQ(XmlTree(), std::vector<int>{1102});

  Point wrong;  // an object of another class
  // Here the object already exists, so the stored class is compared with it: a Point cannot take a
  // Circle's members, which gives 1101 and not 1102.
  EXPECT_EQ(archive->ReadObject("shape", wrong), 1101);
  EXPECT_EQ(XmlTree(), std::vector<int>{1101});
  Circle right;
  EXPECT_EQ(archive->ReadObject("shape", right), 0);
  EXPECT_EQ(right.name, "c");
  EXPECT_EQ(archive->ReadObject("missing", right), 1104);
  EXPECT_EQ(XmlTree(), std::vector<int>{1104});
  // A null address for the pointer has a code of its own, 1103, while a name that is not in the
  // document gives 1104.
  EXPECT_EQ(archive->ReadObject("shape", static_cast<KAnyObject**>(nullptr)), 1103);
}

TEST(XmlArchive, ObjectOfAnUnregisteredOrFailingClass) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(kRoot + "<u type=\"X\" classID=\"14999\"/>\r\n" +
                                    "<v type=\"X\" classID=\"-5\"/>\r\n" +
                                    "<w type=\"Failing\" classID=\"14103\"/>\r\n" + kEnd,
                                true),
            0);
  KAnyObject* made = nullptr;
  // The number 14999 belongs to no registered class and -5 is negative; both end in 1102 without
  // an object.
  EXPECT_EQ(archive.ReadObject("u", made), 1102);
  EXPECT_EQ(archive.ReadObject("v", made), 1102);
  EXPECT_EQ(made, nullptr);
  XmlClearTree();
  EXPECT_EQ(archive.ReadObject("w", made), 1100);
  std::unique_ptr<KAnyObject> owned(made);  // made, then its read failed: the caller's
  EXPECT_NE(made, nullptr);
  // The object's own read records 77 and the archive adds 1100, so the cause stays visible in the
  // tree.
  EXPECT_EQ(XmlTree(), (std::vector<int>{77, 1100}));
  // The depth must return to 0 after a failed read as well, or the next lookup would start inside
  // the failed element.
  EXPECT_EQ(archive.GetDepth(), 0);
}

TEST(XmlArchive, PolymorphicReadTakesTheFirstChildOfTheKind) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(kRoot + "<a classID=\"\"/>\r\n" +
                                    "<b type=\"X\" classID=\"14999\"/>\r\n" +
                                    "<c type=\"Point\" classID=\"14100\"><n>5</n><x>1</x></c>\r\n" +
                                    "<d type=\"Circle\" classID=\"14102\"><radius>3</radius>"
                                    "<name>r</name></d>\r\n" +
                                    kEnd,
                                true),
            0);
  KAnyObject* object = nullptr;
  // Elements a, with an empty classID, and b, with an unregistered one, are passed over without an
  // error. The first that fits is c, whose members stand in another order than the one in which
  // Point is written.
  EXPECT_EQ(archive.ReadPolymorfObject(object, 10), 0);
  std::unique_ptr<KAnyObject> owned(object);
  ASSERT_NE(dynamic_cast<Point*>(object), nullptr);
  EXPECT_EQ(static_cast<Point*>(object)->n, 5);

  KAnyObject* shape = nullptr;
  // The Point in c is no Shape and is passed over, so the read reaches d.
  EXPECT_EQ(archive.ReadPolymorfObject(shape, ktest::kShapeId), 0);
  std::unique_ptr<KAnyObject> ownedShape(shape);
  ASSERT_NE(dynamic_cast<Circle*>(shape), nullptr);
  EXPECT_EQ(static_cast<Circle*>(shape)->radius, 3);

  KAnyObject* none = nullptr;
  EXPECT_EQ(archive.ReadPolymorfObject(none, 150), 1104);  // no message in it
  EXPECT_EQ(none, nullptr);
}

TEST(XmlArchive, MatrixValueRoundTripsTo15Digits) {
  auto archive = NewArchive();
  FltMatrix matrix(2, 3);
  const double values[6] = {1.0 / 3.0, -2.5, 1e-7, 123456.789012345, 0, 42};
  // The six values fill the matrix row by row: i = 4 goes to row 1, column 1.
  for (int i = 0; i < 6; ++i) matrix(i / 3, i % 3) = values[i];
  ASSERT_EQ(archive->WriteObject("m", &matrix), 0);
  FltMatrix read;
  ASSERT_EQ(archive->ReadObject("m", &read), 0);
  ASSERT_EQ(read.GetRows(), 2);
  ASSERT_EQ(read.GetColumns(), 3);
  for (int i = 0; i < 6; ++i) {
    // The tolerance is relative, since the text keeps 15 significant digits whatever the size of
    // the number. For the value 0 it is 0 too, so that element must come back exactly.
    EXPECT_NEAR(read(i / 3, i % 3), values[i], std::abs(values[i]) * 1e-14) << i;
  }
  EXPECT_EQ(archive->WriteObject("", &matrix), 0);  // unnamed: a TEXT element
  // The named write of m took count 1, so this element gets ref 2. The read in between did not
  // raise the count.
  EXPECT_NE(archive->GetContents().find("<TEXT ref=\"2\">["), std::string::npos);
  // The text itself is stored without complaint. Only reading it as a matrix notices the open
  // bracket, with 1146, while a missing element gives 1113.
  ASSERT_EQ(archive->WriteObject("bad", "[1, 2"), 0);
  XmlClearTree();
  EXPECT_EQ(archive->ReadObject("bad", &read), 1146);
  EXPECT_EQ(archive->ReadObject("absent", &read), 1113);
}

TEST(XmlArchive, LastReferencesStartAgainWithEachDocument) {
  const std::string three = kRoot + "<INT ref=\"1\">1</INT>\r\n<INT ref=\"2\">2</INT>\r\n" +
                            "<INT ref=\"3\">3</INT>\r\n" + kEnd;
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(three, true), 0);
  int value = 0;
  ASSERT_EQ(archive.ReadObject("", &value), 0);
  // Two of the three values are read and the third is left over. If the position outlived the
  // document, the next unnamed read would give 3 and not 1.
  ASSERT_EQ(archive.ReadObject("", &value), 0);
  ASSERT_EQ(value, 2);
  ASSERT_EQ(archive.SetContents(three, true), 0);
  EXPECT_EQ(archive.ReadObject("", &value), 0);
  EXPECT_EQ(value, 1);  // the new document is read from its first unnamed value

  MakeFolder();
  WriteFile(kFile, three);
  KArchiveXML file(kFile);
  ASSERT_EQ(file.Open(true), 0);
  ASSERT_EQ(file.ReadObject("", &value), 0);
  ASSERT_EQ(file.ReadObject("", &value), 0);
  // Opening the same archive again loads the file afresh, so the position has to go back just as
  // it does with SetContents.
  ASSERT_EQ(file.Open(true), 0);
  EXPECT_EQ(file.ReadObject("", &value), 0);
  EXPECT_EQ(value, 1);
}

TEST(XmlArchive, WriteWithoutADocumentElementFails) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents("", false), 0);
  ASSERT_EQ(archive.WriteObject("a", 1), 0);
  XmlClearTree();
  // The tags do not match, so the parse fails and the archive is left without a document element.
  EXPECT_EQ(archive.SetContents("<a><b></a>", true), 1147);
  EXPECT_EQ(XmlTree(), std::vector<int>{1147});
  EXPECT_FALSE(archive.IsReadOnly());  // the flag and the count of the last document stay
  EXPECT_EQ(archive.GetReferenceCounter(), 1);
  // Writing is still allowed by the flag, but there is no element to add to. The code is the same
  // 1144 that an invalid name gives, for single values, objects and arrays alike.
  EXPECT_EQ(archive.WriteObject("a", 1), 1144);
  Point point;
  EXPECT_EQ(archive.WriteObject("p", &point), 1144);
  const int values[2] = {1, 2};
  EXPECT_EQ(archive.WriteArray("v", values, 2), 1144);
  int value = 0;
  EXPECT_EQ(archive.ReadObject("a", &value), 1113);
}

TEST(XmlArchive, OpenAndCloseAFile) {
  MakeFolder();
  KArchiveXML reading(kFile);
  XmlClearTree();
  // The file must not exist yet at this point, and the failed read must not create it.
  EXPECT_EQ(reading.Open(true), 1125);  // missing, for reading: nothing is made
  EXPECT_EQ(XmlTree(), std::vector<int>{1125});
  // The message quotes the path as the caller gave it, not the mapped one on the platform's file
  // system.
  EXPECT_NE(KErrorHandler::GetForCurrentThread()->GetText(0).find(std::string("($filepath=\"") +
                                                                  kFile + "\")"),
            std::string::npos);
  EXPECT_FALSE(Exists(kFile));

  KArchiveXML writing(kFile);
  // Open for writing saves the new document at once, so the file is there before the first value
  // is written.
  EXPECT_EQ(writing.Open(false), 0);  // missing, for writing: made with the root alone
  EXPECT_EQ(ReadFile(kFile), "<KArchiveXML version=\"2.0\"/>\r\n");
  ASSERT_EQ(writing.WriteObject("speed", 2.5), 0);
  // The written value reaches the file with this call, which also sets the reference count back to
  // 0.
  EXPECT_EQ(writing.Close(), 0);
  EXPECT_EQ(ReadFile(kFile), kRoot + "<speed>2.5</speed>\r\n" + kEnd);
  EXPECT_EQ(writing.GetReferenceCounter(), 0);

  KArchiveXML again(kFile);
  ASSERT_EQ(again.Open(true), 0);
  double speed = 0;
  EXPECT_EQ(again.ReadObject("speed", &speed), 0);
  EXPECT_EQ(speed, 2.5);

  KArchiveXML unnamed;
  XmlClearTree();
  EXPECT_EQ(unnamed.Open(false), 1124);
  EXPECT_EQ(XmlTree(), std::vector<int>{1124});
  // An archive that was never opened has nothing to save, so Close succeeds even without a path.
  EXPECT_EQ(unnamed.Close(), 0);
}

TEST(XmlArchive, FilesThatAreEmptyOrNotWellFormed) {
  MakeFolder();
  WriteFile(kFile, "");
  KArchiveXML archive(kFile);
  XmlClearTree();
  // An empty file is not treated as a new document: the parser's 1126 comes first, then 1121 from
  // Open, and the text at the root carries the parser's message.
  EXPECT_EQ(archive.Open(true), 1121);
  EXPECT_EQ(XmlTree(), (std::vector<int>{1126, 1121}));
  EXPECT_NE(KErrorHandler::GetForCurrentThread()->GetText(0).find("$xmlError=\""),
            std::string::npos);
  WriteFile(kFile, "<a><b></a>");
  // Opening for writing fails too. A document is made only when the file is missing, not when it
  // exists and cannot be parsed.
  EXPECT_EQ(archive.Open(false), 1121);
  EXPECT_EQ(XmlTree(), (std::vector<int>{1126, 1121}));
}

TEST(XmlArchive, NewFileThatCannotBeWritten) {
  KArchiveXML archive("C:\\NoSuchFolder\\archive.xml");
  XmlClearTree();
  // The folder does not exist and Open does not make it. The first two codes are the pair that a
  // failing Close records, and Open adds 1122.
  EXPECT_EQ(archive.Open(false), 1122);
  EXPECT_EQ(XmlTree(), (std::vector<int>{1134, 1120, 1122}));
}

TEST(XmlArchive, ExistingFileWithoutWritePermission) {
  MakeFolder();
  WriteFile(kFile, "<KArchiveXML version=\"2.0\"/>");
  const std::string path = platform::MapPath(kFile);
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  // The system's permission test lets root write anything: then the archive opens as another
  // user (this test's process only), who may pass through the test's folders.
  const bool root = ::geteuid() == 0;
  if (root) {
    const std::string top = platform::RootFolder();
    // Climbs from the file's folder to the root folder. Each p is a beginning of the file's path,
    // so comparing lengths is enough to stop: a path shorter than top lies above it.
    for (std::filesystem::path p = std::filesystem::path(path).parent_path();
         p.string().size() >= top.size(); p = p.parent_path()) {
      ASSERT_EQ(::chmod(p.c_str(), 0755), 0);
    }
    // Only the real and effective ids change. The saved id stays 0, and that is what permits the
    // return to root below.
    ASSERT_EQ(::setresuid(65534, 65534, 0), 0);
  }
  KArchiveXML archive(kFile);
  XmlClearTree();
  // The result is kept and tested only after the ids are back, so the rest of the test runs with
  // its own rights.
  const int result = archive.Open(false);
  if (root) ASSERT_EQ(::setresuid(0, 0, 0), 0);
  EXPECT_EQ(result, 1148);
  EXPECT_EQ(XmlTree(), (std::vector<int>{1900, 1148}));
  KArchiveXML reading(kFile);
  // The mode 0444 still allows reading, so only opening for writing is refused.
  EXPECT_EQ(reading.Open(true), 0);
}

TEST(XmlArchive, EncipheredFileRoundTrip) {
  MakeFolder();
  // The third argument turns enciphering on and the last is the key. The calls that follow are the
  // same as for a plain file.
  KArchiveXML archive(kFile, 0, true, "archive key");
  ASSERT_EQ(archive.Open(false), 0);
  ASSERT_EQ(archive.WriteObject("secret", "value"), 0);
  ASSERT_EQ(archive.Close(), 0);
  const std::string stored = ReadFile(kFile);
  EXPECT_EQ(stored.find("secret"), std::string::npos);
  std::string plain = stored;
  // The whole document is enciphered as one text, so deciphering the stored bytes gives the XML
  // back exactly, CR LF included.
  ASSERT_TRUE(archive.DecryptText(plain));
  EXPECT_EQ(plain, kRoot + "<secret>value</secret>\r\n" + kEnd);

  KArchiveXML again(kFile, 0, true, "archive key");
  ASSERT_EQ(again.Open(true), 0);
  std::string value;
  EXPECT_EQ(again.ReadObject("secret", &value), 0);
  EXPECT_EQ(value, "value");

  KArchiveXML wrongKey(kFile, 0, true, "other key");
  XmlClearTree();
  // A wrong key is not recognised as such. It gives bytes that do not parse, so the codes are
  // those of a file that is not well formed.
  EXPECT_EQ(wrongKey.Open(true), 1121);
  EXPECT_EQ(XmlTree(), (std::vector<int>{1126, 1121}));
}

TEST(XmlArchive, CloseThatCannotWrite) {
  MakeFolder();
  KArchiveXML archive(kFile);
  ASSERT_EQ(archive.Open(false), 0);
  std::filesystem::remove(platform::MapPath(kFile));
  // A folder cannot be opened for writing by any user, root included, so the failure does not
  // depend on who runs the test.
  std::filesystem::create_directory(platform::MapPath(kFile));  // a folder in its place
  XmlClearTree();
  // Close has to report the failed save to the caller. The values written since Open exist only in
  // the archive at this point.
  EXPECT_EQ(archive.Close(), 1120);
  EXPECT_EQ(XmlTree(), (std::vector<int>{1134, 1120}));
}

}  // namespace
