// Purpose: the XML archive's compound values: typed arrays ("ARRAY", cell0, ...), arrays of
// objects, matrices ("MATRIX", rows of fields of 20 characters separated by "; ") and containers
// of strings and objects ("STLCONTAINER", value0, ...), with their codes; the mend that each
// container child is read into a fresh element. The expected texts are written out by hand.
#include <gtest/gtest.h>

#include <cfloat>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "framework/k/kerrors.h"
#include "framework/k/testing/errortree.h"
#include "localisers/QuorinOcmmDriver/k/karchivexml.h"
#include "localisers/QuorinOcmmDriver/k/tests/support/testobjects.h"

namespace {

using ktest::Circle;
using ktest::Point;
using ktest::Shape;

// Lists the current error tree's codes from the root cause outwards, so the last entry is the code
// the failing call returned: {1113, 1105} means that a call returned 1105 on top of an inner 1113.
std::vector<int> CompoundTree() { return ktest::ErrorCodes(); }

// Both halves of the wrapper are std::string objects, so that an expected text can start with
// kOpen + "literal"; two plain literals could not be joined with +. The line ends are CRLF, and
// comparisons of the whole text depend on them.
const std::string kOpen = "<KArchiveXML version=\"2.0\">\r\n";
const std::string kClose = "</KArchiveXML>\r\n";

// Builds the left padding of a right-aligned matrix field: a value of k characters is expected
// after Spaces(20 - k).
std::string Spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The second argument false leaves the archive open for writing; with true, writes fail on 1115.
// The check is EXPECT and not ASSERT because ASSERT returns without a value, which does not
// compile in a function that returns one.
std::unique_ptr<KArchiveXML> Writable(const std::string& text = std::string()) {
  auto archive = std::make_unique<KArchiveXML>();
  EXPECT_EQ(archive->SetContents(text, false), 0);
  return archive;
}

// A cell uses up a reference number without showing it. INT takes 1, ARRAY takes 2, and cell0 and
// cell1 take 3 and 4, which is why the counter ends at 4 although the text shows no ref above 2.
TEST(XmlCompound, AnonymousArrayTakesTheNextRefAndItsCellsTheOnesAfter) {
  auto archive = Writable();
  ASSERT_EQ(archive->WriteObject("", 5), 0);  // the count stands at 1
  const int values[2] = {7, -1};
  ASSERT_EQ(archive->WriteArray("", values, 2), 0);
  EXPECT_EQ(archive->GetReferenceCounter(), 4);
  EXPECT_EQ(archive->GetContents(), kOpen + "<INT ref=\"1\">5</INT>\r\n<ARRAY ref=\"2\">\r\n" +
                                        "<cell0>7</cell0>\r\n<cell1>-1</cell1>\r\n</ARRAY>\r\n" +
                                        kClose);
  EXPECT_EQ(archive->GetDepth(), 0);
}

// Anonymous arrays have no name to be found by, so reads must come in the order of the writes: the
// second read goes on to the second ARRAY and does not return the first again.
TEST(XmlCompound, TwoAnonymousArraysReadBackInOrder) {
  auto archive = Writable();
  const double first[3] = {1.5, 2.5, 3.5};
  const double second[2] = {-1, 0.25};
  ASSERT_EQ(archive->WriteArray("", first, 3), 0);
  ASSERT_EQ(archive->WriteArray("", second, 2), 0);
  // The pointer must start as null or as an array from new[], since ReadArray hands over an array
  // of its own, which the caller frees with delete[].
  double* read = nullptr;
  int count = 0;
  ASSERT_EQ(archive->ReadArray("", read, count), 0);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(read[0], 1.5);
  EXPECT_EQ(read[2], 3.5);
  ASSERT_EQ(archive->ReadArray("", read, count), 0);  // the caller's array is replaced
  ASSERT_EQ(count, 2);
  EXPECT_EQ(read[0], -1);
  EXPECT_EQ(read[1], 0.25);
  delete[] read;
}

// A compound rewritten in place loses its old children; the new ones (whose elements may take
// the old ones' places in the document's tables) are what later writes and reads find.
TEST(XmlCompound, RewrittenArraysHoldOnlyTheirNewChildren) {
  auto archive = Writable();
  const int first[3] = {1, 2, 3};
  const int second[2] = {4, 5};
  const int third[2] = {6, 7};
  ASSERT_EQ(archive->WriteArray("v", first, 3), 0);
  ASSERT_EQ(archive->WriteObject("after", 9), 0);
  ASSERT_EQ(archive->WriteArray("v", second, 2), 0);
  ASSERT_EQ(archive->WriteArray("v", third, 2), 0);
  // The rewritten element keeps its place ahead of "after", and nothing is left of the first
  // version's third cell, so the read of exactly two values below can succeed.
  EXPECT_EQ(archive->GetContents(),
            kOpen + "<v>\r\n<cell0>6</cell0>\r\n<cell1>7</cell1>\r\n</v>\r\n<after>9</after>\r\n" +
                kClose);
  int back[2] = {};
  ASSERT_EQ(archive->ReadFixedArray("v", back, 2), 0);
  EXPECT_EQ(back[0], 6);
  EXPECT_EQ(back[1], 7);
  int after = 0;
  ASSERT_EQ(archive->ReadObject("after", &after), 0);
  EXPECT_EQ(after, 9);
}

// Plain values are stored under cell0, cell1, while objects written through an array of pointers
// under a name take that name plus the index, here pts0 and pts1. Reading relies on the same
// names.
TEST(XmlCompound, NamedArraysAndArraysOfObjects) {
  auto archive = Writable();
  const std::string texts[2] = {"a", "b c"};
  ASSERT_EQ(archive->WriteArray("names", texts, 2), 0);
  Point points[2];
  points[0].n = 1;
  points[1].n = 2;
  KAnyObject* pointers[2] = {&points[0], &points[1]};
  ASSERT_EQ(archive->WriteObject("pts", pointers, 2), 0);
  const std::string member1 = "<x>0</x>\r\n<n>1</n>\r\n<label>none</label>\r\n";
  const std::string member2 = "<x>0</x>\r\n<n>2</n>\r\n<label>none</label>\r\n";
  EXPECT_EQ(archive->GetContents(),
            kOpen + "<names>\r\n<cell0>a</cell0>\r\n<cell1>b c</cell1>\r\n</names>\r\n" +
                "<pts>\r\n<pts0>\r\n" + member1 + "</pts0>\r\n<pts1>\r\n" + member2 +
                "</pts1>\r\n</pts>\r\n" + kClose);
  std::string back[2];
  ASSERT_EQ(archive->ReadFixedArray("names", back, 2), 0);
  EXPECT_EQ(back[1], "b c");
  Point read[2];
  KAnyObject* readPointers[2] = {&read[0], &read[1]};
  ASSERT_EQ(archive->ReadObject("pts", readPointers, 2), 0);
  EXPECT_EQ(read[0].n, 1);
  EXPECT_EQ(read[1].n, 2);
}

// The objects lie side by side and are passed by the address of the first, so the size of one
// object goes along as the step to the next; without it a base class pointer could not find
// points[1].
TEST(XmlCompound, ArrayOfObjectsByValueCarriesTheClass) {
  auto archive = Writable();
  ASSERT_EQ(archive->WriteObject("", 1), 0);  // the count stands at 1
  Point points[2];
  points[1].x = 4;
  ASSERT_EQ(archive->WriteObject("", &points[0], 2, static_cast<int>(sizeof(Point))), 0);
  const std::string text = archive->GetContents();
  const std::string head = kOpen + "<INT ref=\"1\">1</INT>\r\n" +
                           "<ARRAY type=\"Point\" classID=\"14100\" ref=\"1\">\r\n<cell0>";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // The array itself shows the current count, 1, without raising it. Two objects and their three
  // members apiece then add 2 + 2 * 3 = 8, which gives 9.
  EXPECT_EQ(archive->GetReferenceCounter(), 9);  // one for each object and each member
  Point read[2];
  ASSERT_EQ(archive->ReadObject("", &read[0], 2, static_cast<int>(sizeof(Point))), 0);
  EXPECT_EQ(read[1].x, 4);
}

// Here cell1 is absent but the read still returns 0: the gap is skipped, the object at that index
// keeps its state, and cell2 still goes to index 2. The 99 is a marker that shows points[1] was
// not touched.
TEST(XmlCompound, MissingObjectOfAnArrayStaysAndFailingOnesAreAdded) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(kOpen + "<ARRAY ref=\"1\"><cell0><x>1</x><n>1</n></cell0>" +
                                    "<cell2><x>3</x><n>3</n></cell2></ARRAY>\r\n" + kClose,
                                true),
            0);
  Point points[3];
  points[1].n = 99;
  KAnyObject* pointers[3] = {&points[0], &points[1], &points[2]};
  EXPECT_EQ(archive.ReadObject("", pointers, 3), 0);
  EXPECT_EQ(points[0].n, 1);
  EXPECT_EQ(points[1].n, 99);
  EXPECT_EQ(points[2].n, 3);
  EXPECT_EQ(archive.ReadObject("", pointers, 3), 1108);  // the one anonymous array was read
  // Loading new contents into the same archive starts afresh, so the anonymous array used up above
  // has no effect on what follows.
  ASSERT_EQ(archive.SetContents(kOpen + "<a><a0><x>1</x></a0></a>" + kClose, true), 0);
  EXPECT_EQ(archive.ReadObject("a", pointers, 1), 1105);  // its n is missing
  EXPECT_EQ(CompoundTree(), (std::vector<int>{1113, 1105}));
  EXPECT_EQ(archive.ReadObject("a", static_cast<KAnyObject**>(nullptr), 1), 1106);
  EXPECT_EQ(archive.GetDepth(), 0);
}

// A count of 0 is valid even with a null source and gives an empty element. Reading is stricter:
// ReadFixedArray wants the stored count to equal the requested one and refuses a null target even
// for 0 values.
TEST(XmlCompound, EmptyArraysAndCounts) {
  auto archive = Writable();
  ASSERT_EQ(archive->WriteArray("e", static_cast<const int*>(nullptr), 0), 0);
  EXPECT_EQ(archive->GetContents(), kOpen + "<e/>\r\n" + kClose);
  int buffer[3] = {1, 2, 3};
  EXPECT_EQ(archive->ReadFixedArray("e", buffer, 0), 0);
  EXPECT_EQ(archive->ReadFixedArray("e", buffer, 3), 1111);
  EXPECT_EQ(archive->ReadFixedArray("e", static_cast<int*>(nullptr), 0), 1110);
  // This pointer leads to a local array, not to one from new[], so the call must leave both
  // pointer and count alone when the stored array is empty. With a null pointer there is nothing
  // to keep, and the same element gives 1143.
  int* mine = buffer;
  int count = 3;
  EXPECT_EQ(archive->ReadArray("e", mine, count), 0);  // nothing stored: the caller's stays
  EXPECT_EQ(mine, buffer);
  EXPECT_EQ(count, 3);
  int* none = nullptr;
  EXPECT_EQ(archive->ReadArray("e", none, count), 1143);
  EXPECT_EQ(archive->ReadFixedArray("f", buffer, 3), 1141);
  EXPECT_EQ(archive->ReadArray("f", none, count), 1142);
}

// The stored count is the number of children whatever their names, so <other/> makes it 4. Asking
// for 3 is a mismatch (1111); asking for 4 passes that check and then fails at the absent cell3
// (1109), after the first three values were stored.
TEST(XmlCompound, EveryChildOfAnArrayCounts) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(kOpen + "<v><cell0>1</cell0><cell1>2</cell1><cell2>3</cell2>" +
                                    "<other/></v>\r\n" + kClose,
                                true),
            0);
  int values[4] = {};
  EXPECT_EQ(archive.ReadFixedArray("v", values, 3), 1111);
  EXPECT_EQ(archive.ReadFixedArray("v", values, 4), 1109);
  EXPECT_EQ(CompoundTree(), (std::vector<int>{1113, 1109}));
  EXPECT_EQ(values[2], 3);
  short* read = nullptr;
  int count = 0;
  // On this failure the caller still receives the new array of 4 with the values read so far, so
  // it has to be freed even though the return code is not 0.
  EXPECT_EQ(archive.ReadArray("v", read, count), 1128);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(read[2], 3);
  delete[] read;
  EXPECT_EQ(archive.GetDepth(), 0);
}

// An array of plain values adds its own 1116 on top of the archive's 1115, while an array of
// objects passes 1115 on as it is. Callers that compare codes have to tell the two apart.
TEST(XmlCompound, ArrayOnAReadOnlyArchive) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents("", true), 0);
  const int values[1] = {1};
  EXPECT_EQ(archive.WriteArray("a", values, 1), 1116);
  EXPECT_EQ(CompoundTree(), (std::vector<int>{1115, 1116}));
  Point point;
  KAnyObject* pointers[1] = {&point};
  EXPECT_EQ(archive.WriteObject("o", pointers, 1), 1115);
}

// The third argument is the number of columns and the fourth the number of values in all, so 3 and
// 3 make one row. The padding follows the text's length: 19 + "1", 18 + "-2" and 17 + "300" are 20
// characters each.
TEST(XmlCompound, MatrixRowsOfFieldsOf20) {
  auto archive = Writable();
  const int values[3] = {1, -2, 300};
  ASSERT_EQ(archive->WriteMatrix("", values, 3, 3), 0);
  EXPECT_EQ(archive->GetContents(), kOpen + "<MATRIX ref=\"1\">\r\n<row0>" + Spaces(19) + "1; " +
                                        Spaces(18) + "-2; " + Spaces(17) + "300</row0>\r\n" +
                                        "</MATRIX>\r\n" + kClose);
  int read[3] = {};
  ASSERT_EQ(archive->ReadMatrix("", read, 3, 3), 0);
  EXPECT_EQ(read[0], 1);
  EXPECT_EQ(read[1], -2);
  EXPECT_EQ(read[2], 300);
  const std::string before = archive->GetContents();
  // Six values do not fill rows of four, and the call is refused before it writes anything. That
  // order matters here, since values holds only three elements. The read below gives 1136 although
  // "m" was never stored, so the shape is checked before the name is looked up.
  EXPECT_EQ(archive->WriteMatrix("m", values, 4, 6), 1119);
  EXPECT_EQ(archive->GetContents(), before);
  EXPECT_EQ(archive->ReadMatrix("m", read, 4, 6), 1136);
  EXPECT_EQ(archive->ReadMatrix("absent", read, 3, 3), 1138);
  ASSERT_EQ(archive->WriteMatrix("n", values, 3, 3), 0);
  EXPECT_EQ(archive->ReadMatrix("n", static_cast<int*>(nullptr), 3, 3), 1137);
}

// Numbers are written in their short form: 2.0 becomes "2" and 1e20 becomes "1e+20", five
// characters after 15 spaces.
TEST(XmlCompound, DoubleAndFloatMatrices) {
  auto archive = Writable();
  const double doubles[3] = {2.0, 0.1, 1e20};
  ASSERT_EQ(archive->WriteMatrix("d", doubles, 3, 3), 0);
  EXPECT_NE(archive->GetContents().find("<row0>" + Spaces(19) + "2; " + Spaces(17) + "0.1; " +
                                        Spaces(15) + "1e+20</row0>"),
            std::string::npos);
  double read[3] = {};
  ASSERT_EQ(archive->ReadMatrix("d", read, 3, 3), 0);
  EXPECT_EQ(read[0], 2.0);
  EXPECT_EQ(read[1], 0.1);
  EXPECT_EQ(read[2], 1e20);
  // One column and two values make two rows here. DBL_MIN cut to 16 digits is
  // 2.225073858507201e-308, slightly below the smallest normal double, and reading it must still
  // return 0. The third is compared with a tolerance because its last digit may be lost.
  const double exact[2] = {1.0 / 3.0, DBL_MIN};  // 16 digits are not always 17
  ASSERT_EQ(archive->WriteMatrix("e", exact, 1, 2), 0);
  double back[2] = {};
  ASSERT_EQ(archive->ReadMatrix("e", back, 1, 2), 0);
  EXPECT_NEAR(back[0], 1.0 / 3.0, 1e-16);
  // A float gets fewer digits than a double: widened and printed with 16 digits, 0.1f would show
  // as 0.1000000014901161 and not as 0.1.
  const float floats[1] = {0.1f};
  ASSERT_EQ(archive->WriteMatrix("f", floats, 1, 1), 0);
  EXPECT_NE(archive->GetContents().find("<row0>" + Spaces(17) + "0.1</row0>"), std::string::npos);
  float f = 0;
  ASSERT_EQ(archive->ReadMatrix("f", &f, 1, 1), 0);
  EXPECT_EQ(f, 0.1f);
}

// Character and text fields do not always survive the round trip, because padding and separators
// share the row with the values. The results below fix what a caller gets back.
TEST(XmlCompound, CharAndTextMatrices) {
  auto archive = Writable();
  const char chars[3] = {'A', '7', ' '};
  ASSERT_EQ(archive->WriteMatrix("c", chars, 3, 3), 0);
  EXPECT_NE(archive->GetContents().find("<row0>" + Spaces(19) + "A; " + Spaces(19) + "7; " +
                                        Spaces(20) + "</row0>"),
            std::string::npos);
  char read[3] = {'x', 'x', 'x'};
  ASSERT_EQ(archive->ReadMatrix("c", read, 3, 3), 0);
  EXPECT_EQ(read[0], 'A');
  EXPECT_EQ(read[1], 7);    // a digit is read as its number
  EXPECT_EQ(read[2], 'x');  // a space is lost with the row's spaces
  const std::string texts[2] = {"  lead", "a;b"};
  // The row holds three tokens when read back, "lead", "a" and "b", for two columns. The "b" is
  // one too many and is dropped, so the call still returns 0.
  ASSERT_EQ(archive->WriteMatrix("t", texts, 2, 2), 0);
  std::string back[2];
  ASSERT_EQ(archive->ReadMatrix("t", back, 2, 2), 0);
  EXPECT_EQ(back[0], "lead");
  EXPECT_EQ(back[1], "a");  // the semicolon splits the value
}

// Two columns and four values ask for row0 and row1. Values are placed by row and column, so the
// surplus 3 and 4 of row0 do not move into row1, whose 5 lands at index 2.
TEST(XmlCompound, RowWithMoreOrFewerValuesThanColumns) {
  KArchiveXML archive;
  ASSERT_EQ(
      archive.SetContents(kOpen + "<m><row0>1; 2; 3; 4</row0><row1>5</row1></m>" + kClose, true),
      0);
  long values[4] = {-1, -1, -1, -1};
  ASSERT_EQ(archive.ReadMatrix("m", values, 2, 4), 0);
  EXPECT_EQ(values[0], 1);
  EXPECT_EQ(values[1], 2);  // the row's extra values are ignored
  EXPECT_EQ(values[2], 5);
  EXPECT_EQ(values[3], -1);  // no token: the value stays
  // Six values in two columns need three rows. A missing row is an error, unlike a missing value
  // within a row, which leaves the target as it was.
  unsigned short three[6] = {};
  EXPECT_EQ(archive.ReadMatrix("m", three, 2, 6), 1135);  // there is no row2
  EXPECT_EQ(CompoundTree(), (std::vector<int>{1113, 1135}));
  EXPECT_EQ(archive.GetDepth(), 0);
}

// Markup characters are escaped on writing and restored on reading, and an empty string becomes an
// empty element that still counts as a value, so the list comes back with all three entries.
TEST(XmlCompound, ContainersOfStrings) {
  auto archive = Writable();
  const std::list<std::string> names = {"cam 1", "cam<2>", ""};
  ASSERT_EQ(archive->WriteContainer("ConnectedCameraSerialNumbers", names), 0);
  EXPECT_EQ(
      archive->GetContents(),
      kOpen + "<ConnectedCameraSerialNumbers>\r\n<value0>cam 1</value0>\r\n" +
          "<value1>cam&lt;2&gt;</value1>\r\n<value2/>\r\n</ConnectedCameraSerialNumbers>\r\n" +
          kClose);
  std::list<std::string> read = {"old"};
  EXPECT_EQ(archive->ReadContainer("ConnectedCameraSerialNumbers", read), 0);
  EXPECT_EQ(read, names);
  // The read finds its end by looking for value3 and failing, and that inner 1113 stays in the
  // thread's error handler although the call returned 0. Success must be judged by the return
  // code, not by the handler.
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetRootErrorCode(), 1113);
  // The target is emptied even when the container is not found, so old contents do not survive a
  // failed read.
  EXPECT_EQ(archive->ReadContainer("absent", read), 1149);
  EXPECT_TRUE(read.empty());
  const std::vector<std::string> one = {"x"};
  EXPECT_EQ(archive->WriteContainer("", one), 0);
  EXPECT_NE(archive->GetContents().find("<STLCONTAINER ref="), std::string::npos);
}

// Containers store no count: reading goes value0, value1 and so on until an index is absent. With
// value1 missing, value2 is never reached and the result is one element with code 0, for strings,
// objects and owned pointers alike. Arrays of objects, by contrast, skip a gap.
TEST(XmlCompound, TheFirstMissingIndexEndsAContainer) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents(kOpen + "<c><value0>a</value0><value2>c</value2></c>" +
                                    "<o><value0 type=\"Point\" classID=\"14100\"><x>1</x><n>1</n>"
                                    "</value0><value2 type=\"Point\" classID=\"14100\"><x>1</x>"
                                    "<n>1</n></value2></o>" +
                                    kClose,
                                true),
            0);
  std::vector<std::string> strings;
  EXPECT_EQ(archive.ReadContainer("c", strings), 0);
  EXPECT_EQ(strings, std::vector<std::string>{"a"});
  std::vector<Point> points;
  EXPECT_EQ(archive.ReadObjectContainer("o", points), 0);
  EXPECT_EQ(points.size(), 1u);
  std::vector<std::unique_ptr<Point>> pointers;
  EXPECT_EQ(archive.ReadObjectContainer("o", pointers), 0);
  EXPECT_EQ(pointers.size(), 1u);
}

TEST(XmlCompound, EachContainerChildIsReadIntoAFreshElement) {
  auto archive = Writable();
  std::vector<Point> points(2);
  points[0].label = "first";
  points[0].n = 1;
  points[1].n = 2;
  ASSERT_EQ(archive->WriteContainer("CameraSpecificSettings", points), 0);
  std::string text = archive->GetContents();
  const std::string second = "<label>none</label>";  // the second point's label goes
  // Removes the 19 characters of the element and the CRLF after it, so that the second child has
  // no label at all. Only then can the read show where the label of read[1] comes from.
  text.erase(text.rfind(second), second.size() + 2);
  ASSERT_EQ(archive->SetContents(text, true), 0);
  // The five elements present before the read are replaced and not added to, so the size
  // afterwards is the stored 2.
  std::vector<Point> read(5);
  ASSERT_EQ(archive->ReadObjectContainer("CameraSpecificSettings", read), 0);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].label, "first");
  EXPECT_EQ(read[1].n, 2);
  EXPECT_EQ(read[1].label, "none");  // a new point's, not the first child's
}

// The elements are held by base class pointers, so the class ID stored with each child decides
// which class is created on reading. Without it the circle would come back as a plain Shape and
// its radius would be lost.
TEST(XmlCompound, ContainersOfObjectPointersByClassId) {
  auto archive = Writable();
  std::vector<std::unique_ptr<Shape>> shapes;
  shapes.push_back(std::make_unique<Shape>());
  shapes[0]->name = "plain";
  auto circle = std::make_unique<Circle>();
  circle->name = "round";
  circle->radius = 1.25;
  // The move leaves circle null, so its name and radius have to be set before this line.
  shapes.push_back(std::move(circle));
  ASSERT_EQ(archive->WriteObjectContainer("ProbeModels", shapes), 0);
  EXPECT_EQ(archive->GetContents(),
            kOpen + "<ProbeModels>\r\n<value0 type=\"Shape\" classID=\"14101\">\r\n" +
                "<name>plain</name>\r\n</value0>\r\n" +
                "<value1 type=\"Circle\" classID=\"14102\">\r\n<name>round</name>\r\n" +
                "<radius>1.25</radius>\r\n</value1>\r\n</ProbeModels>\r\n" + kClose);
  std::vector<std::unique_ptr<Shape>> read;
  ASSERT_EQ(archive->ReadObjectContainer("ProbeModels", read), 0);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0]->GetClassId(), ktest::kShapeId);
  auto* back = dynamic_cast<Circle*>(read[1].get());
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->radius, 1.25);
  // This is a borrowed pointer; read[0] still owns the shape, so raw must not delete it.
  std::vector<Shape*> raw = {read[0].get()};
  EXPECT_EQ(archive->ReadObject("absent", raw[0]), 1104);
}

TEST(XmlCompound, ContainerChildOfAForeignOrUnknownClassIsRefused) {
  // 14100 belongs to Point, which exists but is not a Shape; the other three IDs lead to no class
  // at all. All four end in the same codes, 1102 under 1130.
  const std::string cases[] = {"14100", "14999", "-1", ""};
  for (const std::string& id : cases) {
    KArchiveXML archive;
    ASSERT_EQ(archive.SetContents(kOpen + "<s><value0 type=\"Shape\" classID=\"14101\">" +
                                      "<name>a</name></value0><value1 type=\"X\" classID=\"" + id +
                                      "\"><name>b</name></value1></s>" + kClose,
                                  true),
              0);
    std::vector<std::unique_ptr<Shape>> read;
    EXPECT_EQ(archive.ReadObjectContainer("s", read), 1130) << id;
    EXPECT_EQ(CompoundTree(), (std::vector<int>{1102, 1130})) << id;
    // The read stops at the refused child but keeps those before it, so the caller sees a partly
    // filled container together with an error.
    EXPECT_EQ(read.size(), 1u);
    EXPECT_EQ(archive.GetDepth(), 0);
  }
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents("", true), 0);
  std::vector<std::unique_ptr<Shape>> read;
  // An absent container of objects gives 1108, whereas an absent container of strings gives 1149.
  EXPECT_EQ(archive.ReadObjectContainer("s", read), 1108);
}

// A space cannot stand in an XML element name, so the name is checked before any element is
// created. The four compound writers share the code 1144, and the text afterwards equals the text
// before.
TEST(XmlCompound, NamesWithASpaceAreRefusedAndNothingIsWritten) {
  auto archive = Writable();
  const std::string before = archive->GetContents();
  const int values[1] = {1};
  EXPECT_EQ(archive->WriteArray("a b", values, 1), 1144);
  EXPECT_EQ(archive->WriteMatrix("a b", values, 1, 1), 1144);
  EXPECT_EQ(archive->WriteContainer("a b", std::vector<std::string>{"x"}), 1144);
  Point point;
  KAnyObject* pointers[1] = {&point};
  EXPECT_EQ(archive->WriteObject("a b", pointers, 1), 1144);
  EXPECT_EQ(archive->GetContents(), before);
}

// The cause stays at the root and the container's own code goes on top: 1127 for writing, 1130 for
// reading. In the second case the object's own 77 comes first, then 1100, then 1130.
TEST(XmlCompound, FailingContainerValueIsAdded) {
  KArchiveXML archive;
  ASSERT_EQ(archive.SetContents("", true), 0);
  EXPECT_EQ(archive.WriteContainer("c", std::vector<std::string>{"x"}), 1127);
  EXPECT_EQ(CompoundTree(), (std::vector<int>{1115, 1127}));
  ASSERT_EQ(archive.SetContents(
                kOpen + "<o><value0 type=\"Failing\" classID=\"14103\"/></o>" + kClose, true),
            0);
  std::vector<std::unique_ptr<KAnyObject>> read;
  EXPECT_EQ(archive.ReadObjectContainer("o", read), 1130);
  EXPECT_EQ(CompoundTree(), (std::vector<int>{77, 1100, 1130}));
  // An object whose own reading fails is not put into the container, so with value0 failing
  // nothing is left in it.
  EXPECT_TRUE(read.empty());
}

}  // namespace
