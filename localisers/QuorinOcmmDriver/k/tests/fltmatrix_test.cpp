// Purpose: the matrix operations and shapes, the frame construction and determinant test, the
// singular value decomposition (against LAPACK's through framework/math) and the
// orthonormalisation of a frame's rotation.
#include "localisers/QuorinOcmmDriver/k/fltmatrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "framework/math/msvd.h"

namespace {

// A matrix from its rows.
FltMatrix FromRows(const std::vector<std::vector<double>>& rows) {
  FltMatrix m(static_cast<int>(rows.size()), static_cast<int>(rows[0].size()));
  for (int r = 0; r < m.GetRows(); ++r) {
    for (int c = 0; c < m.GetColumns(); ++c) m(r, c) = rows[r][c];
  }
  return m;
}

void ExpectNear(const FltMatrix& a, const FltMatrix& b, double tolerance) {
  ASSERT_EQ(a.GetRows(), b.GetRows());
  ASSERT_EQ(a.GetColumns(), b.GetColumns());
  for (int r = 0; r < a.GetRows(); ++r) {
    for (int c = 0; c < a.GetColumns(); ++c) {
      EXPECT_NEAR(a(r, c), b(r, c), tolerance) << "at (" << r << ", " << c << ")";
    }
  }
}

FltMatrix Identity(int n) {
  FltMatrix m(n, n);
  m.SetIdentity();
  return m;
}

// The rotation by angle about the unit axis (x, y, z), by Rodrigues' formula, as a frame.
Frame Rotation(double x, double y, double z, double angle) {
  const double c = std::cos(angle), s = std::sin(angle), t = 1.0 - c;
  Frame f;
  const double r[3][3] = {{t * x * x + c, t * x * y - s * z, t * x * z + s * y},
                          {t * x * y + s * z, t * y * y + c, t * y * z - s * x},
                          {t * x * z - s * y, t * y * z + s * x, t * z * z + c}};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) f(i, j) = r[i][j];
  }
  return f;
}

TEST(FltMatrix, StorageIsColumnMajorAndShapesFixTheirDimensions) {
  FltMatrix m = FromRows({{1, 2, 3}, {4, 5, 6}});
  const double expected[] = {1, 4, 2, 5, 3, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m.GetValues()[i], expected[i]);
  EXPECT_TRUE(FltMatrix(0, 5).IsEmpty());
  EXPECT_TRUE(FltArray(0).IsEmpty());
  EXPECT_EQ(FltArray(3).GetRows(), 3);
  VectorArray points(1.0, 3);
  EXPECT_EQ(points.GetRows(), 4);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(points(3, c), 1.0);
  Vector point;
  EXPECT_EQ(point(3, 0), 1.0);
  ExpectNear(Frame(), Identity(4), 0.0);
}

TEST(FltMatrix, ResizeKeepsValuesOnlyWhenTheDimensionsStay) {
  FltMatrix m = FromRows({{1, 2}, {3, 4}});
  m.Resize(2, 2);
  EXPECT_EQ(m(1, 0), 3.0);
  m.Resize(3, 1);
  EXPECT_EQ(m.GetRows(), 3);
  EXPECT_EQ(m.GetColumns(), 1);
  m.Resize(0, 4);
  EXPECT_TRUE(m.IsEmpty());
}

TEST(FltMatrix, ArithmeticByHand) {
  const FltMatrix a = FromRows({{1, 2, 3}, {4, 5, 6}});
  const FltMatrix b = FromRows({{7, 8}, {9, 10}, {11, 12}});
  ExpectNear(Multiply(a, b), FromRows({{58, 64}, {139, 154}}), 0.0);
  ExpectNear(Transpose(a), FromRows({{1, 4}, {2, 5}, {3, 6}}), 0.0);
  ExpectNear(Negate(a), FromRows({{-1, -2, -3}, {-4, -5, -6}}), 0.0);
  ExpectNear(Sqrt(FromRows({{4, 9}, {16, 2}})), FromRows({{2, 3}, {4, std::sqrt(2.0)}}), 0.0);
  FltMatrix t = a;
  t.Transpose();
  ExpectNear(t, Transpose(a), 0.0);
  FltMatrix row = FromRows({{1, 2, 3}});
  row.Transpose();
  ExpectNear(row, FromRows({{1}, {2}, {3}}), 0.0);
}

TEST(FltMatrix, SubMatricesAndColumns) {
  const FltMatrix a = FromRows({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
  ExpectNear(a.GetSubMatrix(1, 1, 2), FromRows({{2, 3}, {5, 6}}), 0.0);
  // Cut back to the matrix's own last row and column.
  ExpectNear(a.GetSubMatrix(10, 2, 10), FromRows({{3}, {6}, {9}}), 0.0);
  EXPECT_TRUE(FltMatrix().GetSubMatrix(3, 0, 3).IsEmpty());

  FltMatrix m(3, 3);
  m.SetColumns(FromRows({{1, 2, 3}, {4, 5, 6}}), 1);  // two rows, two of three columns fit
  ExpectNear(m, FromRows({{0, 1, 2}, {0, 4, 5}, {0, 0, 0}}), 0.0);
  m.SwapColumns(0, 2);
  ExpectNear(m, FromRows({{2, 1, 0}, {5, 4, 0}, {0, 0, 0}}), 0.0);
}

TEST(FltMatrix, ColumnDotsAndLengthsUseXYZOnly) {
  const FltMatrix a = FromRows({{3, 1}, {4, 2}, {0, 2}, {9, 9}});
  const FltArray lengths = ColumnLengths(a);
  EXPECT_EQ(lengths(0, 0), 5.0);
  EXPECT_EQ(lengths(1, 0), 3.0);
  EXPECT_EQ(ColumnDot(a, a)(1, 0), 9.0);
  EXPECT_EQ(Vector(2, 3, 6, 7).Length(), 7.0);
  EXPECT_EQ(Vector(a, 1)(1, 0), 2.0);
}

TEST(Frame, FromAxesAndOrigin) {
  // Odd fourth components: the bottom row becomes 0, 0, 0, 1 whatever they were.
  const Frame f(Vector(1, 0, 0, 5), Vector(0, 1, 0, 1), Vector(0, 0, 1, 1), Vector(10, -20, 30, 0));
  ExpectNear(f, FromRows({{1, 0, 0, 10}, {0, 1, 0, -20}, {0, 0, 1, 30}, {0, 0, 0, 1}}), 0.0);
  const Vector origin = f.GetOrigin();
  EXPECT_EQ(origin(0, 0), 10.0);
  EXPECT_EQ(origin(2, 0), 30.0);
  EXPECT_EQ(origin(3, 0), 1.0);
  EXPECT_NEAR(origin.Length(), std::sqrt(1400.0), 1e-12);
}

TEST(Frame, DeterminantTest) {
  const Frame identity;
  for (double tolerance : {1e-300, 1e-9, 0.5}) EXPECT_TRUE(identity.HasUnitDeterminant(tolerance));
  EXPECT_FALSE(identity.HasUnitDeterminant(0.0));  // strict comparison
  Frame scaled(Vector(2, 0, 0, 0), Vector(0, 2, 0, 0), Vector(0, 0, 2, 0), Vector());
  EXPECT_EQ(scaled.Determinant3(), 8.0);
  EXPECT_FALSE(scaled.HasUnitDeterminant(7.0));
  EXPECT_TRUE(scaled.HasUnitDeterminant(7.0001));
  Frame mirrored(Vector(-1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 1, 0), Vector());
  EXPECT_FALSE(mirrored.HasUnitDeterminant(2.0));
  EXPECT_NEAR(Rotation(0.36, 0.48, 0.8, 2.1).Determinant3(), 1.0, 1e-15);
  // Sarrus on a matrix of no symmetry: 2*(5*10-6*8) - 3*(4*10-6*7) + 1*(4*8-5*7) worked by hand.
  EXPECT_EQ(FromRows({{2, 3, 1}, {4, 5, 6}, {7, 8, 10}}).Determinant3(), 4.0 + 6.0 - 3.0);
}

// U x W x V^T of a decomposition.
FltMatrix Product(const FltMatrix& u, const FltMatrix& w, const FltMatrix& v) {
  return Multiply(Multiply(u, w), Transpose(v));
}

// The singular values, the reconstruction and the orthogonality of V checked against LAPACK's
// decomposition of the same matrix. The iteration stops once an element is below 1e-10 of the
// norm, which bounds the values' and the reconstruction's accuracy; the factors stay orthogonal
// to rounding.
void CheckAgainstLapack(const FltMatrix& a, bool fullRank) {
  const int m = a.GetRows(), n = a.GetColumns(), k = std::min(m, n);
  FltMatrix u, w, v;
  ASSERT_TRUE(SingularValueDecomposition(a, u, w, v));
  ASSERT_EQ(u.GetRows(), m);
  ASSERT_EQ(u.GetColumns(), m);
  ASSERT_EQ(w.GetRows(), m);
  ASSERT_EQ(w.GetColumns(), n);
  ASSERT_EQ(v.GetRows(), n);
  ASSERT_EQ(v.GetColumns(), n);

  MSingularValueDecomposition lapack(m, n);
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < n; ++c) lapack.ElementRef(r, c) = a(r, c);
  }
  ASSERT_TRUE(lapack.Decompose());
  const double scale = lapack.GetS()[0];
  for (int i = 0; i < k; ++i) {
    EXPECT_NEAR(w(i, i), lapack.GetS()[i], 1e-9 * scale) << "singular value " << i;
  }
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < n; ++c) {
      if (r != c) EXPECT_EQ(w(r, c), 0.0);
    }
  }
  ExpectNear(Product(u, w, v), a, 1e-9 * scale);
  ExpectNear(Multiply(Transpose(v), v), Identity(n), 1e-12);
  if (fullRank) ExpectNear(Multiply(Transpose(u), u), Identity(m), 1e-12);
}

FltMatrix Random(int rows, int columns, std::mt19937& random) {
  std::uniform_real_distribution<double> value(-10.0, 10.0);
  FltMatrix m(rows, columns);
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) m(r, c) = value(random);
  }
  return m;
}

TEST(SingularValueDecomposition, AgreesWithLapackOnRandomMatrices) {
  std::mt19937 random(48);
  const int shapes[][2] = {{1, 1}, {3, 3}, {4, 4}, {6, 6}, {5, 3}, {8, 2}, {3, 5}, {1, 4}, {4, 1}};
  for (const auto& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape[0] << " x " << shape[1]);
    for (int trial = 0; trial < 5; ++trial)
      CheckAgainstLapack(Random(shape[0], shape[1], random), true);
  }
}

TEST(SingularValueDecomposition, AgreesWithLapackOnRankDeficientMatrices) {
  std::mt19937 random(4807);
  const int shapes[][3] = {{6, 6, 3}, {5, 4, 2}, {4, 6, 1}, {3, 3, 2}};  // rows, columns, rank
  for (const auto& shape : shapes) {
    SCOPED_TRACE(testing::Message() << shape[0] << " x " << shape[1] << " of rank " << shape[2]);
    const FltMatrix a =
        Multiply(Random(shape[0], shape[2], random), Random(shape[2], shape[1], random));
    CheckAgainstLapack(a, false);
    FltMatrix u, w, v;
    ASSERT_TRUE(SingularValueDecomposition(a, u, w, v));
    for (int i = shape[2]; i < std::min(shape[0], shape[1]); ++i)
      EXPECT_LT(w(i, i), 1e-9 * w(0, 0));
  }
  FltMatrix u, w, v;
  ASSERT_TRUE(SingularValueDecomposition(FltMatrix(3, 3), u, w, v));
  ExpectNear(w, FltMatrix(3, 3), 0.0);
  ExpectNear(Multiply(Transpose(v), v), Identity(3), 1e-15);
}

TEST(SingularValueDecomposition, KnownValues) {
  // [[3, 2, 2], [2, 3, -2]] has the singular values 5 and 3 (A A^T = [[17, 8], [8, 17]]).
  FltMatrix u, w, v;
  ASSERT_TRUE(SingularValueDecomposition(FromRows({{3, 2, 2}, {2, 3, -2}}), u, w, v));
  EXPECT_NEAR(w(0, 0), 5.0, 1e-9);
  EXPECT_NEAR(w(1, 1), 3.0, 1e-9);
}

TEST(OrthonormaliseRotation, Cases) {
  Frame identity;
  ASSERT_TRUE(OrthonormaliseRotation(identity));
  ExpectNear(identity, Frame(), 1e-15);

  const Frame rotation = Rotation(0.36, 0.48, 0.8, 0.7);
  Frame scaled = rotation;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) scaled(r, c) *= 1.05;
  }
  scaled(0, 3) = 100.0;
  scaled(1, 3) = -2.5;
  ASSERT_TRUE(OrthonormaliseRotation(scaled));
  Frame expected = rotation;
  expected(0, 3) = 100.0;  // the position is not touched
  expected(1, 3) = -2.5;
  ExpectNear(scaled, expected, 1e-14);

  // A rotation with a small error of its own comes back as a proper rotation close to it.
  Frame disturbed = Rotation(0.0, 0.6, 0.8, -1.2);
  disturbed(0, 1) += 1e-4;
  disturbed(2, 0) -= 2e-4;
  ASSERT_TRUE(OrthonormaliseRotation(disturbed));
  ExpectNear(Multiply(Transpose(disturbed.GetSubMatrix(2, 0, 2)), disturbed.GetSubMatrix(2, 0, 2)),
             Identity(3), 1e-14);
  EXPECT_NEAR(disturbed.Determinant3(), 1.0, 1e-14);
  ExpectNear(disturbed, Rotation(0.0, 0.6, 0.8, -1.2), 2e-4);

  Frame mirrored(Vector(1, 0, 0, 0), Vector(0, -1, 0, 0), Vector(0, 0, 1, 0), Vector(1, 2, 3, 1));
  const Frame before = mirrored;
  EXPECT_FALSE(OrthonormaliseRotation(mirrored));
  ExpectNear(mirrored, before, 0.0);
}

TEST(OrthonormaliseRotation, ADegenerateBlockTakesTheProperRotation) {
  // One axis collapsed: determinant 0, so the column with no weight is turned to make it proper.
  Frame flat(Vector(1, 0, 0, 0), Vector(0, 1, 0, 0), Vector(0, 0, 0, 0), Vector());
  ASSERT_TRUE(OrthonormaliseRotation(flat));
  ExpectNear(flat, Frame(), 1e-15);
}

}  // namespace
