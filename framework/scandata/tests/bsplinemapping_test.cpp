// B-spline mappings: uniform clamped knots, evaluation against closed forms (a spline with
// Greville control values reproduces linear and bilinear functions exactly), the domain
// limits, refusal of inconsistent mappings, and the binary and tagged forms.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "calibmap_testfilers.h"
#include "framework/scandata/mmapping1d.h"
#include "framework/scandata/mmapping2d.h"
#include "framework/scandata/tests/support/greville.h"

namespace {

using bspline_test::Greville;
using calibtest::CfgDocument;
using calibtest::FilerBytes;

// Copies into a std::vector so that one EXPECT_EQ compares length and elements and can print both
// lists.
std::vector<double> Values(const MDoubleArray& a) {
  std::vector<double> v;
  for (int i = 0; i < a.GetSize(); ++i) v.push_back(a[i]);
  return v;
}

MDoubleArray Array(std::initializer_list<double> values) {
  MDoubleArray a;
  for (double v : values) a.Add(v);
  return a;
}

// A spline has order + count knots: the first "order" of them are 0, the last "order" are 1, and
// the count - order knots between split the interval evenly. Order 3 with 5 control points gives 8
// knots, the two inner ones at 1/3 and 2/3.
struct KnotCase {
  int order, count;
  std::vector<double> expected;
};

TEST(BSplineMapping, UniformClampedKnots) {
  const KnotCase cases[] = {
      {3, 5, {0, 0, 0, 1.0 / 3, 2.0 / 3, 1, 1, 1}},
      {4, 4, {0, 0, 0, 0, 1, 1, 1, 1}},
      {2, 3, {0, 0, 0.5, 1, 1}},
      {3, 3, {0, 0, 0, 1, 1, 1}},
  };
  for (const KnotCase& c : cases) {
    MDoubleArray knots;
    MakeUniformKnots(c.order, c.count, knots);
    EXPECT_EQ(Values(knots), c.expected) << c.order << " " << c.count;
    MBSpline s;
    MakeUniformSpline(s, c.order, c.count);
    EXPECT_EQ(s.GetControlPointCount(), c.count);
    EXPECT_EQ(s.GetKnotVectorType(), 0);
  }
}

TEST(BSplineMapping, DefaultsAreZeroOnTheUnitSquare) {
  const MMapping2D xz;
  EXPECT_EQ(xz.GetUSpline().GetOrder(), 3);
  EXPECT_EQ(xz.GetUSpline().GetControlPointCount(), 5);
  EXPECT_EQ(xz.GetControlPoints().GetSize(), 25);
  const MMapping1D y;
  EXPECT_EQ(y.GetVSpline().GetControlPointCount(), 3);
  EXPECT_EQ(y.GetControlPoints().GetSize(), 9);
  for (double u : {0.0, 0.25, 1.0 / 3, 0.5, 1.0}) {
    for (double v : {0.0, 0.7, 1.0}) {
      // The outputs start at 9 so that a zero proves Evaluate wrote them.
      MPoint3D p(9, 9, 9);
      EXPECT_TRUE(xz.Evaluate(MPoint2D(u, v), p));
      EXPECT_EQ(p.x, 0.0);
      EXPECT_EQ(p.y, 0.0);
      EXPECT_EQ(p.z, 0.0);
      double a = 9;
      EXPECT_TRUE(y.Evaluate(MPoint2D(u, v), a));
      EXPECT_EQ(a, 0.0);
    }
  }
  // One millionth outside the unit square is already refused, with no tolerance at the edge. The
  // output is still set to zero rather than left at 9.
  MPoint3D p(9, 9, 9);
  EXPECT_FALSE(xz.Evaluate(MPoint2D(-0.000001, 0.5), p));
  EXPECT_EQ(p.x, 0.0);
  EXPECT_FALSE(xz.Evaluate(MPoint2D(0.5, 1.000001), p));
  double a = 9;
  EXPECT_FALSE(y.Evaluate(MPoint2D(1.000001, 0.5), a));
  EXPECT_EQ(a, 0.0);
}

// x = u and z = 2 v - 1 from Greville control points (linear precision), and the 1D
// mapping's value u * v from products of Greville values.
class LinearPrecision : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(LinearPrecision, ReproducesLinearAndBilinear) {
  const int order = GetParam().first, count = GetParam().second;
  // V gets a higher order and two more control points than U, so mixing up the directions would
  // show. The pair (3, 5) gives U order 3 with 5 control points and V order 4 with 7, a net of 35.
  MMapping2D xz(order, order + 1, count, count + 2);
  MMapping1D y(order, order + 1, count, count + 2);
  const std::vector<double> gu = Greville(xz.GetUSpline()), gv = Greville(xz.GetVSpline());
  MPoint2DArray points;
  MDoubleArray values;
  // V runs fastest: control point (i, j) sits at index i * nV + j. Because the surface is a tensor
  // product, the values gu[i] * gv[j] sum to the product of the two linear functions, which is u *
  // v.
  for (std::size_t i = 0; i < gu.size(); ++i) {
    for (std::size_t j = 0; j < gv.size(); ++j) {
      points.Add(MPoint2D(gu[i], 2 * gv[j] - 1));
      values.Add(gu[i] * gv[j]);
    }
  }
  xz.SetControlPoints(points);
  y.SetControlPoints(values);
  for (double u : {0.0, 0.1, 1.0 / 3, 0.5, 0.77, 1.0}) {
    for (double v : {0.0, 0.25, 0.6, 1.0}) {
      MPoint3D p;
      ASSERT_TRUE(xz.Evaluate(MPoint2D(u, v), p));
      EXPECT_NEAR(p.x, u, 1e-13);
      EXPECT_EQ(p.y, 0.0);
      EXPECT_NEAR(p.z, 2 * v - 1, 1e-13);
      double a = 0;
      ASSERT_TRUE(y.Evaluate(MPoint2D(u, v), a));
      EXPECT_NEAR(a, u * v, 1e-13);
    }
  }
}

// Each pair is the order and control count of U. The pairs (2, 2) and (4, 4) have no inner knots
// in U, while (3, 5) has two and (4, 9) has five.
INSTANTIATE_TEST_SUITE_P(Orders, LinearPrecision,
                         ::testing::Values(std::make_pair(2, 2), std::make_pair(3, 5),
                                           std::make_pair(4, 4), std::make_pair(4, 9)));

TEST(BSplineMapping, SingleControlPointWeightAtTheCorner) {
  // With clamped knots only control point (nU-1, nV-1) contributes at (1, 1).
  MMapping2D xz(3, 4, 5, 6);
  MPoint2DArray points = xz.GetControlPoints();
  // With nU = 5 and nV = 6 this is index 29, the last of 30 control points; the others stay zero.
  points[4 * 6 + 5] = MPoint2D(7, -3);
  xz.SetControlPoints(points);
  MPoint3D p;
  ASSERT_TRUE(xz.Evaluate(MPoint2D(1.0, 1.0), p));
  EXPECT_DOUBLE_EQ(p.x, 7);
  EXPECT_DOUBLE_EQ(p.z, -3);
  // At u = 0 only the first U row has weight, and that row is still zero.
  ASSERT_TRUE(xz.Evaluate(MPoint2D(0.0, 1.0), p));
  EXPECT_EQ(p.x, 0.0);
}

TEST(BSplineMapping, SetUKnotsRecomputesCount) {
  MMapping2D xz(4, 3, 4, 3);
  MDoubleArray knots;
  MakeUniformKnots(4, 6, knots);
  ASSERT_EQ(knots.GetSize(), 10);
  // The control count follows from the knots as size minus order: 10 - 4 = 6, where the
  // constructor had set 4.
  xz.SetUKnots(knots);
  EXPECT_EQ(xz.GetUSpline().GetControlPointCount(), 6);
  EXPECT_EQ(xz.GetUSpline().GetOrder(), 4);
}

TEST(BSplineMapping, InconsistentMappingsDoNotEvaluate) {
  // Controls that do not match nU x nV, and knots that decrease: evaluation refuses instead
  // of indexing past the control array.
  MMapping2D shortControls;
  MPoint2DArray few;
  few.SetSize(3);
  shortControls.SetControlPoints(few);
  MPoint3D p;
  EXPECT_FALSE(shortControls.IsConsistent());
  // The default net needs 25 control points, and (1, 1) would use the last of them, but the array
  // holds 3.
  EXPECT_FALSE(shortControls.Evaluate(MPoint2D(1, 1), p));

  MMapping1D decreasing;
  decreasing.SetUKnots(Array({0, 0, 0, 1, 0.5, 1}));
  double a = 0;
  // u = 0.9 lies between the end knots 0 and 1, so it is the step down from 1 to 0.5 that must
  // cause the refusal.
  EXPECT_FALSE(decreasing.Evaluate(MPoint2D(0.9, 0.5), a));

  MMapping1D fewKnots;
  fewKnots.SetVKnots(Array({0, 1}));  // fewer knots than the order
  EXPECT_FALSE(fewKnots.Evaluate(MPoint2D(0.5, 0.5), a));
}

// Orders and counts differ between U (3, 4) and V (2, 3), so fields stored in the wrong order
// would show after a round trip. The 4 * 3 = 12 values run from -1 to 1.75 in steps of 0.25, which
// doubles hold exactly.
MMapping1D SampleMapping1D() {
  MMapping1D y(3, 2, 4, 3);
  MDoubleArray values;
  for (int i = 0; i < 12; ++i) values.Add(0.25 * i - 1);
  y.SetControlPoints(values);
  return y;
}

MMapping2D SampleMapping2D() {
  MMapping2D xz(2, 3, 3, 4);
  MPoint2DArray points;
  for (int i = 0; i < 12; ++i) points.Add(MPoint2D(0.5 * i, -0.125 * i));
  xz.SetControlPoints(points);
  return xz;
}

// Compares two mappings by what they evaluate to at nine parameter pairs, so differing knots,
// orders or control points can all show up. Equality is exact because a round trip must not lose
// digits. Both mappings must be consistent, and a failed ASSERT leaves only this helper, not the
// calling test.
template <class M>
void ExpectSameValues(const M& a, const M& b) {
  for (double u : {0.0, 0.3, 1.0})
    for (double v : {0.0, 0.55, 1.0}) {
      if constexpr (std::is_same_v<M, MMapping1D>) {
        double x = 0, y = 0;
        ASSERT_TRUE(a.Evaluate(MPoint2D(u, v), x));
        ASSERT_TRUE(b.Evaluate(MPoint2D(u, v), y));
        EXPECT_EQ(x, y);
      } else {
        MPoint3D x, y;
        ASSERT_TRUE(a.Evaluate(MPoint2D(u, v), x));
        ASSERT_TRUE(b.Evaluate(MPoint2D(u, v), y));
        EXPECT_EQ(x.x, y.x);
        EXPECT_EQ(x.z, y.z);
      }
    }
}

TEST(BSplineMapping, BinaryRoundTrip) {
  const MMapping1D y = SampleMapping1D();
  FilerBytes b1;
  ASSERT_TRUE(b1.Write([&](MFiler& f) { return y.WriteBinary(f); }));
  // The record opens with its version byte, which the next test overwrites.
  EXPECT_EQ(b1.Get()[0], 1);
  MMapping1D y2;
  ASSERT_TRUE(b1.Read([&](MFiler& f) { return y2.ReadBinary(f); }));
  EXPECT_EQ(y2.GetUSpline().GetOrder(), 3);
  EXPECT_EQ(y2.GetVSpline().GetControlPointCount(), 3);
  ExpectSameValues(y, y2);

  const MMapping2D xz = SampleMapping2D();
  FilerBytes b2;
  ASSERT_TRUE(b2.Write([&](MFiler& f) { return xz.WriteBinary(f); }));
  MMapping2D xz2;
  ASSERT_TRUE(b2.Read([&](MFiler& f) { return xz2.ReadBinary(f); }));
  EXPECT_EQ(xz2.GetControlPoints().GetSize(), 12);
  ExpectSameValues(xz, xz2);
}

TEST(BSplineMapping, BinaryVersionTwoRejectedBeforeSplines) {
  FilerBytes b;
  ASSERT_TRUE(b.Write([&](MFiler& f) { return SampleMapping1D().WriteBinary(f); }));
  b.Get()[0] = 2;
  MMapping1D y;
  EXPECT_FALSE(b.Read([&](MFiler& f) { return y.ReadBinary(f); }));
  // The written sample has 4 control points in U, so finding the default 3 shows that the splines
  // were not read.
  EXPECT_EQ(y.GetUSpline().GetControlPointCount(), 3) << "nothing read";
}

// The control count of a default 1D mapping's record is the long before its nine doubles.
class ForgedControlCount : public ::testing::TestWithParam<int> {};

TEST_P(ForgedControlCount, IsRefused) {
  FilerBytes b;
  ASSERT_TRUE(b.Write([&](MFiler& f) { return MMapping1D().WriteBinary(f); }));
  // The nine doubles take 72 bytes and the count 4, so the count starts 76 bytes before the end.
  const std::size_t at = b.Get().size() - 9 * 8 - 4;
  const int forged = GetParam();
  std::memcpy(&b.Get()[at], &forged, 4);
  MMapping1D y;
  EXPECT_FALSE(b.Read([&](MFiler& f) { return y.ReadBinary(f); }));
  double a = 0;
  // The refused read may leave the object in either state; the test only demands that an
  // inconsistent one does not evaluate.
  if (!y.IsConsistent()) {
    EXPECT_FALSE(y.Evaluate(MPoint2D(1, 1), a));
  }
}

// The true count is 9. These are a negative count, two that are too small, and the largest 32-bit
// value, which the record cannot supply.
INSTANTIATE_TEST_SUITE_P(Counts, ForgedControlCount, ::testing::Values(-1, 4, 8, 2147483647));

TEST(BSplineMapping, BinaryRecordWithMismatchedControlsIsRefused) {
  MMapping2D xz;
  MPoint2DArray six;
  six.SetSize(6);
  xz.SetControlPoints(six);
  FilerBytes b;
  // Writing does not check consistency: six control points go out beside splines that need 25, and
  // the reader has to catch it.
  ASSERT_TRUE(b.Write([&](MFiler& f) { return xz.WriteBinary(f); }));
  MMapping2D back;
  EXPECT_FALSE(b.Read([&](MFiler& f) { return back.ReadBinary(f); }));
}

TEST(BSplineMapping, TaggedRoundTrip) {
  const MMapping2D xz = SampleMapping2D();
  const MMapping1D y = SampleMapping1D();
  CfgDocument doc;
  ASSERT_TRUE(doc.Write([&](MFilerTagged& f) {
    return xz.WriteTagged(f, _T("XZMapping")) && y.WriteTagged(f, _T("YMapping"));
  }));
  EXPECT_NE(doc.Text().find("ControlPointsSize: 12"), std::string::npos);
  MMapping2D xz2;
  MMapping1D y2;
  ASSERT_TRUE(doc.Read([&](MFilerTagged& f) {
    // The third argument supplies defaults. A default mapping has other counts than the samples,
    // so values falling back to it would not pass as a round trip.
    return xz2.ReadTagged(f, _T("XZMapping"), MMapping2D()) &&
           y2.ReadTagged(f, _T("YMapping"), MMapping1D());
  }));
  ExpectSameValues(xz, xz2);
  ExpectSameValues(y, y2);
}

TEST(BSplineMapping, TaggedValuesWithoutCountReadUpToTheFirstGap) {
  const MMapping1D y = SampleMapping1D();
  CfgDocument doc;
  ASSERT_TRUE(doc.Write([&](MFilerTagged& f) { return y.WriteTagged(f, _T("YMapping")); }));
  // Without the stored size, the reader has to find the length by taking numbered elements until
  // one is missing.
  ASSERT_TRUE(doc.RemoveValue("ControlPointsSize"));
  MMapping1D all;
  ASSERT_TRUE(doc.Read([&](MFilerTagged& f) { return all.ReadTagged(f, _T("YMapping"), MMapping1D()); }));
  EXPECT_EQ(all.GetControlPoints().GetSize(), 12);
  ExpectSameValues(y, all);

  // A gap after element 4: the list ends there and the mapping no longer fits its splines.
  ASSERT_TRUE(doc.RemoveValue("ControlPoints5"));
  MMapping1D gap;
  EXPECT_FALSE(doc.Read([&](MFilerTagged& f) { return gap.ReadTagged(f, _T("YMapping"), MMapping1D()); }));
  // Elements count from 0, so 0 to 4 remain: five values where the 4 by 3 net needs twelve.
  EXPECT_EQ(gap.GetControlPoints().GetSize(), 5);
  double a = 0;
  EXPECT_FALSE(gap.Evaluate(MPoint2D(0.5, 0.5), a));
}

}  // namespace
