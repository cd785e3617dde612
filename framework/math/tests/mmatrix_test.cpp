// The dense matrix: storage order, resizing, huge shapes, products, transposes and norms against
// hand-worked values.
#include "framework/math/mmatrix.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "framework/core/merror.h"
#include "framework/core/mexception.h"
#include "platform/files/root.h"

namespace {

// The tests compare matrix and vector operations with values worked by hand. Expected matrices are
// written row by row through this helper, while the class stores them by column, so each
// comparison also passes through that conversion. Only a pointer to the list reaches the
// constructor, so the list must hold r x c values. Most results are compared with IsEqual, which
// checks the shape and allows a tiny difference. The dump tests write through DumpMatlab and read
// the file back from the Temp folder under the platform root.
MMatrixDense M(int r, int c, std::initializer_list<double> rowMajor) {
  return MMatrixDense(r, c, std::data(rowMajor));
}

TEST(MMatrixDense, RowMajorInputIsStoredColumnMajor) {
  MMatrixDense a = M(2, 3, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(a.GetElement(0, 2), 3.0);
  EXPECT_EQ(a.GetElement(1, 0), 4.0);
  EXPECT_EQ(a.GetData()[1], 4.0);  // (1, 0) is at 1 + 0 x rows
  EXPECT_EQ(a.GetData()[2], 2.0);  // (0, 1) is at 0 + 1 x rows
}

TEST(MMatrixDense, SetSizeKeepsElementsOnlyForTheSameShape) {
  MMatrixDense a(3, 4);
  a.SetAll(2.0);
  EXPECT_TRUE(a.SetSize(3, 4));
  EXPECT_EQ(a.GetElement(2, 3), 2.0);
  // The new shape also needs 12 elements, but only the dimensions are checked: the contents are
  // not promised once the shape differs.
  EXPECT_TRUE(a.SetSize(4, 3));
  EXPECT_EQ(a.GetRows(), 4);
  EXPECT_EQ(a.GetCols(), 3);
}

TEST(MMatrixDense, HugeShapeRaisesOutOfMemoryAndLeavesAnEmptyMatrix) {
  MMatrixDense a(2, 2);
  try {
    // At 8 bytes each this is 2^32 bytes, a size that wraps to 0 in 32-bit arithmetic, so the
    // request must be refused before such a product is relied on.
    a.SetSize(1 << 15, 1 << 14);  // 2^29 doubles
    FAIL() << "no exception";
  } catch (const MException& e) {
    EXPECT_NE(dynamic_cast<const MErrorOutOfMemory*>(e.GetError(0)), nullptr);
  }
  // The old 2 x 2 contents are gone as well; a caller that catches the exception must set a size
  // again.
  EXPECT_EQ(a.GetStorageSize(), 0);
  EXPECT_EQ(a.GetData(), nullptr);
}

TEST(MMatrixDense, ProductsAgainstHandWorkedValues) {
  const MMatrixDense a = M(2, 3, {1, 2, 3, 4, 5, 6});
  const MMatrixDense b = M(3, 2, {7, 8, 9, 10, 11, 12});
  // The first element, for example, is 1 x 7 + 2 x 9 + 3 x 11 = 58.
  EXPECT_TRUE((a * b).IsEqual(M(2, 2, {58, 64, 139, 154})));

  MMatrixDense out(2, 2);
  a.Multiply(b, out);
  EXPECT_TRUE(out.IsEqual(M(2, 2, {58, 64, 139, 154})));

  // out = B x A^T with B 2 x 3: rows of B dotted with rows of A.
  const MMatrixDense c = M(2, 3, {1, 0, 1, 0, 1, 0});
  MMatrixDense bt(2, 2);
  a.MultiplyByTransposed(c, bt);
  // The first row is 1 + 3 = 4 and 4 + 6 = 10. Swapping the operands would give the transpose, 4,
  // 2, 10, 5, so the values also pin the order.
  EXPECT_TRUE(bt.IsEqual(M(2, 2, {4, 10, 2, 5})));

  MVectorDense v(3);
  v[0] = 1;
  v[1] = -1;
  v[2] = 2;
  // The rows give 1 - 2 + 6 = 5 and 4 - 5 + 12 = 11.
  const MVectorDense av = a.MultiplyVector(v);
  EXPECT_EQ(av[0], 5.0);
  EXPECT_EQ(av[1], 11.0);
  MVectorDense w(2);
  w[0] = 1;
  w[1] = 1;
  const MVectorDense atw = a.MultiplyTransposedVector(w);
  // With a vector of ones the transposed product sums the columns: 1 + 4 = 5 and 3 + 6 = 9.
  EXPECT_EQ(atw[0], 5.0);
  EXPECT_EQ(atw[2], 9.0);
}

TEST(MMatrixDense, TransposeIdentityAndEquality) {
  MMatrixDense a = M(2, 3, {1, 2, 3, 4, 5, 6});
  // A non-square matrix changes its dimensions as well as its element order; the square case below
  // keeps its shape.
  a.TransposeInPlace();
  EXPECT_TRUE(a.IsEqual(M(3, 2, {1, 4, 2, 5, 3, 6})));
  MMatrixDense sq = M(2, 2, {1, 2, 3, 4});
  sq.TransposeInPlace();
  EXPECT_TRUE(sq.IsEqual(M(2, 2, {1, 3, 2, 4})));

  const MMatrixDense i3 = MMatrixDense::Identity(3);
  EXPECT_EQ(i3.GetNonZeroCount(), 3);
  EXPECT_EQ(i3.GetElement(1, 1), 1.0);
  MMatrixDense r(2, 3);
  r.SetAll(5.0);
  r.SetIdentity();
  EXPECT_TRUE(r.IsEqual(M(2, 3, {1, 0, 0, 0, 1, 0})));

  MMatrixDense x = M(2, 2, {1, 0, 0, 1});
  MMatrixDense y = x;
  y.ElementRef(1, 0) += 1e-13;
  EXPECT_TRUE(x.IsEqual(y));
  // The other side is 0 here, so the tolerance is absolute: 1e-13 passes and 2e-13 does not.
  y.ElementRef(1, 0) = 2e-13;
  EXPECT_FALSE(x.IsEqual(y));
  MMatrixDense p(2, 3), q(3, 2);
  p.SetZero();
  q.SetZero();
  // Both hold six zeros, so only the shape can tell them apart.
  EXPECT_FALSE(p.IsEqual(q));
}

TEST(MMatrixDense, NormsAndReductions) {
  const MMatrixDense a = M(2, 2, {3, 0, 0, 4});
  EXPECT_EQ(a.NormFrobenius(), 5.0);
  const MMatrixDense b = M(2, 3, {1, -2, 3, -4, 0, 1});
  // The largest row sum of absolute values: 1 + 2 + 3 = 6 against 4 + 0 + 1 = 5.
  EXPECT_EQ(b.NormInfinity(), 6.0);
  EXPECT_EQ(b.MaxAbsElement(), 4.0);
  EXPECT_EQ(b.GetNonZeroCount(), 5);
  MVectorDense cm(1);
  b.ColumnMaxAbs(cm);
  // The vector started with one element, so the call has to resize it to the column count.
  ASSERT_EQ(cm.GetSize(), 3);
  EXPECT_EQ(cm[0], 4.0);
  EXPECT_EQ(cm[1], 2.0);
  EXPECT_EQ(MMatrixDense().NormInfinity(), 0.0);
  EXPECT_EQ(MMatrixDense().GetNonZeroCount(), 0);
  // Expanding along the first row: 2 x (6 - 2) - 0 + 1 x (1 - 3) = 6.
  EXPECT_DOUBLE_EQ(M(3, 3, {2, 0, 1, 1, 3, 2, 1, 1, 2}).Determinant3x3(), 6.0);
}

TEST(MMatrixDense, ColumnScalingAndOuterProducts) {
  MMatrixDense a = M(2, 2, {2, 4, 6, 8});
  MVectorDense v(2);
  v[0] = 2;
  v[1] = 0;
  a.DivideColumns(v);
  // A zero divisor leaves its column as it was, so 4 and 8 stay. Scaling below has no such
  // exception and clears that column.
  EXPECT_TRUE(a.IsEqual(M(2, 2, {1, 4, 3, 8})));
  a.ScaleColumns(v);
  EXPECT_TRUE(a.IsEqual(M(2, 2, {2, 0, 6, 0})));

  MMatrixDense s(3, 3);
  s.SetZero();
  MVectorDense u(2);
  u[0] = 1;
  u[1] = 2;
  MIntegerArray idx;
  idx.Add(0);
  idx.Add(2);
  s.AddOuterProductAt(u, idx);
  // The products 1, 2, 2, 4 land where rows and columns 0 and 2 cross; row and column 1 stay zero.
  EXPECT_TRUE(s.IsEqual(M(3, 3, {1, 0, 2, 0, 0, 0, 2, 0, 4})));
  // Without indices, the two-element vector updates the leading 2 x 2 block of the larger matrix.
  s.AddOuterProduct(u);
  EXPECT_EQ(s.GetElement(0, 1), 2.0);
  EXPECT_EQ(s.GetElement(1, 1), 4.0);
  s.SetRowAtColumns(1, u, idx);
  EXPECT_EQ(s.GetElement(1, 2), 2.0);
}

TEST(MMatrixDense, SubmatrixTransfer) {
  const MMatrixDense a = M(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  MMatrixDense out(2, 2);
  // Ranges are half open, rows first: rows 1 and 2, columns 0 and 1.
  a.GetSubmatrix(out, 1, 3, 0, 2);
  EXPECT_TRUE(out.IsEqual(M(2, 2, {4, 5, 7, 8})));
  MMatrixDense b(3, 3);
  b.SetZero();
  b.SetSubmatrix(out, 0, 2, 1, 3, 2.0);
  EXPECT_TRUE(b.IsEqual(M(3, 3, {0, 8, 10, 0, 14, 16, 0, 0, 0})));
  // Adding the same block with factor -2 cancels what was set with factor 2, leaving exact zeros.
  b.AddSubmatrix(out, 0, 2, 1, 3, -2.0);
  EXPECT_EQ(b.NormFrobenius(), 0.0);
  MMatrixDense none(1, 1);
  none.SetAll(3.0);
  a.GetSubmatrix(none, 2, 2, 0, 1);  // empty row range: nothing copied
  EXPECT_EQ(none.GetElement(0, 0), 3.0);
}

TEST(MVectorDense, Operations) {
  MVectorDense v(3);
  v[0] = 3;
  v[1] = 0;
  v[2] = 4;
  EXPECT_EQ(v.SquaredNorm(), 25.0);
  EXPECT_EQ(v.Norm(), 5.0);
  MVectorDense w(v);
  w.Normalise();
  EXPECT_DOUBLE_EQ(w[2], 0.8);
  // The dot product of a vector with its own unit vector is its length.
  EXPECT_DOUBLE_EQ(v.Dot(w), 5.0);
  EXPECT_EQ(v.MaxElement(), 4.0);
  // An empty vector yields the lowest double, the neutral start value for a maximum.
  EXPECT_EQ(MVectorDense().MaxElement(), -DBL_MAX);
  v.AddScaled(w, 5.0);
  // Five times the unit vector is v itself, so the sum doubles v: 3 becomes 6.
  EXPECT_DOUBLE_EQ(v[0], 6.0);
  v.SetUnit(1, 2.5);
  EXPECT_EQ(v[0], 0.0);
  EXPECT_EQ(v[1], 2.5);
  EXPECT_EQ((v * 2.0)[1], 5.0);
  EXPECT_EQ((v + v)[1], 5.0);
}

// Binary mode keeps the "\r\n" pairs intact for comparison. A file that cannot be opened yields an
// empty string, which the refusal test uses as its sign that nothing was written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MMatrixDump, WritesSparseTripletsInTheClassicLocale) {
  MMatrixDense a(2, 2);
  a.SetZero();
  a.ElementRef(0, 0) = 1.0;
  a.ElementRef(1, 1) = 2.5;
  a.DumpMatlab(_T("Kq"));
  const std::string text = ReadFile(platform::RootFolder() + "/Temp/Kq");
  // Rows and columns are numbered from 1 and zero elements are left out. The exponent has three
  // digits.
  EXPECT_EQ(text,
            "zzz = [\r\n"
            "1 1 1.000000000000000e+000\r\n"
            "2 2 2.500000000000000e+000\r\n"
            "];\r\n"
            "K = spconvert(zzz);\r\n"
            "K = full(K);\r\n");
}

TEST(MMatrixDump, RefusesNamesThatAreNotPlainFileNames) {
  MMatrixDense a = MMatrixDense::Identity(2);
  for (const TCHAR* name : {_T("../escape"), _T("a/b"), _T("a\\b"), _T(""), _T("x y")}) {
    a.DumpMatlab(name);
  }
  a.DumpMatlab(nullptr);
  // From the Temp folder, "../escape" would resolve to this path in the root.
  EXPECT_TRUE(ReadFile(platform::RootFolder() + "/escape").empty());
  EXPECT_TRUE(ReadFile(platform::RootFolder() + "/Temp/x y").empty());
  // The name uses a single plain letter, so only its length can be the reason to refuse it.
  const std::basic_string<TCHAR> tooLong(201, _T('a'));
  a.DumpMatlab(tooLong.c_str());
  EXPECT_TRUE(ReadFile(platform::RootFolder() + "/Temp/" + std::string(201, 'a')).empty());
}

}  // namespace
