// Writing and reading the bracketed text form of matrices.
#include "localisers/QuorinOcmmDriver/k/fltmatrixtext.h"

#include <vector>

#include "localisers/QuorinOcmmDriver/k/ktextstream.h"

namespace {

// Turns a matrix into bracketed text and back. operator<< chooses rows or columns by the space a
// line would take and WriteLines emits them. operator>> lets ReadValues collect the numbers row
// after row in a flat vector, then builds the matrix and applies a closing ' mark. ReadVectorArray
// builds on operator>> and adds the check for homogeneous vectors.
constexpr std::size_t kMaxValues = 1048448;  // 128 values doubled in 13 blocks
constexpr int kLineWidth = 78;

void WriteLines(std::ostream& out, const FltMatrix& m, bool byColumns, std::streamsize width) {
  const int lines = byColumns ? m.GetColumns() : m.GetRows();
  const int perLine = byColumns ? m.GetRows() : m.GetColumns();
  // A pending field width would pad the bracket, so it is cleared here and set again before each
  // value, because every formatted output resets it.
  out.width(0);
  out << '[';
  for (int line = 0; line < lines; ++line) {
    if (line > 0) out << ";\n ";
    for (int i = 0; i < perLine; ++i) {
      if (i > 0) out << ", ";
      out.width(width);
      out << (byColumns ? m(i, line) : m(line, i));
    }
  }
  out << (byColumns ? "]'" : "]");
}

// The separator after a value: ',', ';' or ']'; 0 when there is none.
int Separator(std::istream& in) {
  SkipWhiteSpaceAndComments(in);
  if (!in.good()) return 0;
  const int c = in.get();
  return c == ',' || c == ';' || c == ']' ? c : 0;
}

bool ReadValues(std::istream& in, std::vector<double>& values, int& rows, int& columns) {
  if (MatchLiteral(in, '[').fail()) return false;
  if (PeekLiteral(in, ']')) {
    MatchLiteral(in, ']');
    rows = columns = 0;
    return true;
  }
  rows = 0;
  columns = 0;
  int inRow = 0;
  for (;;) {
    SkipWhiteSpaceAndComments(in);
    double value;
    // The limit is tested after the extraction, so exactly kMaxValues values pass and one more
    // fails. A separator with no value after it, as in "[1;]", fails here too.
    if (!(in >> value) || values.size() == kMaxValues) return false;
    values.push_back(value);
    ++inRow;
    const int separator = Separator(in);
    if (separator == 0) return false;
    if (separator == ',') {
      // A comma after a full row announces a surplus value, so the row is refused before that
      // value is read.
      if (rows > 0 && inRow == columns) return false;
      continue;
    }
    // rows is still 0 only while the first row ends, and that row fixes the column count: "[1, 2;
    // 3, 4]" sets columns to 2 at the semicolon.
    if (rows == 0) {
      columns = inRow;
    } else if (inRow != columns) {
      return false;
    }
    ++rows;
    inRow = 0;
    if (separator == ']') return true;
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const FltMatrix& matrix) {
  const std::streamsize width = out.width();
  const long long step = static_cast<long long>(width) + 1;
  // With width 0 the step is 1, so a 3 x 100 matrix fails the first test (100) and the second (3)
  // and goes out as 100 lines of 3 values plus the ' mark.
  const bool byRows =
      matrix.GetColumns() * step < kLineWidth || matrix.GetRows() * step >= kLineWidth;
  WriteLines(out, matrix, !byRows, width);
  return out;
}

std::istream& operator>>(std::istream& in, FltMatrix& matrix) {
  matrix = FltMatrix();
  std::vector<double> values;
  int rows = 0, columns = 0;
  if (!ReadValues(in, values, rows, columns)) {
    in.setstate(std::ios::failbit);
    return in;
  }
  FltMatrix read(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c)
      read(r, c) = values[static_cast<std::size_t>(r) * columns + c];
  }
  if (in.good()) {
    SkipWhiteSpaceAndComments(in);
    if (in.good() && in.peek() == '\'') {
      in.get();
      read.Transpose();
    }
  }
  // The ' mark is optional, so a failbit raised while looking for it must not fail a matrix
  // already read; the other state bits stay.
  in.clear(in.rdstate() & ~std::ios::failbit);
  matrix = std::move(read);
  return in;
}

bool ReadVectorArray(std::istream& in, FltMatrix& matrix) {
  if ((in >> matrix).fail() || matrix.IsEmpty()) {
    in.setstate(std::ios::failbit);
    return false;
  }
  // A 5 x 4 matrix becomes 4 x 5, while a 4 x 4 one is taken as it stands.
  if (matrix.GetColumns() == 4 && matrix.GetRows() > 4) matrix.Transpose();
  bool homogeneous = matrix.GetRows() == 4;
  // The flag in the loop condition keeps row 3 from being accessed unless there are 4 rows, and
  // ends the loop at the first bad column.
  for (int c = 0; homogeneous && c < matrix.GetColumns(); ++c) {
    homogeneous = matrix(3, c) == 0.0 || matrix(3, c) == 1.0;
  }
  if (!homogeneous) in.setstate(std::ios::failbit);
  return homogeneous;
}
