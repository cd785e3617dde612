// Polynomial roots against roots worked by hand, negligible coefficients and the refused inputs.
#include "framework/math/mpolynomialroots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

MDoubleArray Coefficients(std::initializer_list<double> values) {
  MDoubleArray a;
  for (double v : values) a.Add(v);
  return a;
}

// The roots sorted by real, then imaginary part.
std::vector<MComplex> Sorted(const MArray<MComplex>& roots) {
  std::vector<MComplex> v;
  for (int i = 0; i < roots.GetSize(); ++i) v.push_back(roots[i]);
  std::sort(v.begin(), v.end(), [](const MComplex& a, const MComplex& b) {
    return a.re != b.re ? a.re < b.re : a.im < b.im;
  });
  return v;
}

struct RootCase {
  const char* name;
  std::vector<double> coefficients;  // ascending powers
  std::vector<MComplex> roots;       // sorted as Sorted sorts them
  double tolerance;
};

class PolynomialRootsCases : public testing::TestWithParam<RootCase> {};

TEST_P(PolynomialRootsCases, GivesTheRootsWorkedByHand) {
  const RootCase& c = GetParam();
  MDoubleArray coefficients;
  for (double v : c.coefficients) coefficients.Add(v);
  MArray<MComplex> roots;
  roots.Add(MComplex{99, 99});  // emptied first
  ASSERT_EQ(FindPolynomialRoots(coefficients, roots), kPolynomialRootsOk);
  const std::vector<MComplex> got = Sorted(roots);
  ASSERT_EQ(got.size(), c.roots.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].re, c.roots[i].re, c.tolerance) << i;
    EXPECT_NEAR(got[i].im, c.roots[i].im, c.tolerance) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    HandWorked, PolynomialRootsCases,
    testing::Values(
        // 2x - 4 = 0
        RootCase{"Linear", {-4, 2}, {{2, 0}}, 1e-14},
        // (x - 1)(x - 2)(x - 3) = x^3 - 6x^2 + 11x - 6
        RootCase{"ThreeReal", {-6, 11, -6, 1}, {{1, 0}, {2, 0}, {3, 0}}, 1e-12},
        // x^2 + 1: +-i
        RootCase{"ImaginaryPair", {1, 0, 1}, {{0, -1}, {0, 1}}, 1e-14},
        // x^2 - 2x + 5: 1 +- 2i
        RootCase{"ComplexPair", {5, -2, 1}, {{1, -2}, {1, 2}}, 1e-13},
        // (x + 1)(x^2 + 4) = x^3 + x^2 + 4x + 4
        RootCase{"RealAndPair", {4, 4, 1, 1}, {{-1, 0}, {0, -2}, {0, 2}}, 1e-13},
        // (x - 2)^2 = x^2 - 4x + 4: a double root is only found to about sqrt(eps)
        RootCase{"DoubleRoot", {4, -4, 1}, {{2, 0}, {2, 0}}, 1e-7},
        // Negligible highest coefficients lower the degree: 3x - 6 with 1e-15 x^3, 0 x^2
        RootCase{"TrailingHighTrimmed", {-6, 3, 0, 1e-15}, {{2, 0}}, 1e-13},
        // Negligible lowest coefficients are roots at zero: x^2 (x - 5) = x^3 - 5x^2
        RootCase{"LowTrimmedAreZeroRoots", {0, 1e-16, -5, 1}, {{0, 0}, {0, 0}, {5, 0}}, 1e-13},
        // Only the top power left: 7x^2
        RootCase{"MonomialAllZero", {0, 0, 7}, {{0, 0}, {0, 0}}, 0},
        // Both ends trimmed: 0 + 0x + (x^2 - 1) x^2 with a zero x^5 term
        RootCase{"BothEnds", {0, 0, -1, 0, 1, 0}, {{-1, 0}, {0, 0}, {0, 0}, {1, 0}}, 1e-14}),
    [](const testing::TestParamInfo<RootCase>& info) { return info.param.name; });

TEST(PolynomialRoots, NegligibleIsRelativeToTheLargestCoefficient) {
  // 1e-10 is not negligible next to 1: a true quadratic 1e-10 x^2 + x - 1, whose roots sum
  // to -1e10 and multiply to -1e10: about 1 - 1e-10 and -1e10 - 1.
  MArray<MComplex> roots;
  ASSERT_EQ(FindPolynomialRoots(Coefficients({-1, 1, 1e-10}), roots), kPolynomialRootsOk);
  const std::vector<MComplex> got = Sorted(roots);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_NEAR(got[0].re, -1e10 - 1, 1e-3);
  EXPECT_NEAR(got[1].re, 1.0, 1e-6);
  // Scaled by 1e20 the same rule holds: nothing is trimmed.
  ASSERT_EQ(FindPolynomialRoots(Coefficients({-1e20, 1e20, 1e10}), roots), kPolynomialRootsOk);
  EXPECT_EQ(roots.GetSize(), 2);
}

TEST(PolynomialRoots, NothingToSolveIsAnError) {
  const std::vector<std::vector<double>> cases = {{}, {0}, {0, 0, 0}, {5}, {5, 0, 1e-14}};
  for (const auto& c : cases) {
    MDoubleArray coefficients;
    for (double v : c) coefficients.Add(v);
    MArray<MComplex> roots;
    roots.Add(MComplex{1, 1});
    EXPECT_EQ(FindPolynomialRoots(coefficients, roots), kPolynomialRootsNoDegree) << c.size();
    EXPECT_EQ(roots.GetSize(), 0);
  }
}

TEST(PolynomialRoots, NonFiniteCoefficientIsAnError) {
  MArray<MComplex> roots;
  const int status = FindPolynomialRoots(Coefficients({1, std::nan(""), 1}), roots);
  EXPECT_EQ(status, kPolynomialRootsFailed);
  EXPECT_EQ(roots.GetSize(), 0);
}

}  // namespace
