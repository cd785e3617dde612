// Speckle filter on hand-made point lists: disabled, short segments, splits at steps and
// gaps, fit degrees, and the smoothing of a noisy line.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scanserver/KeskDscanner/acquisition/mrowsmoother.h"
#include "scanserver/KeskDscanner/acquisition/tests/support/laserimage.h"

namespace {

MArray<MScanPixel> Points(const std::vector<double>& x, const std::vector<double>& y) {
  MArray<MScanPixel> pixels;
  for (std::size_t i = 0; i < x.size(); ++i) {
    MScanPixel p;
    p.SetCoordinate(MPoint2D(x[i], y[i]));
    pixels.Add(p);
  }
  return pixels;
}

std::vector<double> Columns(int n, double first = 0.0) {
  std::vector<double> x(n);
  for (int i = 0; i < n; ++i) x[i] = first + i;
  return x;
}

std::vector<double> Rows(const MArray<MScanPixel>& pixels) {
  std::vector<double> y;
  for (int i = 0; i < pixels.GetSize(); ++i) y.push_back(pixels[i].GetCoordinate().y);
  return y;
}

// Fit coefficients sum to 1 only up to rounding.
void ExpectRows(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << i;
}

MSpeckleSettings EnabledSpeckle() {
  MSpeckleSettings s;
  s.Enable = true;
  return s;
}

TEST(SpeckleFilter, DisabledLeavesEveryRow) {
  MSpeckleFilter filter;
  const std::vector<double> y = {1, 5, 2, 7, 3, 8, 1, 9, 2, 6, 4};
  MArray<MScanPixel> pixels = Points(Columns(11), y);
  EXPECT_TRUE(filter.Filter(pixels));
  EXPECT_EQ(Rows(pixels), y);
}

TEST(SpeckleFilter, WindowNineGivesTenKernelEntries) {
  MSpeckleFilter filter;
  filter.SetSettings(EnabledSpeckle());
  MArray<MScanPixel> pixels = Points(Columns(3), {0, 0, 0});
  filter.Filter(pixels);
  ASSERT_EQ(filter.GetJumpKernel().size(), 10u);
  // The kernel measures a step: it sums to 0 over a constant and to the step over a jump.
  double constant = 0.0;
  double step = 0.0;
  for (int k = 0; k < 10; ++k) {
    constant += filter.GetJumpKernel()[k];
    step += filter.GetJumpKernel()[k] * (k < 5 ? 0.0 : 1.0);
  }
  EXPECT_NEAR(constant, 0.0, 1e-12);
  EXPECT_NEAR(step, -1.0, 1e-12);
  double squares = 0.0;
  for (double v : filter.GetJumpKernel()) squares += v * v;
  EXPECT_NEAR(filter.GetJumpThreshold(), 0.1 * 5.0 * std::sqrt(squares), 1e-15);
}

TEST(SpeckleFilter, ShortSegments) {
  MSpeckleSettings s = EnabledSpeckle();
  s.AutomaticDegree = false;
  s.Degree = 1;
  MSpeckleFilter filter;
  filter.SetSettings(s);
  MArray<MScanPixel> two = Points(Columns(2), {1.0, 1.2});
  filter.Filter(two);
  EXPECT_EQ(Rows(two), (std::vector<double>{1.0, 1.2}));
  // Three points: only the middle one changes, to the linear fit with h = 1 (their mean).
  MArray<MScanPixel> three = Points(Columns(3), {1.0, 1.3, 1.0});
  filter.Filter(three);
  const std::vector<double> y = Rows(three);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_NEAR(y[1], 3.3 / 3.0, 1e-12);
  EXPECT_EQ(y[2], 1.0);
}

TEST(SpeckleFilter, StraightLinesStay) {
  for (bool automatic : {true, false}) {
    for (BYTE degree : {1, 2}) {
      MSpeckleSettings s = EnabledSpeckle();
      s.AutomaticDegree = automatic;
      s.Degree = degree;
      MSpeckleFilter filter;
      filter.SetSettings(s);
      std::vector<double> y;
      for (int i = 0; i < 40; ++i) y.push_back(100.0 + 0.01 * i);
      MArray<MScanPixel> pixels = Points(Columns(40), y);
      filter.Filter(pixels);
      const std::vector<double> out = Rows(pixels);
      for (int i = 0; i < 40; ++i) EXPECT_NEAR(out[i], y[i], 1e-9) << automatic << int(degree) << i;
    }
  }
}

// A step larger than the jump threshold (about 0.99 here), or a column gap of two, ends a
// segment: no fit crosses it, so two constant halves stay exactly constant.
TEST(SpeckleFilter, StepsAndGapsSplitSegments) {
  MSpeckleSettings s = EnabledSpeckle();
  s.AutomaticDegree = false;
  s.Degree = 1;
  MSpeckleFilter filter;
  filter.SetSettings(s);
  std::vector<double> y(30, 10.0);
  for (int i = 15; i < 30; ++i) y[i] = 11.5;
  MArray<MScanPixel> step = Points(Columns(30), y);
  filter.Filter(step);
  ExpectRows(Rows(step), y);

  std::vector<double> x = Columns(30);
  for (int i = 15; i < 30; ++i) x[i] += 1.0;  // columns 0 .. 14, then 16 .. 30
  std::vector<double> ramp(30);
  for (int i = 0; i < 30; ++i) ramp[i] = i < 15 ? 10.0 : 10.05;
  MArray<MScanPixel> gap = Points(x, ramp);
  filter.Filter(gap);
  ExpectRows(Rows(gap), ramp);
}

// A step spread over three columns, each difference below the threshold: the jump detector
// cuts the segment, so points a window away from the step keep their rows.
TEST(SpeckleFilter, JumpDetectorCutsAGradualStep) {
  std::vector<double> y(30, 10.0);
  y[15] = 10.75;
  for (int i = 16; i < 30; ++i) y[i] = 11.5;
  for (double noise : {0.1, 10.0}) {
    MSpeckleSettings s = EnabledSpeckle();
    s.AutomaticDegree = false;
    s.Degree = 1;
    s.NoiseLevel = noise;
    MSpeckleFilter filter;
    filter.SetSettings(s);
    MArray<MScanPixel> pixels = Points(Columns(30), y);
    filter.Filter(pixels);
    const std::vector<double> out = Rows(pixels);
    if (noise == 0.1) {
      for (int i = 0; i <= 10; ++i) EXPECT_NEAR(out[i], y[i], 1e-9) << i;
      for (int i = 21; i < 30; ++i) EXPECT_NEAR(out[i], y[i], 1e-9) << i;
    } else {
      EXPECT_GT(std::fabs(out[12] - y[12]), 0.01);  // without the cut the fit reaches across the step
    }
  }
}

// With AutomaticDegree, points within 3H of a segment end take the quadratic fit.
TEST(SpeckleFilter, AutomaticDegreeNearTheEnds) {
  MSpeckleSettings s = EnabledSpeckle();
  MSpeckleFilter filter;
  filter.SetSettings(s);
  std::vector<double> y(40);
  for (int i = 0; i < 40; ++i) y[i] = 5.0 + (i % 2 ? 0.04 : -0.04);
  MArray<MScanPixel> pixels = Points(Columns(40), y);
  filter.Filter(pixels);
  const std::vector<double> out = Rows(pixels);
  // Point 3 (h = 3 < 3H = 12): the quadratic fit over 7 points.
  s.AutomaticDegree = false;
  s.Degree = 2;
  MSpeckleFilter quadratic;
  quadratic.SetSettings(s);
  MArray<MScanPixel> q = Points(Columns(40), y);
  quadratic.Filter(q);
  EXPECT_DOUBLE_EQ(out[3], Rows(q)[3]);
  EXPECT_DOUBLE_EQ(out[36], Rows(q)[36]);
  // Point 20: the coarse fit agrees with the linear one, which is taken.
  s.Degree = 1;
  MSpeckleFilter linear;
  linear.SetSettings(s);
  MArray<MScanPixel> l = Points(Columns(40), y);
  linear.Filter(l);
  EXPECT_DOUBLE_EQ(out[20], Rows(l)[20]);
  EXPECT_NE(Rows(l)[20], Rows(q)[20]);
}

TEST(SpeckleFilter, SmoothsANoisyLine) {
  MSpeckleFilter filter;
  filter.SetSettings(EnabledSpeckle());
  laserimage::Noise noise(3);
  std::vector<double> y;
  double before = 0.0;
  for (int i = 0; i < 200; ++i) {
    const double e = 0.05 * noise.Next();
    y.push_back(50.0 + 0.02 * i + e);
    before += e * e;
  }
  MArray<MScanPixel> pixels = Points(Columns(200), y);
  filter.Filter(pixels);
  double after = 0.0;
  for (int i = 0; i < 200; ++i) {
    const double e = pixels[i].GetCoordinate().y - (50.0 + 0.02 * i);
    after += e * e;
  }
  EXPECT_LT(after, 0.5 * before);
}

TEST(SpeckleFilter, InvalidWindowDoesNothing) {
  MSpeckleSettings s = EnabledSpeckle();
  s.WindowSize = 1;
  MSpeckleFilter filter;
  filter.SetSettings(s);
  const std::vector<double> y = {1, 5, 2, 7, 3};
  MArray<MScanPixel> pixels = Points(Columns(5), y);
  EXPECT_TRUE(filter.Filter(pixels));
  EXPECT_EQ(Rows(pixels), y);
}

}  // namespace
