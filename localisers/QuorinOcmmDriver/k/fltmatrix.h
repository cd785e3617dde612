// The K matrix library of the optical-CMM link: FltMatrix, a dense matrix of doubles stored
// column by column (element (r, c) at r + c * rows), and its shapes: FltArray (one column),
// VectorArray (4 rows of homogeneous vectors x, y, z, w, one per column), Vector (one of them)
// and Frame (a 4 x 4 homogeneous transform: x, y, z axes in columns 0 to 2, the origin in
// column 3, bottom row 0, 0, 0, 1). The shapes fix nothing but their construction. Results are
// returned by value and moved, never copied. The bracketed text form is in fltmatrixtext.h.
#pragma once

#include <vector>

class FltMatrix {
 public:
  FltMatrix() = default;
  // rows x columns values, all 0; empty when either is 0 or less.
  FltMatrix(int rows, int columns);
  FltMatrix(const FltMatrix&) = default;
  FltMatrix(FltMatrix&& other) noexcept;
  FltMatrix& operator=(const FltMatrix&) = default;
  FltMatrix& operator=(FltMatrix&& other) noexcept;
  virtual ~FltMatrix() = default;

  int GetRows() const { return m_rows; }
  int GetColumns() const { return m_columns; }
  bool IsEmpty() const { return m_values.empty(); }
  double& operator()(int row, int column) { return m_values[row + column * m_rows]; }
  double operator()(int row, int column) const { return m_values[row + column * m_rows]; }
  // The values, column after column.
  double* GetValues() { return m_values.data(); }
  const double* GetValues() const { return m_values.data(); }

  // New dimensions; the values are kept only when the dimensions stay, else they are all 0.
  void Resize(int rows, int columns);
  // All values 0, then 1 at (i, i) for every i below the smaller dimension.
  void SetIdentity();
  static FltMatrix Zeros(int rows, int columns);
  // Rows 0 to lastRow and columns firstColumn to lastColumn, the last row and column cut back
  // to the matrix's own.
  FltMatrix GetSubMatrix(int lastRow, int firstColumn, int lastColumn) const;
  // Copies source's columns into this matrix from firstColumn on, as many columns as fit and in
  // each as many rows as both have.
  void SetColumns(const FltMatrix& source, int firstColumn);
  void SwapColumns(int a, int b);
  // In place.
  void Transpose();
  // The determinant of the upper-left 3 x 3 block, by the rule of Sarrus.
  double Determinant3() const;
  // Whether |1 - Determinant3()| < tolerance.
  bool HasUnitDeterminant(double tolerance) const;

 private:
  int m_rows = 0;
  int m_columns = 0;
  std::vector<double> m_values;
};

FltMatrix Transpose(const FltMatrix& a);
FltMatrix Negate(const FltMatrix& a);
// Element by element.
FltMatrix Sqrt(const FltMatrix& a);
// a x b; a's columns must be b's rows.
FltMatrix Multiply(const FltMatrix& a, const FltMatrix& b);

class FltArray : public FltMatrix {
 public:
  FltArray() = default;
  explicit FltArray(int count) : FltMatrix(count, 1) {}
};

// Per column c of a, the dot product of rows 0 to 2 of column c of a and of b.
FltArray ColumnDot(const FltMatrix& a, const FltMatrix& b);
// The lengths of the x, y, z parts of a's columns.
FltArray ColumnLengths(const FltMatrix& a);

class VectorArray : public FltMatrix {
 public:
  VectorArray() = default;
  // 4 x count, the w of every column set to w and x, y, z to 0.
  VectorArray(double w, int count);
  VectorArray(const FltMatrix& matrix) : FltMatrix(matrix) {}
};

class Vector : public VectorArray {
 public:
  // The point (0, 0, 0, 1).
  Vector() : VectorArray(1.0, 1) {}
  Vector(double x, double y, double z, double w);
  // Column `column` of vectors.
  explicit Vector(const FltMatrix& vectors, int column = 0);

  // The length of (x, y, z); w is ignored.
  double Length() const;
};

class Frame : public VectorArray {
 public:
  // The identity.
  Frame();
  // Columns 0 to 3 receive all four components of the axes and the origin; then the bottom row
  // becomes 0, 0, 0, 1.
  Frame(const Vector& xAxis, const Vector& yAxis, const Vector& zAxis, const Vector& origin);
  Frame(const FltMatrix& matrix) : VectorArray(matrix) {}

  // Column 3.
  Vector GetOrigin() const { return Vector(*this, 3); }
};

// a = u x w x v^T for an m x n matrix a by the Golub-Reinsch method: u is m x m, w m x n with
// the singular values in descending order on its diagonal, v n x n. An element counts as zero
// when adding it to the bidiagonal form's norm changes the norm by less than 1e-10 relative.
// False when a singular value needs more than 30 iterations.
bool SingularValueDecomposition(const FltMatrix& a, FltMatrix& u, FltMatrix& w, FltMatrix& v);
// Replaces the upper-left 3 x 3 block of frame by the nearest proper rotation; false, nothing
// written, for a block with a determinant below -0.00001 (a reflection), a failed
// decomposition or a result whose determinant differs from 1 by more than 0.001.
bool OrthonormaliseRotation(FltMatrix& frame);
