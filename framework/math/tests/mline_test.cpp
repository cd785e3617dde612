// MLine2D and MLine3D: distances, intersection, fitting, statistics and the binary form.
#include "framework/math/mline.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "framework/math/mstatistics.h"
#include "support/mpoint_testfilers.h"

namespace {

// The tests check the 2D and 3D lines against hand-worked geometry, with lines mostly on or
// parallel to an axis so the expected numbers can be read off. A line is given by two points but
// treated as unbounded by the distance, projection and fitting calls. Results come back through
// reference arguments, with a bool where a call can fail. The binary part writes a line to a
// memory filer and reads it back from the same bytes.
TEST(MLine2D, SignedDistance) {
  // The points are 2 apart, so the cross product for (0, 1) is 2 and must be divided by the length
  // to give 1. Points to the left of P0 to P1 count as positive.
  const MLine2D l(MPoint2D(0, 0), MPoint2D(2, 0));
  EXPECT_DOUBLE_EQ(l.Distance(MPoint2D(0, 1), true), 1.0);
  EXPECT_DOUBLE_EQ(l.Distance(MPoint2D(0, 1), false), 1.0);
  EXPECT_DOUBLE_EQ(l.Distance(MPoint2D(0, -1), true), -1.0);
  EXPECT_DOUBLE_EQ(l.Distance(MPoint2D(0, -1), false), 1.0);
  EXPECT_EQ(l.Distance(MPoint2D(5, 0), true), 0.0);
  // A slanted line: distance of (0, 1) from y = x is 1/sqrt(2).
  EXPECT_NEAR(MLine2D(MPoint2D(0, 0), MPoint2D(3, 3)).Distance(MPoint2D(0, 1), true),
              std::sqrt(0.5), 1e-15);
}

TEST(MLine2D, Intersect) {
  MPoint2D p(9, 9);
  ASSERT_TRUE(MLine2D(MPoint2D(0, 0), MPoint2D(1, 0))
                  .Intersect(MLine2D(MPoint2D(0.5, -1), MPoint2D(0.5, 1)), p));
  EXPECT_DOUBLE_EQ(p.x, 0.5);
  EXPECT_DOUBLE_EQ(p.y, 0.0);
  ASSERT_TRUE(MLine2D(MPoint2D(1, 1), MPoint2D(3, 2))
                  .Intersect(MLine2D(MPoint2D(0, 4), MPoint2D(1, 2)), p));
  EXPECT_NEAR(p.x, 1.4, 1e-14);  // y = 0.5x + 0.5 meets y = -2x + 4
  EXPECT_NEAR(p.y, 1.2, 1e-14);
  // Resetting p to a marker value lets the parallel case show that a failed call leaves the output
  // alone.
  p = MPoint2D(9, 9);
  EXPECT_FALSE(MLine2D(MPoint2D(0, 0), MPoint2D(1, 0))
                   .Intersect(MLine2D(MPoint2D(0, 1), MPoint2D(2, 1)), p));
  EXPECT_EQ(p, MPoint2D(9, 9));
}

TEST(MLine2D, EndpointOffsetAndFit) {
  double along = 0, across = 0;
  MLine2D(MPoint2D(0, 0), MPoint2D(1, 0))
      .GetEndpointOffset(MLine2D(MPoint2D(1.5, 0.2), MPoint2D(3, 0.2)), along, across);
  // Measured from this line's end (1, 0) to the other's start (1.5, 0.2): 0.5 along the direction
  // and 0.2 to the side.
  EXPECT_DOUBLE_EQ(along, 0.5);
  EXPECT_DOUBLE_EQ(across, 0.2);
  MLine2D l(MPoint2D(0, 0), MPoint2D(1, 0));
  MArray<MPoint2D> pts;
  pts.Add(MPoint2D(-1, 5));
  pts.Add(MPoint2D(3, -2));
  // The line keeps its carrier and only its ends move: the points project to x = -1 and x = 3, and
  // their y values drop out.
  l.FitToPoints(pts);
  EXPECT_EQ(l.GetP0(), MPoint2D(-1, 0));
  EXPECT_EQ(l.GetP1(), MPoint2D(3, 0));
  EXPECT_DOUBLE_EQ(l.AngleTo(MLine2D(MPoint2D(0, 0), MPoint2D(-1, 1))), 3 * M_PI / 4);
}

TEST(MLine2D, DistanceStatisticsAndBinary) {
  const MLine2D l(MPoint2D(0, 0), MPoint2D(1, 0));
  MArray<MPoint2D> pts;
  pts.Add(MPoint2D(0, 1));
  pts.Add(MPoint2D(4, -3));
  MStatistics s;
  l.DistanceStatistics(pts, s);
  EXPECT_EQ(s.GetCount(), 2);
  // The statistics use unsigned distances, 1 and 3; signed ones would give a minimum of -3.
  EXPECT_DOUBLE_EQ(s.GetMaximum(), 3.0);
  EXPECT_DOUBLE_EQ(s.GetMinimum(), 1.0);
  TestBinaryFiler f;
  MFiler w(nullptr, &f);
  ASSERT_TRUE(l.WriteBinary(w));
  // One byte for the line itself, then two points of 17 bytes each: a version byte and two 8-byte
  // doubles.
  EXPECT_EQ(f.Bytes().size(), 1u + 2 * 17);
  MFiler r(&f, nullptr);
  MLine2D back;
  ASSERT_TRUE(back.ReadBinary(r));
  EXPECT_EQ(back.GetP1(), MPoint2D(1, 0));
}

TEST(MLine3D, DistanceAndProjection) {
  const MLine3D l(MPoint3D(1, 1, 1), MPoint3D(3, 1, 1));
  // The offsets across the line are 3 and 4, so 9 + 16 = 25. The foot at x = 7 lies beyond P1, so
  // the distance is not clamped to the segment.
  EXPECT_DOUBLE_EQ(l.SquaredDistance(MPoint3D(7, 4, 5)), 25.0);
  EXPECT_DOUBLE_EQ(l.Distance(MPoint3D(7, 4, 5)), 5.0);
  EXPECT_EQ(l.ProjectPoint(MPoint3D(7, 4, 5)), MPoint3D(7, 1, 1));
  EXPECT_EQ(l.Midpoint(), MPoint3D(2, 1, 1));
  const MLine3D degenerate(MPoint3D(1, 2, 3), MPoint3D(1, 2, 3));
  // With no direction, the distance falls back to the one from the point itself: 1 + 0 + 4 = 5.
  EXPECT_DOUBLE_EQ(degenerate.SquaredDistance(MPoint3D(2, 2, 5)), 5.0);
  EXPECT_EQ(degenerate.ProjectPoint(MPoint3D(9, 9, 9)), MPoint3D(1, 2, 3));
}

}  // namespace
