// MBSpline: clamped cubics, derivatives against Bernstein forms, interior knots, lower orders and
// knot vector types.
#include "framework/math/mbspline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/math/mevaluatorbspline.h"
#include "support/mpoint_testfilers.h"

namespace {

// Checks spline bases against values known in closed form, then the reading and writing of splines
// and an evaluator that must match them. A typical case builds a spline from an order and a knot
// list, asks for the span of a parameter and passes that span on to the evaluation calls. The
// control-point count of a usable spline is the knot count less the order. Results for one
// parameter lie in rows as wide as the order: the first row holds the values, and later rows hold
// lower orders or higher derivatives, depending on the call.
MDoubleArray Knots(std::initializer_list<double> values) {
  MDoubleArray a;
  for (double v : values) a.Add(v);
  return a;
}

TEST(MBSpline, ClampedCubic) {
  const MBSpline s(4, Knots({0, 0, 0, 0, 1, 1, 1, 1}));
  EXPECT_EQ(s.GetControlPointCount(), 4);
  EXPECT_EQ(s.GetKnotVectorType(), 0);
  EXPECT_EQ(s.GetProperty(), 0);
  // The span is the index of the knot that closes the interval: 0.5 lies between knot 3 (0) and
  // knot 4 (1), so it is 4.
  EXPECT_EQ(s.FindSpan(0.5), 4);
  // The right end has no interval after it and is counted to the last non-empty one, so that the
  // curve can be evaluated there.
  EXPECT_EQ(s.FindSpan(1.0), 4);
  double v[4];
  s.ComputeBasisFunctions(v, 0.5, 4, 0);
  EXPECT_DOUBLE_EQ(v[0], 0.125);
  EXPECT_DOUBLE_EQ(v[1], 0.375);
  EXPECT_DOUBLE_EQ(v[2], 0.375);
  EXPECT_DOUBLE_EQ(v[3], 0.125);
}

// Bernstein polynomials of degree 3 and their derivatives, the closed form of the clamped
// cubic basis on [0, 1].
TEST(MBSpline, DerivativesMatchBernstein) {
  const MBSpline s(4, Knots({0, 0, 0, 0, 1, 1, 1, 1}));
  for (double u : {0.1, 0.37, 0.8}) {
    const double a = 1 - u;
    const double b[4] = {a * a * a, 3 * u * a * a, 3 * u * u * a, u * u * u};
    const double d1[4] = {-3 * a * a, 3 * a * a - 6 * u * a, 6 * u * a - 3 * u * u, 3 * u * u};
    const double d2[4] = {6 * a, -12 * a + 6 * u, 6 * a - 12 * u, 6 * u};
    // Four rows of four: the values and the first, second and third derivatives.
    double d[16];
    s.ComputeDerivatives(d, u, s.FindSpan(u), 3);
    for (int j = 0; j < 4; ++j) {
      EXPECT_NEAR(d[j], b[j], 1e-14);
      EXPECT_NEAR(d[4 + j], d1[j], 1e-13);
      EXPECT_NEAR(d[8 + j], d2[j], 1e-12);
    }
    // The basis functions sum to 1 everywhere, so their derivatives sum to 0; for this cubic the
    // third derivatives are -6, 18, -18 and 6.
    EXPECT_NEAR(d[12] + d[13] + d[14] + d[15], 0.0, 1e-12);
    EXPECT_NEAR(d[12], -6, 1e-12);
    double value, first, second;
    // The call for a single function must agree with column 1 of the table above.
    s.BasisValueAndDerivatives(1, u, value, first, second);
    EXPECT_NEAR(value, b[1], 1e-14);
    EXPECT_NEAR(first, d1[1], 1e-13);
    EXPECT_NEAR(second, d2[1], 1e-12);
  }
}

TEST(MBSpline, LinearWithInteriorKnot) {
  const MBSpline s(2, Knots({0, 0, 0.5, 1, 1}));
  // A parameter on an interior knot belongs to the interval on its right, here from knot 2 (0.5)
  // to knot 3 (1).
  EXPECT_EQ(s.FindSpan(0.5), 3);
  EXPECT_DOUBLE_EQ(s.BasisValue(1, 0.5), 1.0);
  // Function 0 falls to zero at 0.5 and stays there, so the result is exactly 0.
  EXPECT_EQ(s.BasisValue(0, 0.75), 0.0);
  EXPECT_DOUBLE_EQ(s.BasisValue(1, 0.25), 0.5);
  MDoubleArray all;
  s.AllBasis(0.75, all);
  ASSERT_EQ(all.GetSize(), 3);
  // At 0.75 the falling hat gives (1 - 0.75) / 0.5 = 0.5 and the rising one (0.75 - 0.5) / 0.5 =
  // 0.5.
  EXPECT_DOUBLE_EQ(all[0], 0.0);
  EXPECT_DOUBLE_EQ(all[1], 0.5);
  EXPECT_DOUBLE_EQ(all[2], 0.5);
  int first = 0;
  MDoubleArray nz;
  s.NonZeroBasis(0.75, first, nz);
  // The first non-zero function is the span less the order: 3 - 2 = 1.
  EXPECT_EQ(first, 1);
  EXPECT_EQ(nz.GetSize(), 2);
}

TEST(MBSpline, LowerOrderLevels) {
  // Order 3 on (0,0,0,1,2,3,3,3): at u = 1.5 (span 4) the order-2 values are hat functions.
  const MBSpline s(3, Knots({0, 0, 0, 1, 2, 3, 3, 3}));
  const int span = s.FindSpan(1.5);
  EXPECT_EQ(span, 4);
  // Room for orders 3, 2 and 1. Each row keeps a width of 3 although the lower orders fill fewer
  // places, so order 2 starts at v[3] and order 1 at v[6].
  double v[9] = {0};
  s.ComputeBasisFunctions(v, 1.5, span, 2);
  EXPECT_NEAR(v[0] + v[1] + v[2], 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(v[3], 0.5);  // order 2: (2 - u), (u - 1)
  EXPECT_DOUBLE_EQ(v[4], 0.5);
  EXPECT_DOUBLE_EQ(v[6], 1.0);  // order 1
}

TEST(MBSpline, KnotVectorTypes) {
  // Evenly spaced knots whose usable range, from knot 1 to knot 5, is 0 to 1 give type 1. The
  // clamped knots below run from 0 to 2 and get -1, as do the uneven ones.
  EXPECT_EQ(MBSpline(2, Knots({-0.25, 0, 0.25, 0.5, 0.75, 1, 1.25})).GetKnotVectorType(), 1);
  EXPECT_EQ(MBSpline(2, Knots({0, 0, 1, 2, 2})).GetKnotVectorType(), -1);
  EXPECT_EQ(MBSpline(2, Knots({0.1, 0.2, 0.5, 0.7})).GetKnotVectorType(), -1);
}

TEST(MBSpline, NormalizeReverseGreville) {
  MBSpline s(2, Knots({2, 2, 3, 4, 4}));
  // The range 2 to 4 is mapped to 0 to 1, so the middle knot becomes (3 - 2) / 2 = 0.5.
  s.NormalizeKnots();
  const double expect[5] = {0, 0, 0.5, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(s.GetKnot(i), expect[i]);
  MBSpline r(2, Knots({0, 0, 0.2, 1, 1}));
  // Each knot u turns into 1 - u and the order is reversed to keep the list ascending: 0.2 becomes
  // 0.8.
  r.ReverseKnots();
  const double rev[5] = {0, 0, 0.8, 1, 1};
  for (int i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(r.GetKnot(i), rev[i]);
  MDoubleArray g;
  // For order 3 each abscissa is the mean of two neighbouring knots: g[1] = (0 + 0.5) / 2 = 0.25
  // and g[3] = (1 + 1) / 2 = 1.
  MBSpline(3, Knots({0, 0, 0, 0.5, 1, 1, 1})).GetGrevilleAbscissae(g);
  ASSERT_EQ(g.GetSize(), 4);
  EXPECT_DOUBLE_EQ(g[1], 0.25);
  EXPECT_DOUBLE_EQ(g[3], 1.0);
}

TEST(MBSpline, InconsistentSplineFindsNoSpan) {
  MBSpline s(3, Knots({0, 0, 0, 1, 1, 1}));
  // Raising the order without supplying new knots makes the control-point count read -1, and the
  // evaluation calls then answer -1 or 0 instead of indexing knots.
  s.SetOrder(4);
  EXPECT_EQ(s.GetControlPointCount(), -1);
  EXPECT_EQ(s.FindSpan(0.5), -1);
  EXPECT_EQ(s.BasisValue(0, 0.5), 0.0);
  MBSpline none;
  EXPECT_EQ(none.FindSpan(0.0), -1);
  // Starts at a value that cannot be mistaken for the result, so the -1 must have been written by
  // the call.
  int first = 5;
  MDoubleArray nz;
  none.NonZeroBasis(0.0, first, nz);
  EXPECT_EQ(first, -1);
}

TEST(MBSplinePersistence, BinaryRoundTripAndHeaderChecks) {
  const MBSpline s(3, Knots({0, 0, 0, 0.5, 1, 1, 1}));
  TestBinaryFiler f;
  MFiler w(nullptr, &f);
  ASSERT_TRUE(s.WriteBinary(w));
  // One version byte, three 4-byte header fields, the 4-byte knot count and seven doubles: 1 + 12
  // + 4 + 56 = 73.
  EXPECT_EQ(f.Bytes().size(), 1u + 3 * 4 + 4 + 7 * 8);
  MFiler r(&f, nullptr);
  MBSpline back;
  ASSERT_TRUE(back.ReadBinary(r));
  EXPECT_TRUE(back.IsEqual(s, 0.0));
  EXPECT_EQ(back.GetProperty(), 0);

  // Writes a header by hand followed by the knots 0, 1, 2 and so on, then reads it into a valid
  // spline of order 2. A refused read must leave that order in place.
  auto header = [](LONG order, LONG count, LONG knots, int values) {
    TestBinaryFiler g;
    MFiler gw(nullptr, &g);
    gw.WriteByte(1);
    gw.WriteLong(-1);
    gw.WriteLong(order);
    gw.WriteLong(count);
    gw.WriteLong(knots);
    for (int i = 0; i < values; ++i) gw.WriteDouble(i);
    MFiler gr(&g, nullptr);
    MBSpline t(2, Knots({0, 0, 1, 1}));
    const bool ok = t.ReadBinary(gr);
    EXPECT_EQ(t.GetOrder(), ok ? order : 2);
    return ok;
  };
  EXPECT_FALSE(header(101, 1, 102, 102));
  // The highest accepted order is shown to be 100: with 100 control points it needs 200 knots,
  // while order 101 is refused above.
  EXPECT_TRUE(header(100, 100, 200, 200));
  // Evaluation takes k basis functions from n control points: order 0 and k > n are refused.
  EXPECT_FALSE(header(0, 0, 0, 0));
  EXPECT_FALSE(header(0, 3, 3, 3));
  EXPECT_FALSE(header(100, 0, 100, 100));
  EXPECT_FALSE(header(4, 3, 7, 7));
  EXPECT_TRUE(header(4, 4, 8, 8));
  EXPECT_FALSE(header(2, -1, 1, 1));
  EXPECT_FALSE(header(4, 4, 7, 7));          // knots do not fit order + count
  EXPECT_FALSE(header(4, 4, 8, 5));          // stream ends inside the knots
  // The counts agree with each other (0x7ffffff0 + 2), so only the end of the stream can expose
  // them.
  EXPECT_FALSE(header(2, 0x7ffffff0, 0x7ffffff2, 3));  // forged count, no storage demanded
}

TEST(MBSplinePersistence, Tagged) {
  const MBSpline s(2, Knots({0, 0, 0.5, 1, 1}));
  TestTaggedFiler f;
  MFilerTagged w = TaggedWriter(f);
  ASSERT_TRUE(s.Write(w, _T("Spline")));
  EXPECT_EQ(f.Values()[_T("Spline/Version")], 1.0);
  EXPECT_EQ(f.Values()[_T("Spline/KnotSize")], 5.0);
  EXPECT_EQ(f.Values()[_T("Spline/Knot2")], 0.5);
  MFilerTagged r = TaggedReader(f);
  MBSpline back;
  ASSERT_TRUE(back.Read(r, _T("Spline"), MBSpline()));
  EXPECT_TRUE(back.IsEqual(s, 0.0));
  // Fewer knots than the order, fewer control points than the order (5 knots of order 3 leave
  // 2) and order 0: refused, spline unchanged.
  for (const double order : {9.0, 3.0, 0.0}) {
    f.Values()[_T("Spline/Order")] = order;
    // The reader is made anew for each altered order, so a refused read does not carry its state
    // into the next round.
    r = TaggedReader(f);
    EXPECT_FALSE(back.Read(r, _T("Spline"), MBSpline())) << order;
    EXPECT_EQ(back.GetOrder(), 2) << order;
  }
}

TEST(MBSplinePersistence, WritersReportWhatTheReadersRefuse) {
  // The three cases are an empty spline, one with 5 - 3 = 2 control points for order 3, and one of
  // order 0.
  const MBSpline cases[] = {MBSpline(), MBSpline(3, Knots({0, 0, 1, 1, 1})),
                            MBSpline(0, Knots({0, 1}))};
  for (const MBSpline& s : cases) {
    TestBinaryFiler f;
    MFiler w(nullptr, &f);
    EXPECT_FALSE(s.WriteBinary(w)) << s.GetOrder() << " " << s.GetKnotCount();
    MFiler r(&f, nullptr);
    MBSpline back;
    // What the failed write left in the stream must not be readable as a spline either.
    EXPECT_FALSE(back.ReadBinary(r)) << s.GetOrder() << " " << s.GetKnotCount();
    TestTaggedFiler t;
    MFilerTagged tw = TaggedWriter(t);
    EXPECT_FALSE(s.Write(tw, _T("Spline"))) << s.GetOrder() << " " << s.GetKnotCount();
  }
}

TEST(MBSpline, FewerControlPointsThanTheOrderFindNoSpan) {
  // Order 3 on 5 knots: 2 control points, so no span holds three basis functions.
  const MBSpline s(3, Knots({0, 0, 0.5, 1, 1}));
  EXPECT_EQ(s.GetControlPointCount(), 2);
  for (const double u : {0.0, 0.25, 0.5, 1.0}) {
    EXPECT_EQ(s.FindSpan(u), -1) << u;
    int first = 5;
    MDoubleArray nz;
    s.NonZeroBasis(u, first, nz);
    EXPECT_EQ(first, -1) << u;
    MDoubleArray all;
    s.AllBasis(u, all);
    // The result is still sized to the two control points, although no span was found.
    EXPECT_EQ(all.GetSize(), 2) << u;
    EXPECT_EQ(s.BasisValue(1, u), 0.0) << u;
  }
}

TEST(MEvaluatorBSpline, AgreesWithSpline) {
  const MBSpline s(4, Knots({0, 0, 0, 0, 0.3, 0.6, 1, 1, 1, 1}));
  MEvaluatorBSpline e(s);
  MBSplineWorkspace w;
  // The step 0.05 is not exact in binary, so u drifts slightly. That does no harm, because both
  // sides receive the same u and span.
  for (double u = 0.0; u <= 1.0; u += 0.05) {
    const int span = s.FindSpan(u);
    // Three rows of four. Zeroing them lets places that a call leaves unwritten compare as equal.
    double a[12] = {0}, b[12] = {0}, c[12] = {0};
    s.ComputeBasisFunctions(a, u, span, 2);
    e.ComputeBasisFunctions(b, u, span, 2);
    e.ComputeBasisFunctions(c, u, span, 2, w);
    for (int j = 0; j < 12; ++j) {
      // Exact equality is intended: the evaluator, with or without a caller's workspace, must give
      // the same bits as the spline.
      EXPECT_EQ(a[j], b[j]);
      EXPECT_EQ(a[j], c[j]);
    }
    double da[12], db[12];
    s.ComputeDerivatives(da, u, span, 2);
    e.ComputeDerivatives(db, u, span, 2);
    for (int j = 0; j < 12; ++j) EXPECT_EQ(da[j], db[j]);
  }
  // The workspace was created without an order and has taken on that of the evaluator.
  EXPECT_EQ(w.GetOrder(), 4);
  MBSplineWorkspace copy;
  e.CopyTo(copy);
  EXPECT_EQ(copy.GetOrder(), 4);
  int first = 0;
  MDoubleArray nz;
  e.NonZeroBasis(0.45, first, nz);
  // 0.45 lies between knot 4 (0.3) and knot 5 (0.6), so the span is 5 and the first function 5 - 4
  // = 1.
  EXPECT_EQ(first, 1);
  EXPECT_NEAR(nz[0] + nz[1] + nz[2] + nz[3], 1.0, 1e-15);
}

}  // namespace
