// Dense matrices and vectors of doubles.
//
// MMatrixGeneral fixes the matrix interface (element access, shape, sub-matrix transfer) so
// that generic operations work through element access alone; MMatrixDense stores its elements
// column by column: element (i, j) is at i + j x rows. MVectorDense is the companion vector.
//
// No operation verifies shapes or indices. A buffer that cannot be allocated (2^29 doubles or
// more count as such) raises MException holding MErrorOutOfMemory, after the old buffer has
// been released: the object is then empty (0 x 0, or count 0).
#pragma once

#include "framework/math/marray.h"
#include "platform/chars/tchar.h"

class MVectorDense {
 public:
  MVectorDense() = default;
  explicit MVectorDense(int n) { SetSize(n); }
  MVectorDense(const MVectorDense& src);
  MVectorDense(MVectorDense&& src) noexcept;
  MVectorDense& operator=(const MVectorDense& src);
  MVectorDense& operator=(MVectorDense&& src) noexcept;
  ~MVectorDense();

  int GetSize() const { return m_count; }
  // A new buffer of n doubles (old contents lost) when n differs from the count.
  void SetSize(int n);
  void SetZero() { SetAll(0.0); }
  void SetAll(double x);
  double GetAt(int k) const { return m_data[k]; }
  double& ElementAt(int k) { return m_data[k]; }
  double operator[](int k) const { return m_data[k]; }
  double& operator[](int k) { return m_data[k]; }
  double* GetData() { return m_data; }
  const double* GetData() const { return m_data; }

  // element k = src[k] for every k below this vector's count.
  void CopyValues(const MVectorDense& src);
  double SquaredNorm() const;
  double Norm() const;
  void Normalise();
  double Dot(const MVectorDense& w) const;
  // Largest element; -DBL_MAX when empty.
  double MaxElement() const;
  // Every element 0.0, element k = value.
  void SetUnit(int k, double value);
  MVectorDense& operator+=(const MVectorDense& w);
  MVectorDense& operator-=(const MVectorDense& w);
  void AddScaled(const MVectorDense& w, double x);
  MVectorDense& operator*=(double x);
  MVectorDense& operator/=(double x);
  MVectorDense operator*(double x) const;
  MVectorDense operator+(const MVectorDense& w) const;

 private:
  int m_count = 0;
  double* m_data = nullptr;
};

class MMatrixGeneral {
 public:
  MMatrixGeneral() = default;
  MMatrixGeneral(const MMatrixGeneral&) = default;
  MMatrixGeneral& operator=(const MMatrixGeneral&) = default;
  virtual ~MMatrixGeneral() = default;

  void SetSize(int n) { SetSize(n, n); }
  virtual bool SetSize(int rows, int cols) = 0;
  int GetRows() const { return m_rows; }
  int GetCols() const { return m_cols; }
  virtual void GetRow(int i, MVectorDense& v) const = 0;
  virtual void GetColumn(int j, MVectorDense& v) const = 0;
  virtual void SetRow(int i, const MVectorDense& v) = 0;
  virtual void SetColumn(int j, const MVectorDense& v) = 0;
  virtual MVectorDense GetRow(int i) const = 0;
  virtual MVectorDense GetColumn(int j) const = 0;
  // Number of elements whose GetElement is not 0.0.
  virtual int GetNonZeroCount() const;
  // Writes the matrix as MATLAB sparse triplets to the file `name` in the private temporary
  // folder (what Windows calls C:\Temp). The name must match [A-Za-z0-9_]{1,200}; otherwise,
  // or when the file cannot be created, nothing is written. Numbers use the classic locale.
  virtual void DumpMatlab(const TCHAR* name) const;
  virtual int GetStorageSize() const { return 0; }
  virtual MVectorDense MultiplyVector(const MVectorDense& v) const = 0;
  virtual void SetAll(double x) = 0;
  virtual void SetZero() = 0;
  virtual void SetIdentity() = 0;
  virtual void CopyRow(int dst, int src) = 0;
  virtual bool SwapRows(int a, int b) = 0;
  virtual double GetElement(int i, int j) const = 0;
  virtual double& ElementRef(int i, int j) = 0;
  // out(r, c) = element (rows[r], cols[c]); out already has at least that shape.
  virtual void GetSubmatrix(MMatrixGeneral& out, const MIntegerArray& rows,
                            const MIntegerArray& cols) const = 0;
  // Range form, end indices excluded.
  virtual void GetSubmatrix(MMatrixGeneral& out, int r0, int r1, int c0, int c1) const = 0;
  // element (rows[r], cols[c]) = factor x src(r, c).
  virtual void SetSubmatrix(const MMatrixGeneral& src, const MIntegerArray& rows,
                            const MIntegerArray& cols, double factor) = 0;
  virtual void SetSubmatrix(const MMatrixGeneral& src, int r0, int r1, int c0, int c1,
                            double factor) = 0;
  // element (rows[r], cols[c]) += factor x src(r, c).
  virtual void AddSubmatrix(const MMatrixGeneral& src, const MIntegerArray& rows,
                            const MIntegerArray& cols, double factor) = 0;
  virtual void AddSubmatrix(const MMatrixGeneral& src, int r0, int r1, int c0, int c1,
                            double factor) = 0;

 protected:
  int m_rows = 0;
  int m_cols = 0;
};

class MMatrixDense : public MMatrixGeneral {
 public:
  MMatrixDense() = default;
  MMatrixDense(int rows, int cols) { SetSize(rows, cols); }
  MMatrixDense(const MMatrixDense& src);
  MMatrixDense(MMatrixDense&& src) noexcept;
  // Element (i, j) = data[i x cols + j]: the input is given row by row.
  MMatrixDense(int rows, int cols, const double data[]);
  MMatrixDense& operator=(const MMatrixDense& src);
  MMatrixDense& operator=(MMatrixDense&& src) noexcept;
  ~MMatrixDense() override;

  using MMatrixGeneral::SetSize;
  // Keeps the elements when the shape is unchanged; otherwise a new, uninitialised buffer.
  bool SetSize(int rows, int cols) override;
  void GetRow(int i, MVectorDense& v) const override;
  void GetColumn(int j, MVectorDense& v) const override;
  void SetRow(int i, const MVectorDense& v) override;
  void SetColumn(int j, const MVectorDense& v) override;
  MVectorDense GetRow(int i) const override;
  MVectorDense GetColumn(int j) const override;
  int GetStorageSize() const override { return m_rows * m_cols; }
  MVectorDense MultiplyVector(const MVectorDense& v) const override;
  void SetAll(double x) override;
  void SetZero() override { SetAll(0.0); }
  void SetIdentity() override;
  void CopyRow(int dst, int src) override;
  bool SwapRows(int a, int b) override;
  double GetElement(int i, int j) const override { return m_data[i + j * m_rows]; }
  double& ElementRef(int i, int j) override { return m_data[i + j * m_rows]; }
  void GetSubmatrix(MMatrixGeneral& out, const MIntegerArray& rows,
                    const MIntegerArray& cols) const override;
  void GetSubmatrix(MMatrixGeneral& out, int r0, int r1, int c0, int c1) const override;
  void SetSubmatrix(const MMatrixGeneral& src, const MIntegerArray& rows,
                    const MIntegerArray& cols, double factor) override;
  void SetSubmatrix(const MMatrixGeneral& src, int r0, int r1, int c0, int c1,
                    double factor) override;
  void AddSubmatrix(const MMatrixGeneral& src, const MIntegerArray& rows,
                    const MIntegerArray& cols, double factor) override;
  void AddSubmatrix(const MMatrixGeneral& src, int r0, int r1, int c0, int c1,
                    double factor) override;

  // Column-major buffer (null while empty).
  double* GetData() { return m_data; }
  const double* GetData() const { return m_data; }
  double operator()(int i, int j) const { return m_data[i + j * m_rows]; }
  double& operator()(int i, int j) { return m_data[i + j * m_rows]; }

  MMatrixDense operator+(const MMatrixDense& b) const;
  MMatrixDense operator-(const MMatrixDense& b) const;
  MMatrixDense& operator+=(const MMatrixDense& b);
  MMatrixDense& operator-=(const MMatrixDense& b);
  MMatrixDense operator*(double x) const;
  MMatrixDense& operator*=(double x);
  MMatrixDense& operator/=(double x);
  // Product, accumulated in extended precision.
  MMatrixDense operator*(const MMatrixDense& b) const;
  // out(i, k) = sum over l of A(i, l) x B(l, k), for every (i, k) of out's shape.
  void Multiply(const MMatrixGeneral& b, MMatrixGeneral& out) const;
  // out = B x A transposed: out(i, k) = sum over l of B(i, l) x A(k, l).
  void MultiplyByTransposed(const MMatrixGeneral& b, MMatrixGeneral& out) const;
  // A transposed times v (columns-many elements).
  MVectorDense MultiplyTransposedVector(const MVectorDense& v) const;
  MMatrixDense Transposed() const;
  void TransposeInPlace();
  static MMatrixDense Identity(int n);
  // Same shape and every element within 1e-13.
  bool IsEqual(const MMatrixDense& b) const;
  double NormInfinity() const;
  double MaxAbsElement() const;
  double NormFrobenius() const;
  void ColumnMaxAbs(MVectorDense& out) const;
  double Determinant3x3() const;
  void ScaleColumns(const MVectorDense& v);
  // Column k times 1 / v[k]; a column whose v[k] is 0.0 stays.
  void DivideColumns(const MVectorDense& v);
  void SetRowAtColumns(int i, const MVectorDense& v, const MIntegerArray& cols);
  void AddOuterProduct(const MVectorDense& v);
  void AddOuterProductAt(const MVectorDense& v, const MIntegerArray& idx);
  // Replaces the matrix (m x n) by its n x m pseudo-inverse through the singular value
  // decomposition; false, matrix unchanged, when that fails or a singular value is 0.0.
  bool InvertSVD();

 private:
  double* m_data = nullptr;
};
