// The singular value decomposition and the pseudo-inverse: known values, reconstruction, failures
// and condition numbers.
#include "framework/math/msvd.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>

namespace {

// A fixed seed gives the same matrix in each run, so a failure can be repeated.
MMatrixDense Random(int m, int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> dist(-1.0, 1.0);
  MMatrixDense a(m, n);
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < m; ++i) a.ElementRef(i, j) = dist(gen);
  }
  return a;
}

// Max |Q^T Q - I| over the columns of q.
double OrthonormalityError(const MMatrixDense& q) {
  double worst = 0.0;
  for (int a = 0; a < q.GetCols(); ++a) {
    for (int b = 0; b < q.GetCols(); ++b) {
      double dot = 0.0;
      for (int i = 0; i < q.GetRows(); ++i) dot += q.GetElement(i, a) * q.GetElement(i, b);
      // A column times itself must give 1 and two different columns 0; the largest deviation of
      // all pairs is kept.
      worst = std::max(worst, std::fabs(dot - (a == b ? 1.0 : 0.0)));
    }
  }
  return worst;
}

TEST(MSingularValueDecomposition, KnownSingularValuesOfAScaledRotation) {
  // A = R diag(3, 2): a rotation by 30 degrees times a diagonal, so S = (3, 2).
  const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
  // Read by rows, the columns are 3 (c, s) and 2 (-s, c): orthogonal, with lengths 3 and 2, which
  // are the singular values at any angle.
  const double data[] = {3 * c, -2 * s, 3 * s, 2 * c};
  MSingularValueDecomposition svd(MMatrixDense(2, 2, data));
  ASSERT_TRUE(svd.Decompose());
  EXPECT_NEAR(svd.GetS().GetAt(0), 3.0, 1e-14);
  EXPECT_NEAR(svd.GetS().GetAt(1), 2.0, 1e-14);
  EXPECT_NEAR(svd.GetConditionNumber(), 1.5, 1e-14);
}

TEST(MSingularValueDecomposition, FactorsReproduceTheMatrixForEveryShape) {
  // Only the first entry names std::pair; the element type is deduced from it and the braced
  // entries convert to it.
  for (auto [m, n] : {std::pair{200, 20}, {7, 3}, {3, 7}, {5, 5}, {1, 4}}) {
    MSingularValueDecomposition svd(Random(m, n, static_cast<unsigned>(m * 31 + n)));
    ASSERT_TRUE(svd.Decompose()) << m << "x" << n;
    // The factors are thin: a 3 x 7 matrix gives k = 3, a 3 x 3 U and a 7 x 3 V, where V is not
    // transposed.
    const int k = std::min(m, n);
    ASSERT_EQ(svd.GetU().GetRows(), m);
    ASSERT_EQ(svd.GetU().GetCols(), k);
    ASSERT_EQ(svd.GetV().GetRows(), n);
    ASSERT_EQ(svd.GetV().GetCols(), k);
    EXPECT_LT(svd.GetReconstructionError(), 1e-12);
    EXPECT_LT(OrthonormalityError(svd.GetU()), 1e-12);
    EXPECT_LT(OrthonormalityError(svd.GetV()), 1e-12);
    for (int l = 1; l < k; ++l) EXPECT_GE(svd.GetS().GetAt(l - 1), svd.GetS().GetAt(l));
    // Repeated decompositions on one shape give the same factors.
    const double s0 = svd.GetS().GetAt(0);
    // DGESVD destroys its input array, so a second run gives the same values only if the object's
    // own elements survived the first.
    ASSERT_TRUE(svd.Decompose());
    EXPECT_EQ(svd.GetS().GetAt(0), s0);
  }
}

TEST(MSingularValueDecomposition, EmptyAndNonFiniteMatricesFail) {
  MSingularValueDecomposition empty(0, 3);
  EXPECT_FALSE(empty.Decompose());

  // DGESVD never returns on an infinity: every non-finite element is refused before the call,
  // and the factors of the last good decomposition stay.
  struct Case {
    const char* what;
    int i, j;
    double value;
  };
  // The bad element sits first, last and in between, so a check that looks at one end only would
  // be caught.
  const Case cases[] = {
      {"+inf first", 0, 0, INFINITY},
      {"-inf last", 2, 1, -INFINITY},
      {"NaN inside", 1, 0, NAN},
  };
  for (const Case& c : cases) {
    MSingularValueDecomposition svd(3, 2);
    // The singular values are exactly 2 and 1, which makes the kept factors easy to recognise
    // after the failed call.
    const double diagonal[3][2] = {{2, 0}, {0, 1}, {0, 0}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) svd.ElementRef(i, j) = diagonal[i][j];
    ASSERT_TRUE(svd.Decompose()) << c.what;
    svd.ElementRef(c.i, c.j) = c.value;
    EXPECT_FALSE(svd.Decompose()) << c.what;
    EXPECT_EQ(svd.GetS().GetAt(0), 2.0) << c.what;
    EXPECT_EQ(svd.GetS().GetAt(1), 1.0) << c.what;

    MMatrixDense m(3, 2);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j) m.ElementRef(i, j) = svd.GetElement(i, j);
    const MMatrixDense given(m);
    EXPECT_FALSE(m.InvertSVD()) << c.what;
    // A successful inversion would turn the 3 x 2 matrix into a 2 x 3 one, so three rows show that
    // the shape was kept.
    EXPECT_EQ(m.GetRows(), 3) << c.what;
    // NaN compares unequal to itself, so it is mapped to 0 on both sides; infinities compare equal
    // and need no such step.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 2; ++j)
        EXPECT_EQ(std::isnan(m(i, j)) ? 0.0 : m(i, j),
                  std::isnan(given(i, j)) ? 0.0 : given(i, j)) << c.what;
  }
}

TEST(MSingularValueDecomposition, ZeroSmallestValueGivesTheLargestConditionNumber) {
  // The singular values are 1 and 0. A singular matrix still decomposes, and the ratio that would
  // divide by zero is reported as DBL_MAX.
  const double data[] = {1, 0, 0, 0};
  MSingularValueDecomposition svd(MMatrixDense(2, 2, data));
  ASSERT_TRUE(svd.Decompose());
  EXPECT_EQ(svd.GetConditionNumber(), DBL_MAX);
}

TEST(InvertSVD, PseudoInverseOfAWideMatrixSatisfiesThePenroseIdentities) {
  const double data[] = {1, 2, 3, 4, 5, 6};
  const MMatrixDense a(2, 3, data);
  MMatrixDense p(a);
  ASSERT_TRUE(p.InvertSVD());
  ASSERT_EQ(p.GetRows(), 3);
  ASSERT_EQ(p.GetCols(), 2);
  EXPECT_TRUE(((a * p) * a - a).MaxAbsElement() < 1e-12);
  EXPECT_TRUE(((p * a) * p - p).MaxAbsElement() < 1e-12);
  // A has full row rank, so A P = I.
  EXPECT_LT((a * p - MMatrixDense::Identity(2)).MaxAbsElement(), 1e-12);
}

TEST(InvertSVD, InverseOfASquareMatrixAndSingularFailure) {
  // The determinant is 4 * 6 - 7 * 2 = 10, so the inverse is (6, -7, -2, 4) / 10.
  const double data[] = {4, 7, 2, 6};
  MMatrixDense a(2, 2, data);
  ASSERT_TRUE(a.InvertSVD());
  const double expected[] = {0.6, -0.7, -0.2, 0.4};
  EXPECT_LT((a - MMatrixDense(2, 2, expected)).MaxAbsElement(), 1e-14);

  // One nonzero element means rank 1, with singular values 3 and 0. InvertSVD fails here instead
  // of giving a pseudo-inverse of lower rank, and leaves the matrix as it was.
  const double singular[] = {0, 3, 0, 0};
  MMatrixDense b(2, 2, singular);
  EXPECT_FALSE(b.InvertSVD());
  EXPECT_TRUE(b.IsEqual(MMatrixDense(2, 2, singular)));
  const double zeroData[] = {1, 0, 0, 0, 0, 0};
  MMatrixDense z(2, 3, zeroData);
  EXPECT_FALSE(z.InvertSVD());  // an exact zero singular value
  EXPECT_TRUE(z.IsEqual(MMatrixDense(2, 3, zeroData)));
}

}  // namespace
