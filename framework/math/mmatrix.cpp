/*
 * Implements dense vector and column-major matrix arithmetic, from buffer handling up to a
 * pseudo-inverse. Storage is obtained through AllocateDoubles, and the classes own their buffers:
 * copying duplicates one, moving hands it over. The sub-matrix transfers and general products go
 * through GetElement and ElementRef, so the other operand may use a different storage scheme,
 * while the elementwise operations run straight over the buffer. Outputs passed by reference must
 * normally have their shape beforehand, and operands must match, since nothing here checks it.
 */
#include "framework/math/mmatrix.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "framework/core/mexception.h"
#include "framework/math/msvd.h"
#include "platform/files/path.h"
#include "platform/files/root.h"
#include "platform/files/text_file.h"
#include "platform/format/printf.h"

namespace {

// Requests of 2^29 doubles or more count as failed allocations.
constexpr std::int64_t kMaxDoubles = std::int64_t{1} << 29;

// The count is 64-bit so that a rows x cols product arrives unwrapped. Because anything from 2^29
// upwards is refused, the int arithmetic of GetStorageSize and of the element offsets cannot
// overflow for a matrix that was allocated.
double* AllocateDoubles(std::int64_t n) {
  if (n >= kMaxDoubles) MArrayOutOfMemory();
  return MArrayAllocate<double>(n);
}

double SqrtNonNegative(double sumOfSquares) {
  return sumOfSquares < 0.0 ? 0.0 : std::sqrt(sumOfSquares);
}

// Half-open range as an explicit list: (2, 5) gives 2, 3, 4. An end at or below begin gives an
// empty list, which turns the range forms of the sub-matrix methods into no-ops.
MIntegerArray IndexRange(int begin, int end) {
  MIntegerArray indices;
  if (end > begin) {
    indices.SetCapacity(end - begin);
    for (int k = begin; k < end; ++k) indices.Add(k);
  }
  return indices;
}

// The name as ASCII when it is a plain file name ([A-Za-z0-9_], 1 to 200 characters).
bool PlainFileName(const TCHAR* name, std::string& out) {
  // On failure out may still hold the characters accepted so far, so callers must go by the result
  // and not by the string.
  out.clear();
  if (!name) return false;
  for (const TCHAR* p = name; *p; ++p) {
    // Going through the unsigned type keeps a negative TCHAR from being sign-extended before the
    // range tests.
    const auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<TCHAR>>(*p));
    const bool ok = (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') ||
                    (c >= U'0' && c <= U'9') || c == U'_';
    // The length is tested before appending: the 200th character is still accepted, a 201st
    // rejects the whole name.
    if (!ok || out.size() >= 200) return false;
    out.push_back(static_cast<char>(c));
  }
  return !out.empty();
}

}  // namespace

// ---- MVectorDense ----

MVectorDense::MVectorDense(const MVectorDense& src) {
  // The members start as count 0 and null, so SetSize has nothing to release here; an empty source
  // copies an empty range.
  SetSize(src.m_count);
  std::copy(src.m_data, src.m_data + src.m_count, m_data);
}

MVectorDense::MVectorDense(MVectorDense&& src) noexcept
    : m_count(std::exchange(src.m_count, 0)), m_data(std::exchange(src.m_data, nullptr)) {}

// Equal counts reuse the present buffer. Otherwise SetSize drops the old contents before
// allocating, so a failed allocation leaves this vector empty and not with its former values.
MVectorDense& MVectorDense::operator=(const MVectorDense& src) {
  if (&src != this) {
    SetSize(src.m_count);
    std::copy(src.m_data, src.m_data + src.m_count, m_data);
  }
  return *this;
}

// Swapping passes the old buffer to src, which frees it when it is destroyed or keeps it for
// reuse.
MVectorDense& MVectorDense::operator=(MVectorDense&& src) noexcept {
  std::swap(m_count, src.m_count);
  std::swap(m_data, src.m_data);
  return *this;
}

MVectorDense::~MVectorDense() { delete[] m_data; }

void MVectorDense::SetSize(int n) {
  if (n == m_count) return;
  // Pointer and count are cleared before allocating, so if AllocateDoubles throws, the destructor
  // finds null and not a released buffer. A negative n ends as count 0.
  delete[] m_data;
  m_data = nullptr;
  m_count = 0;
  if (n > 0) m_data = AllocateDoubles(n);
  m_count = n > 0 ? n : 0;
}

void MVectorDense::SetAll(double x) { std::fill(m_data, m_data + m_count, x); }

// Never resizes: src must have at least this vector's count, and its further elements are ignored.
void MVectorDense::CopyValues(const MVectorDense& src) {
  std::copy(src.m_data, src.m_data + m_count, m_data);
}

double MVectorDense::SquaredNorm() const { return Dot(*this); }

double MVectorDense::Norm() const { return SqrtNonNegative(SquaredNorm()); }

// The norm is computed once, before any element changes: (3, 4) has norm 5 and becomes (0.6, 0.8).
// The vector must not be zero, as 0.0 / 0.0 gives NaN.
void MVectorDense::Normalise() { *this /= Norm(); }

// The length comes from this vector; w may be longer but not shorter.
double MVectorDense::Dot(const MVectorDense& w) const {
  double sum = 0.0;
  for (int k = 0; k < m_count; ++k) sum += m_data[k] * w.m_data[k];
  return sum;
}

double MVectorDense::MaxElement() const {
  double largest = -DBL_MAX;
  for (int k = 0; k < m_count; ++k) largest = std::max(largest, m_data[k]);
  return largest;
}

void MVectorDense::SetUnit(int k, double value) {
  SetZero();
  m_data[k] = value;
}

MVectorDense& MVectorDense::operator+=(const MVectorDense& w) {
  for (int k = 0; k < m_count; ++k) m_data[k] += w.m_data[k];
  return *this;
}

MVectorDense& MVectorDense::operator-=(const MVectorDense& w) {
  for (int k = 0; k < m_count; ++k) m_data[k] -= w.m_data[k];
  return *this;
}

void MVectorDense::AddScaled(const MVectorDense& w, double x) {
  for (int k = 0; k < m_count; ++k) m_data[k] += x * w.m_data[k];
}

MVectorDense& MVectorDense::operator*=(double x) {
  for (int k = 0; k < m_count; ++k) m_data[k] *= x;
  return *this;
}

MVectorDense& MVectorDense::operator/=(double x) {
  for (int k = 0; k < m_count; ++k) m_data[k] /= x;
  return *this;
}

MVectorDense MVectorDense::operator*(double x) const {
  MVectorDense result(*this);
  result *= x;
  return result;
}

MVectorDense MVectorDense::operator+(const MVectorDense& w) const {
  MVectorDense result(*this);
  result += w;
  return result;
}

// ---- MMatrixGeneral ----

int MMatrixGeneral::GetNonZeroCount() const {
  // Works for any storage scheme, as it relies on GetElement alone. Negative zero compares equal
  // to 0.0 and is not counted, whereas NaN is counted.
  int count = 0;
  for (int i = 0; i < m_rows; ++i) {
    for (int j = 0; j < m_cols; ++j) {
      if (GetElement(i, j) != 0.0) ++count;
    }
  }
  return count;
}

void MMatrixGeneral::DumpMatlab(const TCHAR* name) const {
  std::string fileName;
  // The name is checked before the file system is touched; as the accepted characters include no
  // separator or dot, the path cannot leave the folder.
  if (!PlainFileName(name, fileName)) return;
  const std::string folder = platform::MapPath(std::string_view("C:\\Temp"));
  if (!platform::EnsurePrivateFolder(folder)) return;
  FILE* file = platform::OpenPrivateFile(folder + "/" + fileName, "w");
  if (!file) return;
  std::fputs("zzz = [\n", file);
  for (int i = 0; i < m_rows; ++i) {
    for (int j = 0; j < m_cols; ++j) {
      const double value = GetElement(i, j);
      if (value == 0.0) continue;
      // MATLAB indices start at 1, hence the + 1. Fifteen decimals after the leading digit give 16
      // significant digits.
      std::fputs(platform::Format("%d %d %.15e\n", i + 1, j + 1, value).c_str(), file);
    }
  }
  // Only the first character of the name becomes the MATLAB variable: "stiff" produces s =
  // spconvert(zzz) and then s = full(s). PlainFileName refuses empty names, so index 0 exists.
  const char v = fileName[0];
  std::fputs(platform::Format("];\n%c = spconvert(zzz);\n%c = full(%c);\n", v, v, v).c_str(), file);
  std::fclose(file);
}

// ---- MMatrixDense ----

MMatrixDense::MMatrixDense(const MMatrixDense& src) : MMatrixGeneral() { *this = src; }

// This matrix starts as 0 x 0 with a null buffer, so the swap in the move assignment leaves src
// empty.
MMatrixDense::MMatrixDense(MMatrixDense&& src) noexcept : MMatrixGeneral() {
  *this = std::move(src);
}

// Reorders row-by-row input into column storage: a 2 x 3 matrix given as 1, 2, 3, 4, 5, 6 is held
// as 1, 4, 2, 5, 3, 6.
MMatrixDense::MMatrixDense(int rows, int cols, const double data[]) {
  SetSize(rows, cols);
  for (int i = 0; i < rows; ++i) {
    for (int j = 0; j < cols; ++j) ElementRef(i, j) = data[i * cols + j];
  }
}

MMatrixDense& MMatrixDense::operator=(const MMatrixDense& src) {
  if (&src == this) return *this;
  if (m_rows != src.m_rows || m_cols != src.m_cols) SetSize(src.m_rows, src.m_cols);
  std::copy(src.m_data, src.m_data + GetStorageSize(), m_data);
  return *this;
}

MMatrixDense& MMatrixDense::operator=(MMatrixDense&& src) noexcept {
  std::swap(m_rows, src.m_rows);
  std::swap(m_cols, src.m_cols);
  std::swap(m_data, src.m_data);
  return *this;
}

MMatrixDense::~MMatrixDense() { delete[] m_data; }

// The shape is set only after the allocation succeeded, so an exception leaves a consistent 0 x 0
// matrix. The result is true whenever the call returns; failure is reported by the exception. A
// shape such as 3 x 0 is kept, with a null buffer.
bool MMatrixDense::SetSize(int rows, int cols) {
  if (rows == m_rows && cols == m_cols) return true;
  delete[] m_data;
  m_data = nullptr;
  m_rows = m_cols = 0;
  // Widened before multiplying: 65536 x 65536 is 2^32, which would not fit an int, and so reaches
  // the limit in AllocateDoubles.
  const std::int64_t n = std::int64_t{rows} * cols;
  if (n > 0) m_data = AllocateDoubles(n);
  m_rows = rows;
  m_cols = cols;
  return true;
}

// v must already hold m_cols elements; the overload returning a vector sizes it first.
void MMatrixDense::GetRow(int i, MVectorDense& v) const {
  for (int j = 0; j < m_cols; ++j) v.ElementAt(j) = GetElement(i, j);
}

void MMatrixDense::GetColumn(int j, MVectorDense& v) const {
  for (int i = 0; i < m_rows; ++i) v.ElementAt(i) = GetElement(i, j);
}

void MMatrixDense::SetRow(int i, const MVectorDense& v) {
  for (int j = 0; j < m_cols; ++j) ElementRef(i, j) = v.GetAt(j);
}

void MMatrixDense::SetColumn(int j, const MVectorDense& v) {
  for (int i = 0; i < m_rows; ++i) ElementRef(i, j) = v.GetAt(i);
}

MVectorDense MMatrixDense::GetRow(int i) const {
  MVectorDense v(m_cols);
  GetRow(i, v);
  return v;
}

MVectorDense MMatrixDense::GetColumn(int j) const {
  MVectorDense v(m_rows);
  GetColumn(j, v);
  return v;
}

// Adds up the columns weighted by the elements of v, walking memory in storage order, instead of
// taking one dot product per row. The result therefore has to start at zero.
MVectorDense MMatrixDense::MultiplyVector(const MVectorDense& v) const {
  MVectorDense result(m_rows);
  result.SetZero();
  for (int j = 0; j < m_cols; ++j) {
    const double* column = m_data + std::int64_t{j} * m_rows;
    const double x = v.GetAt(j);
    for (int i = 0; i < m_rows; ++i) result.ElementAt(i) += column[i] * x;
  }
  return result;
}

void MMatrixDense::SetAll(double x) { std::fill(m_data, m_data + GetStorageSize(), x); }

// For a non-square matrix the ones run along the shorter dimension; the remaining rows or columns
// stay zero.
void MMatrixDense::SetIdentity() {
  SetZero();
  for (int k = 0; k < std::min(m_rows, m_cols); ++k) ElementRef(k, k) = 1.0;
}

void MMatrixDense::CopyRow(int dst, int src) {
  if (dst == src) return;
  for (int j = 0; j < m_cols; ++j) ElementRef(dst, j) = GetElement(src, j);
}

bool MMatrixDense::SwapRows(int a, int b) {
  for (int j = 0; j < m_cols; ++j) std::swap(ElementRef(a, j), ElementRef(b, j));
  return true;
}

// The lists may reorder or repeat rows and columns. out should be a different matrix, since
// elements are still being read while it is written.
void MMatrixDense::GetSubmatrix(MMatrixGeneral& out, const MIntegerArray& rows,
                                const MIntegerArray& cols) const {
  for (int r = 0; r < rows.GetSize(); ++r) {
    for (int c = 0; c < cols.GetSize(); ++c) {
      out.ElementRef(r, c) = GetElement(rows.ElementAt(r), cols.ElementAt(c));
    }
  }
}

void MMatrixDense::GetSubmatrix(MMatrixGeneral& out, int r0, int r1, int c0, int c1) const {
  GetSubmatrix(out, IndexRange(r0, r1), IndexRange(c0, c1));
}

// If an index occurs twice in a list, the later source row or column overwrites the earlier one.
void MMatrixDense::SetSubmatrix(const MMatrixGeneral& src, const MIntegerArray& rows,
                                const MIntegerArray& cols, double factor) {
  for (int r = 0; r < rows.GetSize(); ++r) {
    for (int c = 0; c < cols.GetSize(); ++c) {
      ElementRef(rows.ElementAt(r), cols.ElementAt(c)) = factor * src.GetElement(r, c);
    }
  }
}

void MMatrixDense::SetSubmatrix(const MMatrixGeneral& src, int r0, int r1, int c0, int c1,
                                double factor) {
  SetSubmatrix(src, IndexRange(r0, r1), IndexRange(c0, c1), factor);
}

// Repeated indices accumulate, unlike in SetSubmatrix: with rows {2, 2} both source rows are added
// into row 2.
void MMatrixDense::AddSubmatrix(const MMatrixGeneral& src, const MIntegerArray& rows,
                                const MIntegerArray& cols, double factor) {
  for (int r = 0; r < rows.GetSize(); ++r) {
    for (int c = 0; c < cols.GetSize(); ++c) {
      ElementRef(rows.ElementAt(r), cols.ElementAt(c)) += factor * src.GetElement(r, c);
    }
  }
}

void MMatrixDense::AddSubmatrix(const MMatrixGeneral& src, int r0, int r1, int c0, int c1,
                                double factor) {
  AddSubmatrix(src, IndexRange(r0, r1), IndexRange(c0, c1), factor);
}

MMatrixDense MMatrixDense::operator+(const MMatrixDense& b) const {
  MMatrixDense result(*this);
  result += b;
  return result;
}

MMatrixDense MMatrixDense::operator-(const MMatrixDense& b) const {
  MMatrixDense result(*this);
  result -= b;
  return result;
}

// Both buffers are walked linearly, which pairs up the right elements only when b has the same
// shape.
MMatrixDense& MMatrixDense::operator+=(const MMatrixDense& b) {
  for (int k = 0; k < GetStorageSize(); ++k) m_data[k] += b.m_data[k];
  return *this;
}

MMatrixDense& MMatrixDense::operator-=(const MMatrixDense& b) {
  for (int k = 0; k < GetStorageSize(); ++k) m_data[k] -= b.m_data[k];
  return *this;
}

MMatrixDense MMatrixDense::operator*(double x) const {
  MMatrixDense result(*this);
  result *= x;
  return result;
}

MMatrixDense& MMatrixDense::operator*=(double x) {
  for (int k = 0; k < GetStorageSize(); ++k) m_data[k] *= x;
  return *this;
}

MMatrixDense& MMatrixDense::operator/=(double x) {
  for (int k = 0; k < GetStorageSize(); ++k) m_data[k] /= x;
  return *this;
}

MMatrixDense MMatrixDense::operator*(const MMatrixDense& b) const {
  MMatrixDense result(m_rows, b.m_cols);
  for (int i = 0; i < m_rows; ++i) {
    for (int k = 0; k < b.m_cols; ++k) {
      long double sum = 0.0L;
      for (int l = 0; l < m_cols; ++l) {
        // Casting one factor makes the product long double too, so rounding to double happens once
        // per element, at the end, where long double is the wider type.
        sum += static_cast<long double>(GetElement(i, l)) * b.GetElement(l, k);
      }
      result.ElementRef(i, k) = static_cast<double>(sum);
    }
  }
  return result;
}

// The shape of out decides what is computed, so it must be sized beforehand; a smaller out
// receives just the leading block. It must not be one of the factors, whose elements are needed
// after the first writes.
void MMatrixDense::Multiply(const MMatrixGeneral& b, MMatrixGeneral& out) const {
  for (int i = 0; i < out.GetRows(); ++i) {
    for (int k = 0; k < out.GetCols(); ++k) {
      double sum = 0.0;
      for (int l = 0; l < m_cols; ++l) sum += GetElement(i, l) * b.GetElement(l, k);
      out.ElementRef(i, k) = sum;
    }
  }
}

// Pairs row i of b with row k of this matrix, so no transpose is built. b needs m_cols columns,
// and out must be sized and distinct from both operands.
void MMatrixDense::MultiplyByTransposed(const MMatrixGeneral& b, MMatrixGeneral& out) const {
  for (int i = 0; i < out.GetRows(); ++i) {
    for (int k = 0; k < out.GetCols(); ++k) {
      double sum = 0.0;
      for (int l = 0; l < m_cols; ++l) sum += b.GetElement(i, l) * GetElement(k, l);
      out.ElementRef(i, k) = sum;
    }
  }
}

// Each result element is the dot product of v with one contiguous column, which avoids forming the
// transpose. v needs m_rows elements.
MVectorDense MMatrixDense::MultiplyTransposedVector(const MVectorDense& v) const {
  MVectorDense result(m_cols);
  for (int k = 0; k < m_cols; ++k) {
    const double* column = m_data + std::int64_t{k} * m_rows;
    double sum = 0.0;
    for (int i = 0; i < m_rows; ++i) sum += column[i] * v.GetAt(i);
    result.ElementAt(k) = sum;
  }
  return result;
}

MMatrixDense MMatrixDense::Transposed() const {
  MMatrixDense result(m_cols, m_rows);
  for (int i = 0; i < m_rows; ++i) {
    for (int j = 0; j < m_cols; ++j) result.ElementRef(j, i) = GetElement(i, j);
  }
  return result;
}

void MMatrixDense::TransposeInPlace() {
  // A square matrix needs no second buffer; other shapes go through a transposed copy, whose
  // allocation can throw.
  if (m_rows == m_cols) {
    for (int i = 0; i < m_rows; ++i) {
      // Stopping at j < i visits each off-diagonal pair once; a full loop would swap every pair
      // back again.
      for (int j = 0; j < i; ++j) std::swap(ElementRef(i, j), ElementRef(j, i));
    }
    return;
  }
  *this = Transposed();
}

MMatrixDense MMatrixDense::Identity(int n) {
  MMatrixDense result(n, n);
  // A newly sized buffer is uninitialised, so the off-diagonal zeros have to be written.
  result.SetAll(0.0);
  for (int k = 0; k < n; ++k) result.ElementRef(k, k) = 1.0;
  return result;
}

// The tolerance is absolute, not relative: near 1000 neighbouring doubles are already about
// 1.1e-13 apart, so values of that size must match exactly.
bool MMatrixDense::IsEqual(const MMatrixDense& b) const {
  if (m_rows != b.m_rows || m_cols != b.m_cols) return false;
  for (int k = 0; k < GetStorageSize(); ++k) {
    if (std::fabs(m_data[k] - b.m_data[k]) > 1e-13) return false;
  }
  return true;
}

// Largest row sum of absolute values: rows (1, -2) and (3, 4) give 3 and 7, hence 7. An empty
// matrix gives 0.0.
double MMatrixDense::NormInfinity() const {
  double largest = 0.0;
  for (int i = 0; i < m_rows; ++i) {
    double sum = 0.0;
    for (int j = 0; j < m_cols; ++j) sum += std::fabs(GetElement(i, j));
    largest = std::max(largest, sum);
  }
  return largest;
}

double MMatrixDense::MaxAbsElement() const {
  double largest = 0.0;
  for (int k = 0; k < GetStorageSize(); ++k) largest = std::max(largest, std::fabs(m_data[k]));
  return largest;
}

double MMatrixDense::NormFrobenius() const {
  double sum = 0.0;
  for (int k = 0; k < GetStorageSize(); ++k) sum += m_data[k] * m_data[k];
  return SqrtNonNegative(sum);
}

// Resizes out itself. A column of zeros yields 0.0, which DivideColumns skips, so the result can
// serve there as a divisor to bring the other columns to a largest magnitude of about 1.
void MMatrixDense::ColumnMaxAbs(MVectorDense& out) const {
  out.SetSize(m_cols);
  for (int k = 0; k < m_cols; ++k) {
    double largest = 0.0;
    for (int i = 0; i < m_rows; ++i) largest = std::max(largest, std::fabs(GetElement(i, k)));
    out.ElementAt(k) = largest;
  }
}

// Expands along the first row and reads only the leading 3 x 3 block, so the matrix must be at
// least that large.
double MMatrixDense::Determinant3x3() const {
  const MMatrixDense& a = *this;
  return a(0, 0) * (a(1, 1) * a(2, 2) - a(1, 2) * a(2, 1)) -
         a(0, 1) * (a(1, 0) * a(2, 2) - a(1, 2) * a(2, 0)) +
         a(0, 2) * (a(1, 0) * a(2, 1) - a(1, 1) * a(2, 0));
}

// Equals multiplying from the right by a diagonal matrix holding v; InvertSVD uses it to apply the
// reciprocal singular values.
void MMatrixDense::ScaleColumns(const MVectorDense& v) {
  for (int k = 0; k < m_cols; ++k) {
    for (int i = 0; i < m_rows; ++i) ElementRef(i, k) *= v.GetAt(k);
  }
}

void MMatrixDense::DivideColumns(const MVectorDense& v) {
  for (int k = 0; k < m_cols; ++k) {
    if (v.GetAt(k) == 0.0) continue;
    const double factor = 1.0 / v.GetAt(k);
    for (int i = 0; i < m_rows; ++i) ElementRef(i, k) *= factor;
  }
}

// Scatters v into row i: cols {4, 1} with v = (7, 8) sets column 4 to 7 and column 1 to 8, leaving
// the other columns alone.
void MMatrixDense::SetRowAtColumns(int i, const MVectorDense& v, const MIntegerArray& cols) {
  for (int k = 0; k < cols.GetSize(); ++k) ElementRef(i, cols.ElementAt(k)) = v.GetAt(k);
}

// Adds v times its transpose to the leading block, filling both triangles: v = (1, 2) adds 1, 2,
// 2, 4. The matrix needs at least as many rows and columns as v has elements.
void MMatrixDense::AddOuterProduct(const MVectorDense& v) {
  for (int k = 0; k < v.GetSize(); ++k) {
    for (int l = 0; l < v.GetSize(); ++l) ElementRef(k, l) += v.GetAt(k) * v.GetAt(l);
  }
}

// Repeated indices accumulate: idx {3, 3} with v = (1, 2) adds 1 + 2 + 2 + 4 = 9 to element (3,
// 3).
void MMatrixDense::AddOuterProductAt(const MVectorDense& v, const MIntegerArray& idx) {
  for (int k = 0; k < v.GetSize(); ++k) {
    for (int l = 0; l < v.GetSize(); ++l) {
      ElementRef(idx.ElementAt(k), idx.ElementAt(l)) += v.GetAt(k) * v.GetAt(l);
    }
  }
}

// With A = U S V^T, the pseudo-inverse is V S^-1 U^T. A wide matrix is transposed first, so the
// decomposition gets at least as many rows as columns.
bool MMatrixDense::InvertSVD() {
  const bool transposed = m_rows < m_cols;
  if (transposed) TransposeInPlace();
  bool ok = false;
  try {
    MSingularValueDecomposition svd(*this);
    if (svd.Decompose()) {
      MMatrixDense u(svd.GetU());
      MMatrixDense v(svd.GetV());
      MVectorDense s(svd.GetS());
      bool singular = false;
      // Only an exact 0.0 counts as singular; any other value, however small, is inverted.
      for (int l = 0; l < s.GetSize(); ++l) singular = singular || s.GetAt(l) == 0.0;
      if (!singular) {
        // Singular values 4 and 2 become 0.25 and 0.5; scaling the columns of V by them below
        // avoids building a diagonal matrix.
        for (int l = 0; l < s.GetSize(); ++l) s.ElementAt(l) = 1.0 / s.GetAt(l);
        u.TransposeInPlace();
        v.ScaleColumns(s);
        // The product is completed in a separate matrix before this one is replaced, so an
        // exception while forming it leaves the elements as they were.
        MMatrixDense inverse = v * u;
        *this = std::move(inverse);
        ok = true;
      }
    }
  } catch (const MException&) {
    // Any MException inside the block, a failed allocation included, becomes a false result, so
    // that the transposition below still runs.
    ok = false;
  }
  // Serves both outcomes: on failure it restores the original orientation, on success it turns the
  // inverse of the transpose into that of the matrix. A 2 x 5 input is worked on as 5 x 2, gives 2
  // x 5 and ends as 5 x 2.
  if (transposed) TransposeInPlace();
  return ok;
}
