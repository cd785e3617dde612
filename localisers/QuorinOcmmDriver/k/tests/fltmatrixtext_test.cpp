// Purpose: the bracketed text form of matrices (by rows, transposed with "]'", comments and
// white space between tokens, the faults that fail a read), the vector-array reader, the text
// stream helpers and the range list's text form with its limit of 255 ranges.
#include "localisers/QuorinOcmmDriver/k/fltmatrixtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "localisers/QuorinOcmmDriver/k/krangelist.h"
#include "localisers/QuorinOcmmDriver/k/ktextstream.h"

namespace {

// Unpacks a matrix into nested vectors so that one EXPECT_EQ compares shape and values exactly,
// with no tolerance. A matrix with no rows becomes {}, whereas one with rows but no columns would
// become a list of empty rows and differ from {}.
std::vector<std::vector<double>> Rows(const FltMatrix& m) {
  std::vector<std::vector<double>> rows(m.GetRows(), std::vector<double>(m.GetColumns()));
  for (int r = 0; r < m.GetRows(); ++r) {
    for (int c = 0; c < m.GetColumns(); ++c) rows[r][c] = m(r, c);
  }
  return rows;
}

// The width goes on the stream before the matrix, and the operator applies it to the elements one
// by one: with 3, the value 1 comes out as two spaces and a 1. Precision stays at the stream's
// default of 6 digits.
std::string Written(const FltMatrix& m, int width = 0) {
  std::ostringstream out;
  out.width(width);
  out << m;
  return out.str();
}

// Reads compares rows after a failed read too, so a failing case there demands an emptied matrix;
// VectorArrays compares rows only on success.
struct ReadCase {
  const char* text;
  std::vector<std::vector<double>> rows;  // empty: the empty matrix
  bool ok;
};

TEST(MatrixText, Reads) {
  // A quote mark behind the bracket transposes, even with a comment in between: the rows 1500, -2
  // and 0.25, 4 come back as 1500, 0.25 and -2, 4. Rows of unequal length, a trailing comma and a
  // missing separator fail.
  const ReadCase cases[] = {
      {"[1, 2; 3, 4]", {{1, 2}, {3, 4}}, true},
      {"[1, 2; 3, 4]'", {{1, 3}, {2, 4}}, true},
      {"[1, 2, 3]'", {{1}, {2}, {3}}, true},
      {"[]", {}, true},
      {"  /* lead */ [ ]", {}, true},
      {"[1, /* x */ 2 // to the line end\n; 3, 4]", {{1, 2}, {3, 4}}, true},
      {"[1.5e3,-2; 0.25 ,4] /* then */ '", {{1500, 0.25}, {-2, 4}}, true},
      {"[1, 2; 3]", {}, false},
      {"[1, 2; 3, 4, 5]", {}, false},
      {"[1, 2; 3, 4,]", {}, false},
      {"[1, 2 3]", {}, false},
      {"[1, 2", {}, false},
      {"1, 2]", {}, false},
      {"[1, x]", {}, false},
      {"[1, /* never closed ]", {}, false},
      {"", {}, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    // Starts with two rows of zeros, so that a read which left its target alone, on a failure or
    // on "[]", would not compare equal to {}.
    FltMatrix m = FltMatrix::Zeros(2, 2);
    in >> m;
    EXPECT_EQ(!in.fail(), c.ok);
    EXPECT_EQ(Rows(m), c.rows);
  }
}

TEST(MatrixText, WritesByRowsWithTheStreamsPrecisionAndWidth) {
  FltMatrix m(2, 3);
  const double values[2][3] = {{1, 2, 3}, {4, 5, 6}};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) m(r, c) = values[r][c];
  }
  EXPECT_EQ(Written(m), "[1, 2, 3;\n 4, 5, 6]");
  EXPECT_EQ(Written(m, 3), "[  1,   2,   3;\n   4,   5,   6]");
  EXPECT_EQ(Written(FltMatrix()), "[]");
  std::ostringstream precise;
  precise.precision(15);
  FltMatrix third(1, 1);
  third(0, 0) = 1.0 / 3.0;
  precise << third;
  EXPECT_EQ(precise.str(), "[0.333333333333333]");
}

// The column and the row of 100 produce the same lines; the closing "]'" is what makes the second
// one read back as 1 by 100.
TEST(MatrixText, AWideMatrixIsWrittenAsItsTranspose) {
  FltMatrix column(100, 1), row(1, 100), square(100, 100);
  for (int i = 0; i < 100; ++i) column(i, 0) = row(0, i) = square(i, i) = i;
  std::string text = Written(column);
  EXPECT_EQ(text.substr(0, 12), "[0;\n 1;\n 2;\n");
  EXPECT_EQ(text.back(), ']');
  text = Written(row);
  EXPECT_EQ(text.substr(0, 12), "[0;\n 1;\n 2;\n");
  EXPECT_EQ(text.substr(text.size() - 7), ";\n 99]'");
  std::istringstream in(text);
  FltMatrix back;
  ASSERT_FALSE((in >> back).fail());
  EXPECT_EQ(Rows(back), Rows(row));
  text = Written(square);
  EXPECT_EQ(text.back(), ']');
  // The square stays in rows, 100 of them parted by 99 line breaks, so its long lines are not
  // wrapped. Its transpose would be just as wide.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 99);
  // Width 3: 20 columns need 80 characters and go by columns; 19 fit a line.
  EXPECT_EQ(Written(FltMatrix(1, 20), 3).back(), '\'');
  // By the same measure of 4 characters a column, 19 columns come to 76.
  EXPECT_EQ(Written(FltMatrix(1, 19), 3).back(), ']');
}

TEST(MatrixText, RoundTripsAtFullPrecision) {
  FltMatrix m(3, 4);
  // Sevenths have no finite binary or decimal form, so these values, from about -785.7 to 785.7,
  // expose digits lost on the way.
  for (int i = 0; i < 12; ++i) m.GetValues()[i] = (i - 5.5) / 7.0 * 1e3;
  std::ostringstream out;
  // 17 significant digits bring any double back exactly; with the default of 6 the comparison at
  // the end would fail.
  out.precision(17);
  out << m;
  std::istringstream in(out.str());
  FltMatrix back;
  ASSERT_FALSE((in >> back).fail());
  EXPECT_EQ(Rows(back), Rows(m));
}

TEST(MatrixText, VectorArrays) {
  // Two layouts are taken: five rows of four are turned so that the vectors become columns, while
  // four rows of two have them as columns already and stay. The fourth component has to be 0 or 1,
  // hence the failure on 0.5, and three rows by two fit neither layout.
  const ReadCase cases[] = {
      {"[1, 2, 3, 1; 4, 5, 6, 1; 7, 8, 9, 0; 1, 1, 1, 1; 2, 2, 2, 0]",
       {{1, 4, 7, 1, 2}, {2, 5, 8, 1, 2}, {3, 6, 9, 1, 2}, {1, 1, 0, 1, 0}},
       true},
      {"[1, 2; 3, 4; 5, 6; 1, 0]", {{1, 2}, {3, 4}, {5, 6}, {1, 0}}, true},
      {"[1, 2; 3, 4; 5, 6; 1, 0.5]", {}, false},
      {"[1, 2; 3, 4; 5, 6]", {}, false},
      {"[]", {}, false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    FltMatrix m;
    const bool ok = ReadVectorArray(in, m);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(in.fail(), !c.ok);
    if (ok) EXPECT_EQ(Rows(m), c.rows);
  }
}

TEST(TextStream, CommentsAndLiterals) {
  std::istringstream in(" \x1a// line\n /* block */ key = value");
  SkipWhiteSpaceAndComments(in);
  EXPECT_EQ(in.peek(), 'k');
  EXPECT_TRUE(PeekLiteral(in, "key ="));
  EXPECT_EQ(in.peek(), 'k');
  EXPECT_FALSE(PeekLiteral(in, "Key"));
  EXPECT_TRUE(MatchLiteral(in, "kez").fail());
  // The fail bit has to go first, since peek on a failed stream returns end of file without
  // looking.
  in.clear();
  EXPECT_EQ(in.peek(), 'k');  // put back where the comparison began
  // A run of white space in the literal matches white space and comments.
  EXPECT_FALSE(MatchLiteral(in, "key =").fail());
  // The match ends right behind the equals sign; the space before the value is left to the next
  // reader.
  EXPECT_EQ(in.get(), ' ');

  std::istringstream unclosed("a /* open");
  unclosed.get();
  // The space in front stays skipped; just the unclosed comment is given back, and the fail bit
  // reports it.
  SkipWhiteSpaceAndComments(unclosed);
  EXPECT_TRUE(unclosed.fail());
  unclosed.clear();
  EXPECT_EQ(unclosed.get(), '/');  // before the "/*"

  std::istringstream slash("/x");
  SkipWhiteSpaceAndComments(slash);
  EXPECT_EQ(slash.get(), 'x');  // a lone "/" is consumed and ends the skipping

  std::istringstream search("abc /* name */ name = 1; name2");
  EXPECT_FALSE(FindLiteral(search, "name =").fail());
  EXPECT_EQ(search.get(), ' ');
  // A search that reaches the end without a hit fails and returns to where it began.
  std::istringstream missing("abc");
  EXPECT_TRUE(FindLiteral(missing, "x").fail());
  missing.clear();
  EXPECT_EQ(missing.get(), 'a');
}

struct RangeCase {
  const char* text;
  std::vector<std::pair<int, int>> ranges;
  int total;
  bool ok;
};

std::vector<std::pair<int, int>> Ranges(const KRangeList& list) {
  std::vector<std::pair<int, int>> out;
  for (const KRangeList::Range& r : list.GetRanges()) out.emplace_back(r.start, r.length);
  return out;
}

TEST(RangeList, Reads) {
  // Starts count from 1 in the text and from 0 in the list, so 10:2 becomes {9, 2}. A start of 0
  // gives 0 as well, not -1, and a bare 5 means one range of length 5 from the beginning.
  const RangeCase cases[] = {
      {"(1:5, 10:2)", {{0, 5}, {9, 2}}, 7, true},
      {" /* c */ ( 1 : 5 , 10 : 2 )", {{0, 5}, {9, 2}}, 7, true},
      {"(1:5 10:2)", {{0, 5}, {9, 2}}, 7, true},
      {"(0:3)", {{0, 3}}, 3, true},
      {"()", {}, 0, true},
      {"5", {{0, 5}}, 5, true},
      {"(1 5)", {}, 0, false},
      {"(1:x)", {}, 0, false},
      {"(1:5,", {}, 0, false},
      {"x", {}, 0, false},
  };
  for (const RangeCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    KRangeList list;
    // A range from before, which the read has to replace: "()" and the failing texts must leave
    // the list empty with a total of 0.
    list.Add(7, 7);
    in >> list;
    EXPECT_EQ(!in.fail(), c.ok);
    EXPECT_EQ(Ranges(list), c.ranges);
    EXPECT_EQ(list.GetTotal(), c.total);
    EXPECT_EQ(list.GetCount(), static_cast<int>(c.ranges.size()));
  }
}

TEST(RangeList, Writes) {
  KRangeList list;
  std::ostringstream empty;
  empty << list;
  EXPECT_EQ(empty.str(), "");
  list.Add(0, 5);
  list.Add(9, 2);
  std::ostringstream out;
  out << list;
  EXPECT_EQ(out.str(), "(1:5, 10:2)");
}

TEST(RangeList, MoreThan255RangesFailTheRead) {
  std::string text = "(";
  // Starts run 1, 11 and so on to 2541 with a length of 2 each, which makes the total 510 and the
  // last stored start 2540. The comma left after the last range is accepted before the bracket.
  for (int i = 0; i < 255; ++i) text += std::to_string(i * 10 + 1) + ":2, ";
  std::istringstream full(text + ")");
  KRangeList list;
  ASSERT_FALSE((full >> list).fail());
  EXPECT_EQ(list.GetCount(), 255);
  EXPECT_EQ(list.GetTotal(), 510);
  EXPECT_EQ(list.GetRanges()[254].start, 2540);
  EXPECT_FALSE(list.Add(0, 1));

  // The list still holds 255 ranges here; the 256th in the text fails the read and empties it,
  // rather than keeping the first 255.
  std::istringstream over(text + "2551:2)");
  EXPECT_TRUE((over >> list).fail());
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetTotal(), 0);
}

}  // namespace
