// Matrix operations and the vector and frame shapes.
#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"

#include <algorithm>
#include <cmath>
#include <utility>

// Implements a dense matrix on one column-major vector, the free functions that compute new
// matrices from it, and the vector and frame constructors. Resize sets dimensions and storage
// together, so the number of values equals rows times columns, and new storage starts at 0;
// products and dot products rely on that when they accumulate into a fresh result. Element access
// checks no bounds, so the copying functions clip their ranges first.
FltMatrix::FltMatrix(int rows, int columns) { Resize(rows, columns); }

FltMatrix::FltMatrix(FltMatrix&& other) noexcept
    : m_rows(std::exchange(other.m_rows, 0)),
      m_columns(std::exchange(other.m_columns, 0)),
      m_values(std::move(other.m_values)) {
  // The dimensions of the source are already 0, so its values must be empty as well for it to
  // remain a valid empty matrix.
  other.m_values.clear();
}

FltMatrix& FltMatrix::operator=(FltMatrix&& other) noexcept {
  if (this != &other) {
    m_rows = std::exchange(other.m_rows, 0);
    m_columns = std::exchange(other.m_columns, 0);
    m_values = std::move(other.m_values);
    other.m_values.clear();
  }
  return *this;
}

void FltMatrix::Resize(int rows, int columns) {
  // One bad dimension clears both, so 3 x 0 becomes 0 x 0 and an empty matrix has a single form.
  if (rows <= 0 || columns <= 0) rows = columns = 0;
  // Unchanged dimensions keep the old values, so a caller that needs zeros cannot rely on Resize
  // alone.
  if (rows == m_rows && columns == m_columns) return;
  m_rows = rows;
  m_columns = columns;
  m_values.assign(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns), 0.0);
}

void FltMatrix::SetIdentity() {
  std::fill(m_values.begin(), m_values.end(), 0.0);
  for (int i = 0; i < std::min(m_rows, m_columns); ++i) (*this)(i, i) = 1.0;
}

FltMatrix FltMatrix::Zeros(int rows, int columns) { return FltMatrix(rows, columns); }

FltMatrix FltMatrix::GetSubMatrix(int lastRow, int firstColumn, int lastColumn) const {
  // On a 4 x 4 matrix, (2, 0, 2) gives the upper-left 3 x 3 block, while a last row of 9 is cut to
  // 3.
  lastRow = std::min(lastRow, m_rows - 1);
  lastColumn = std::min(lastColumn, m_columns - 1);
  firstColumn = std::max(firstColumn, 0);
  if (lastRow < 0 || lastColumn < firstColumn) return FltMatrix();
  FltMatrix part(lastRow + 1, lastColumn - firstColumn + 1);
  for (int c = firstColumn; c <= lastColumn; ++c) {
    for (int r = 0; r <= lastRow; ++r) part(r, c - firstColumn) = (*this)(r, c);
  }
  return part;
}

void FltMatrix::SetColumns(const FltMatrix& source, int firstColumn) {
  const int rows = std::min(m_rows, source.m_rows);
  for (int c = 0; c < source.m_columns && firstColumn + c < m_columns; ++c) {
    // Source columns that would land left of the matrix are skipped: with firstColumn -1, source
    // column 1 goes to column 0.
    if (firstColumn + c < 0) continue;
    for (int r = 0; r < rows; ++r) (*this)(r, firstColumn + c) = source(r, c);
  }
}

void FltMatrix::SwapColumns(int a, int b) {
  for (int r = 0; r < m_rows; ++r) std::swap((*this)(r, a), (*this)(r, b));
}

void FltMatrix::Transpose() {
  // The general case needs a second matrix, since elements would overwrite each other; the ::
  // reaches the free function that this member hides.
  if (m_rows > 1 && m_columns > 1) {
    *this = ::Transpose(*this);
  } else {
    std::swap(m_rows, m_columns);  // one row or one column: the values keep their order
  }
}

double FltMatrix::Determinant3() const {
  const FltMatrix& m = *this;
  return m(0, 0) * m(1, 1) * m(2, 2) + m(0, 1) * m(1, 2) * m(2, 0) + m(0, 2) * m(1, 0) * m(2, 1) -
         m(0, 2) * m(1, 1) * m(2, 0) - m(0, 0) * m(1, 2) * m(2, 1) - m(0, 1) * m(1, 0) * m(2, 2);
}

bool FltMatrix::HasUnitDeterminant(double tolerance) const {
  // The comparison is strict and is false for a NaN determinant.
  return std::fabs(1.0 - Determinant3()) < tolerance;
}

FltMatrix Transpose(const FltMatrix& a) {
  FltMatrix t(a.GetColumns(), a.GetRows());
  for (int c = 0; c < a.GetColumns(); ++c) {
    for (int r = 0; r < a.GetRows(); ++r) t(c, r) = a(r, c);
  }
  return t;
}

FltMatrix Negate(const FltMatrix& a) {
  FltMatrix n(a.GetRows(), a.GetColumns());
  std::transform(a.GetValues(), a.GetValues() + a.GetRows() * a.GetColumns(), n.GetValues(),
                 [](double v) { return -v; });
  return n;
}

FltMatrix Sqrt(const FltMatrix& a) {
  FltMatrix s(a.GetRows(), a.GetColumns());
  // A negative element becomes NaN.
  std::transform(a.GetValues(), a.GetValues() + a.GetRows() * a.GetColumns(), s.GetValues(),
                 [](double v) { return std::sqrt(v); });
  return s;
}

FltMatrix Multiply(const FltMatrix& a, const FltMatrix& b) {
  FltMatrix p(a.GetRows(), b.GetColumns());
  // Stops at the shorter inner dimension, so mismatched operands do not read out of bounds.
  const int inner = std::min(a.GetColumns(), b.GetRows());
  // The innermost loop runs down a column of a and of p, which are contiguous in memory.
  for (int c = 0; c < b.GetColumns(); ++c) {
    for (int k = 0; k < inner; ++k) {
      const double factor = b(k, c);
      for (int r = 0; r < a.GetRows(); ++r) p(r, c) += a(r, k) * factor;
    }
  }
  return p;
}

FltArray ColumnDot(const FltMatrix& a, const FltMatrix& b) {
  FltArray dots(a.GetColumns());
  // At most three rows count, so the w of homogeneous vectors stays out of the product.
  const int rows = std::min({3, a.GetRows(), b.GetRows()});
  // Columns of a with no partner in b keep the dot product 0.
  for (int c = 0; c < a.GetColumns() && c < b.GetColumns(); ++c) {
    for (int r = 0; r < rows; ++r) dots(c, 0) += a(r, c) * b(r, c);
  }
  return dots;
}

FltArray ColumnLengths(const FltMatrix& a) {
  FltArray lengths = ColumnDot(a, a);
  // For a column (3, 4, 0, 1) the dot product is 25 and the length 5.
  for (int c = 0; c < lengths.GetRows(); ++c) lengths(c, 0) = std::sqrt(lengths(c, 0));
  return lengths;
}

VectorArray::VectorArray(double w, int count) : FltMatrix(4, count) {
  // Uses the actual column count, because a negative count has produced an empty matrix.
  for (int c = 0; c < GetColumns(); ++c) (*this)(3, c) = w;
}

Vector::Vector(double x, double y, double z, double w) : VectorArray(w, 1) {
  (*this)(0, 0) = x;
  (*this)(1, 0) = y;
  (*this)(2, 0) = z;
}

Vector::Vector(const FltMatrix& vectors, int column) : VectorArray(0.0, 1) {
  // A source with three rows leaves w at 0. The column must exist, as it is not checked.
  for (int r = 0; r < 4 && r < vectors.GetRows(); ++r) (*this)(r, 0) = vectors(r, column);
}

double Vector::Length() const { return ColumnLengths(*this)(0, 0); }

Frame::Frame() : VectorArray(0.0, 4) { SetIdentity(); }

Frame::Frame(const Vector& xAxis, const Vector& yAxis, const Vector& zAxis, const Vector& origin)
    : VectorArray(0.0, 4) {
  const Vector* columns[] = {&xAxis, &yAxis, &zAxis, &origin};
  for (int c = 0; c < 4; ++c) SetColumns(*columns[c], c);
  // Runs after the columns are copied, so an axis passed with w = 1 still ends with 0 in the
  // bottom row.
  for (int c = 0; c < 4; ++c) (*this)(3, c) = c == 3 ? 1.0 : 0.0;
}
