// Purpose: the text archive's formats (a worked example written out by hand), its lookups by
// whole name, the conversions of the kinds and the codes each failure records on the thread's
// error tree; the refusal of a TEXT value holding an apostrophe.
#include "localisers/QuorinOcmmDriver/k/karchivem.h"

#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "framework/k/kerrors.h"
#include "framework/k/testing/errortree.h"
#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"

namespace {

// The codes on the calling thread's error tree, root first.
std::vector<int> Chain() { return ktest::ErrorCodes(); }

// Called before a lookup whose whole chain is compared, so that codes from earlier failures in the
// same test cannot be taken for its own.
void ResetChain() { KErrorHandler::GetForCurrentThread()->SetRootError(0, ""); }

// The example entries, as the lines the archive must write.
const char* const kExample =
    "count = 3;\n"
    "rate = 2.5000;\n"
    "stamp =       1234;\n"
    "label = 'abc';\n"
    "v = [ \n1\n2\n3\n]';\n"
    "m = [ \n1 2 3 ;\n4 5 6 ;\n];\n"
    "names = [ \n'ab '\n'cde'\n];\n"
    "f = [ \n1.0000 2.0000 ;\n3.0000 4.0000 ;\n];\n";

// One archive with a stream for each direction. The archive is given the streams' addresses and
// later calls name no stream, so both are members and last as long as the test body. A test that
// writes selects out itself, and one that reads calls Read.
class TextArchive : public testing::Test {
 protected:
  // Each call replaces the whole input, so names from the text before are no longer found, and the
  // error tree starts fresh for the Chain comparisons that follow.
  void Read(const std::string& text) {
    in.str(text);
    archive.SelectInputStream(&in);
    ResetChain();
  }

  KArchiveM archive;
  std::ostringstream out;
  std::istringstream in;
};

TEST_F(TextArchive, WritesTheExample) {
  archive.SelectOutputStream(&out);
  const int v[] = {1, 2, 3};
  const short m[] = {1, 2, 3, 4, 5, 6};
  const std::string names[] = {"ab", "cde"};
  FltMatrix f(2, 2);
  f(0, 0) = 1;
  f(0, 1) = 2;
  f(1, 0) = 3;
  f(1, 1) = 4;
  EXPECT_EQ(archive.WriteObject("count", 3), 0);
  EXPECT_EQ(archive.WriteObject("rate", 2.5), 0);
  // A long is set right-aligned in 10 places, so 1234 gets six spaces in front, besides the one
  // after the equals sign. The int above is written without padding.
  EXPECT_EQ(archive.WriteObject("stamp", 1234L), 0);
  EXPECT_EQ(archive.WriteObject("label", std::string("abc")), 0);
  EXPECT_EQ(archive.WriteArray("v", v, 3), 0);
  // The arguments after the data are the number of columns and of all elements: 6 elements in 3
  // columns make 2 rows. ReadMatrix takes them in the same order.
  EXPECT_EQ(archive.WriteMatrix("m", m, 3, 6), 0);
  // Texts of an array are padded with spaces to the longest one, so "ab" is stored as 'ab ' beside
  // 'cde'.
  EXPECT_EQ(archive.WriteArray("names", names, 2), 0);
  EXPECT_EQ(archive.WriteObject("f", &f), 0);
  EXPECT_EQ(out.str(), kExample);
  EXPECT_EQ(archive.GetArchiveType(), "M");
}

TEST_F(TextArchive, ReadsTheExample) {
  Read(kExample);
  int values[3] = {};
  ASSERT_EQ(archive.ReadFixedArray("v", values, 3), 0);
  EXPECT_EQ(std::vector<int>(values, values + 3), (std::vector<int>{1, 2, 3}));
  int column[3] = {};
  // Without semicolons 1 2 3 is a single row, and the apostrophe after the bracket turns it into a
  // column. That is why the same text reads as 1 column of 3 elements here and as a 3 by 1
  // FltMatrix below.
  ASSERT_EQ(archive.ReadMatrix("v", column, 1, 3), 0);
  EXPECT_EQ(std::vector<int>(column, column + 3), (std::vector<int>{1, 2, 3}));
  FltMatrix matrix;
  ASSERT_EQ(archive.ReadObject("v", &matrix), 0);
  EXPECT_EQ(matrix.GetRows(), 3);
  EXPECT_EQ(matrix.GetColumns(), 1);
  short m[6] = {};
  ASSERT_EQ(archive.ReadMatrix("m", m, 3, 6), 0);
  EXPECT_EQ(std::vector<short>(m, m + 6), (std::vector<short>{1, 2, 3, 4, 5, 6}));
  // The stored rows have 3 elements, so asking for 2 columns is an error even though the total of
  // 6 agrees.
  EXPECT_EQ(archive.ReadMatrix("m", m, 2, 6), 1000121);
  ASSERT_EQ(archive.ReadObject("f", &matrix), 0);
  EXPECT_EQ(matrix.GetRows(), 2);
  EXPECT_EQ(matrix(1, 0), 3.0);
  // A plain number is accepted as a matrix of one row and one column.
  ASSERT_EQ(archive.ReadObject("rate", &matrix), 0);
  EXPECT_EQ(matrix.GetRows(), 1);
  EXPECT_EQ(matrix(0, 0), 2.5);
  std::string label;
  ASSERT_EQ(archive.ReadObject("label", &label), 0);
  EXPECT_EQ(label, "abc");
  int number = 0;
  // A quoted text is refused by its form, before any attempt at conversion, hence 1000109 and not
  // the conversion code 1000110.
  EXPECT_EQ(archive.ReadObject("label", &number), 1000109);
  long stamp = 0;
  ASSERT_EQ(archive.ReadObject("stamp", &stamp), 0);
  EXPECT_EQ(stamp, 1234);
  ResetChain();
  EXPECT_EQ(archive.ReadObject("x", &number), 1000108);
  // The search records 1000107 for a name it did not find, and ReadObject adds its own 1000108.
  EXPECT_EQ(Chain(), (std::vector<int>{1000107, 1000108}));
}

TEST_F(TextArchive, NamesMatchWhole) {
  Read("ab = 1;\na = 2;\ncount=3;\nc\t= 4;\n");
  int value = 0;
  // The line of ab comes first and begins with the same letter, so a match by prefix would fail
  // here.
  ASSERT_EQ(archive.ReadObject("a", &value), 0);
  EXPECT_EQ(value, 2);
  ASSERT_EQ(archive.ReadObject("count", &value), 0);  // "=" right after the name
  EXPECT_EQ(value, 3);
  ASSERT_EQ(archive.ReadObject("c", &value), 0);  // not the line of count
  EXPECT_EQ(value, 4);
  Read("count = 3;\n");
  EXPECT_EQ(archive.ReadObject("c", &value), 1000108);
  EXPECT_EQ(Chain(), (std::vector<int>{1000107, 1000108}));
}

TEST_F(TextArchive, LookupsSkipCommentsAndFindALaterEquals) {
  Read("// a = 1;\n/* a = 2; */ b = 5;\n a /* note */\n = 7;\n");
  int value = 0;
  // The two earlier assignments to a lie in comments. In the one that counts, a comment and a line
  // break stand between the name and its equals sign.
  ASSERT_EQ(archive.ReadObject("a", &value), 0);
  EXPECT_EQ(value, 7);
  ASSERT_EQ(archive.ReadObject("b", &value), 0);
  EXPECT_EQ(value, 5);
  Read("a 1;\n");
  EXPECT_EQ(archive.ReadObject("a", &value), 1000108);
  // The name is there but no equals sign follows, which gives 1000106. A name that is not there at
  // all gives 1000107.
  EXPECT_EQ(Chain(), (std::vector<int>{1000106, 1000108}));
  Read("/* a = 1;");
  EXPECT_EQ(archive.ReadObject("a", &value), 1000108);
  // A comment that is not closed hides everything after it, so the name counts as not found.
  EXPECT_EQ(Chain(), (std::vector<int>{1000107, 1000108}));
}

TEST_F(TextArchive, SingleValuesOfEveryKind) {
  archive.SelectOutputStream(&out);
  EXPECT_EQ(archive.WriteObject("ul", 4000000000UL), 0);
  EXPECT_EQ(archive.WriteObject("ui", 7U), 0);
  EXPECT_EQ(archive.WriteObject("us", static_cast<unsigned short>(65535)), 0);
  EXPECT_EQ(archive.WriteObject("uc", static_cast<unsigned char>(200)), 0);
  // Values are written with four decimals, so this one keeps only its sign, as -0.0000, and is not
  // read back below. The other two, 1e20 and 0.125, are exact in this form and compare equal after
  // reading.
  EXPECT_EQ(archive.WriteObject("d", -1e-5), 0);
  EXPECT_EQ(archive.WriteObject("big", 1e20), 0);
  EXPECT_EQ(archive.WriteObject("fl", 0.125f), 0);
  EXPECT_EQ(archive.WriteObject("lo", static_cast<long>(INT32_MIN)), 0);
  EXPECT_EQ(archive.WriteObject("s", static_cast<short>(-3)), 0);
  // A char is written as a number, not as a character. The expected -7 relies on plain char being
  // signed.
  EXPECT_EQ(archive.WriteObject("c", static_cast<char>(-7)), 0);
  EXPECT_EQ(out.str(),
            "ul = 4000000000;\nui = 7;\nus = 65535;\nuc = 200;\nd = -0.0000;\n"
            "big = 100000000000000000000.0000;\nfl = 0.1250;\nlo = -2147483648;\ns = -3;\n"
            "c = -7;\n");
  Read(out.str());
  unsigned long ul = 0;
  unsigned short us = 0;
  unsigned char uc = 0;
  double big = 0;
  float fl = 0;
  long lo = 0;
  char c = 0;
  ASSERT_EQ(archive.ReadObject("ul", &ul), 0);
  ASSERT_EQ(archive.ReadObject("us", &us), 0);
  ASSERT_EQ(archive.ReadObject("uc", &uc), 0);
  ASSERT_EQ(archive.ReadObject("big", &big), 0);
  ASSERT_EQ(archive.ReadObject("fl", &fl), 0);
  ASSERT_EQ(archive.ReadObject("lo", &lo), 0);
  ASSERT_EQ(archive.ReadObject("c", &c), 0);
  EXPECT_EQ(ul, 4000000000UL);
  EXPECT_EQ(us, 65535);
  EXPECT_EQ(uc, 200);
  EXPECT_EQ(big, 1e20);
  EXPECT_EQ(fl, 0.125f);
  EXPECT_EQ(lo, INT32_MIN);
  EXPECT_EQ(c, -7);
}

TEST_F(TextArchive, ConversionsOfPlainTexts) {
  Read("n = abc;\nbig = 300;\n");
  int i = 5;
  // Only the int read reports a text without digits, and it leaves its target at 5. The long,
  // unsigned long and double reads below succeed and store 0.
  EXPECT_EQ(archive.ReadObject("n", &i), 1000110);
  EXPECT_EQ(Chain(), (std::vector<int>{1000111, 1000110}));
  EXPECT_EQ(i, 5);
  long l = 5;
  unsigned long ul = 5;
  double d = 5;
  EXPECT_EQ(archive.ReadObject("n", &l), 0);
  EXPECT_EQ(archive.ReadObject("n", &ul), 0);
  EXPECT_EQ(archive.ReadObject("n", &d), 0);
  EXPECT_EQ(l, 0);
  EXPECT_EQ(ul, 0u);
  EXPECT_EQ(d, 0.0);
  char c = 0;
  ASSERT_EQ(archive.ReadObject("big", &c), 0);
  EXPECT_EQ(c, 44);  // the low 8 bits of 300
  std::string text;
  // A text has to be quoted to be read as a string; the plain 300 is not.
  EXPECT_EQ(archive.ReadObject("big", &text), 1000109);
}

TEST_F(TextArchive, FormsDecideWhatReads) {
  // One value for each of the three forms: quoted, bracketed and plain. The array read gives
  // 1000114 for a form without brackets and the matrix read 1000118.
  Read("t = 'x';\nb = [ 1 2 ];\np = 4;\n");
  int i = 0;
  int values[2] = {};
  EXPECT_EQ(archive.ReadObject("b", &i), 1000109);
  EXPECT_EQ(archive.ReadFixedArray("p", values, 1), 1000114);
  EXPECT_EQ(archive.ReadFixedArray("t", values, 1), 1000114);
  EXPECT_EQ(archive.ReadMatrix("p", values, 1, 1), 1000118);
  // Asking for more elements than the two stored is an error of its own, 1000115 for an array and
  // 1000119 for a matrix.
  EXPECT_EQ(archive.ReadFixedArray("b", values, 3), 1000115);
  EXPECT_EQ(archive.ReadMatrix("b", values, 2, 3), 1000119);
  FltMatrix m;
  EXPECT_EQ(archive.ReadObject("t", &m), 1000109);
}

TEST_F(TextArchive, BracketedTexts) {
  // The entry open stands last because its bracket is never closed.
  Read(
      "m = [ 1 2 3 ;\n 4 5 6 ; ];\n"
      "two = [ 1 2 ]'';\n"
      "three = [ 1 2 ]''';\n"
      "bad = [ 1 2 ; 3 ];\n"
      "none = [ ];\n"
      "x = [ 1 y ];\n"
      "open = [ 1 2");
  int values[6] = {};
  ASSERT_EQ(archive.ReadFixedArray("m", values, 6), 0);  // a matrix text reads row by row
  EXPECT_EQ(std::vector<int>(values, values + 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  int t[6] = {};
  // A row of two, transposed, is 2 rows of 1, so it must be asked for as 1 column.
  ASSERT_EQ(archive.ReadMatrix("three", t, 1, 2), 0);  // odd apostrophes: transposed
  FltMatrix matrix;
  ASSERT_EQ(archive.ReadObject("two", &matrix), 0);  // even: not transposed
  EXPECT_EQ(matrix.GetRows(), 1);
  EXPECT_EQ(matrix.GetColumns(), 2);
  ASSERT_EQ(archive.ReadObject("three", &matrix), 0);
  EXPECT_EQ(matrix.GetRows(), 2);
  // The rows have 2 elements and 1. The same text gives 1000110 when read as an FltMatrix and
  // 1000120 when read into a plain buffer.
  EXPECT_EQ(archive.ReadObject("bad", &matrix), 1000110);
  EXPECT_EQ(Chain(), (std::vector<int>{1000112, 1000110}));
  EXPECT_EQ(matrix.GetRows(), 2);  // left as it was
  EXPECT_EQ(archive.ReadMatrix("bad", values, 1, 3), 1000120);
  ASSERT_EQ(archive.ReadObject("none", &matrix), 0);
  EXPECT_TRUE(matrix.IsEmpty());
  int kept[2] = {9, 9};
  EXPECT_EQ(archive.ReadFixedArray("x", kept, 2), 1000116);
  // The tree holds only this read's two codes although 1000120 was recorded just before: the
  // failed conversion starts it anew.
  EXPECT_EQ(Chain(), (std::vector<int>{1000111, 1000116}));
  EXPECT_EQ(kept[0], 1);  // converted before the element that failed
  EXPECT_EQ(archive.ReadMatrix("x", kept, 2, 2), 1000110);
  ResetChain();
  EXPECT_EQ(archive.ReadObject("open", &matrix), 1000108);
  // Three levels add their codes here, the innermost first, so the missing bracket can be told
  // from a missing name, which also ends in 1000108.
  EXPECT_EQ(Chain(), (std::vector<int>{1000128, 1000104, 1000108}));
}

TEST_F(TextArchive, TransposedMatrixTextsReadAsTheirTranspose) {
  Read("t = [ 1 2 3 ; 4 5 6 ]';\n");
  int values[6] = {};
  // The number of columns asked for is that of the transposed matrix. Its rows are 1 4, 2 5 and 3
  // 6, and they are stored one after another.
  ASSERT_EQ(archive.ReadMatrix("t", values, 2, 6), 0);
  EXPECT_EQ(std::vector<int>(values, values + 6), (std::vector<int>{1, 4, 2, 5, 3, 6}));
}

TEST_F(TextArchive, WriteFaults) {
  const int values[] = {1, 2, 3, 4, 5, 6, 7};
  // No output has been selected yet.
  EXPECT_EQ(archive.WriteObject("a", 1), 1000125);
  archive.SelectOutputStream(&out);
  // Seven elements do not fill rows of 3, and no columns at all are refused with the same code.
  // Neither call writes anything.
  EXPECT_EQ(archive.WriteMatrix("m", values, 3, 7), 1000101);
  EXPECT_EQ(archive.WriteMatrix("m", values, 0, 0), 1000101);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(archive.WriteObject("a", 1), 0);
  // A name may be used once in an output, whatever the kind of value; the code tells which method
  // met it again.
  EXPECT_EQ(archive.WriteObject("a", 2), 1000122);
  EXPECT_EQ(archive.WriteArray("a", values, 1), 1000123);
  EXPECT_EQ(archive.WriteMatrix("a", values, 1, 1), 1000124);
  const std::string empty[] = {"", ""};
  // An array whose longest text has no characters is refused, and so is one without elements.
  EXPECT_EQ(archive.WriteArray("s", empty, 2), 1000133);
  EXPECT_EQ(archive.WriteArray("s", empty, 0), 1000133);
  EXPECT_EQ(out.str(), "a = 1;\n");
  // Selecting a stream forgets the names used so far, even when it is the same stream. What the
  // stream holds stays, so the new line is added after the old one.
  archive.SelectOutputStream(&out);  // a new output: every name once more
  EXPECT_EQ(archive.WriteObject("a", 3), 0);
  EXPECT_EQ(out.str(), "a = 1;\na = 3;\n");
}

TEST_F(TextArchive, ATextHoldingAnApostropheIsRefused) {
  archive.SelectOutputStream(&out);
  // An apostrophe encloses a text in this format, so one inside it would end the text early. The
  // test is made before anything is written or the name is noted.
  EXPECT_EQ(archive.WriteObject("t", std::string("it's")), 1000134);
  EXPECT_EQ(Chain(), (std::vector<int>{1000134}));
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(archive.WriteObject("t", std::string("its")), 0);  // the name was not taken
}

TEST_F(TextArchive, UnnamedValuesAndEmptyArrays) {
  archive.SelectOutputStream(&out);
  // Without a name only the value is written, with no equals sign, semicolon or line break. The 1
  // and the 2.0000 therefore run together as 12.0000.
  EXPECT_EQ(archive.WriteObject("", 1), 0);
  EXPECT_EQ(archive.WriteObject("", 2.0), 0);
  // A null pointer is allowed when the count is 0.
  EXPECT_EQ(archive.WriteArray("e", static_cast<const int*>(nullptr), 0), 0);
  EXPECT_EQ(out.str(), "12.0000e = [ \n]';\n");
  Read("e = [ \n]';\n");
  int untouched = 9;
  EXPECT_EQ(archive.ReadFixedArray("e", &untouched, 0), 0);
  EXPECT_EQ(untouched, 9);
}

TEST_F(TextArchive, UnsupportedOperationsRecordCodeOneAlone) {
  archive.SelectOutputStream(&out);
  Read("b = 1;\n");
  // This error must be gone after the first unsupported call, whose code 1 is then the only one in
  // the tree.
  KErrorHandler::GetForCurrentThread()->SetError(5, "before");
  bool flag = false;
  EXPECT_EQ(archive.WriteObject("b", true), 1);
  EXPECT_EQ(Chain(), (std::vector<int>{1}));
  EXPECT_EQ(KErrorHandler::GetForCurrentThread()->GetText(0),
            "Not (yet) Implemented (Z540_NOT_IMPLEMENTED)");
  EXPECT_EQ(archive.ReadObject("b", &flag), 1);
  std::string texts[1];
  EXPECT_EQ(archive.ReadFixedArray("b", texts, 1), 1);
  double* allocated = nullptr;
  int count = 0;
  EXPECT_EQ(archive.ReadArray("b", allocated, count), 1);
  EXPECT_EQ(allocated, nullptr);
  KAnyObject* object = nullptr;
  EXPECT_EQ(archive.ReadObject("b", object), 1);
  EXPECT_EQ(archive.ReadPolymorfObject(object, 10), 1);
  // This form with a count answers 0, unlike the two object reads above it.
  EXPECT_EQ(archive.ReadObject("b", &object, 1), 0);
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(archive.Open(), 0);
  EXPECT_EQ(archive.Close(), 0);
  EXPECT_EQ(archive.GetContents(), "");
}

}  // namespace
