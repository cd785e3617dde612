// MPlane: construction from three points, equality, intersections, distance statistics and the
// binary form.
#include "framework/math/mplane.h"

#include <gtest/gtest.h>

#include "framework/math/mstatistics.h"
#include "support/mpoint_testfilers.h"

namespace {

// The tests check planes given by an origin and a normal, or by three points, using planes
// parallel to the coordinate planes so results can be read off. Distances may be signed, positive
// on the side the normal points to. Intersections return false when there is no single line or
// point to report. The binary test damages one byte of a written plane to see how far reading
// gets.
TEST(MPlane, FromThreePoints) {
  const MPlane p(MPoint3D(0, 0, 0), MPoint3D(1, 0, 0), MPoint3D(0, 1, 0));
  // The normal is the cross product of the edges from the first point, x cross y = z, so swapping
  // two points would reverse it.
  EXPECT_EQ(p.GetNormal(), MPoint3D(0, 0, 1));
  EXPECT_DOUBLE_EQ(p.Distance(MPoint3D(0, 0, -2), false), 2.0);
  EXPECT_DOUBLE_EQ(p.Distance(MPoint3D(0, 0, -2), true), -2.0);
  EXPECT_EQ(p.Project(MPoint3D(3, 4, 5)), MPoint3D(3, 4, 0));
  EXPECT_DOUBLE_EQ(MPlane(MPoint3D(), MPoint3D(0, 0, 7)).GetNormal().z, 1.0);
}

TEST(MPlane, Equality) {
  const MPlane a(MPoint3D(0, 0, 1), MPoint3D(0, 0, 1));
  const MPlane b(MPoint3D(5, -3, 1), MPoint3D(0, 0, -1));
  // Both describe z = 1 with opposite normals. IsEqual ignores the orientation and == does not,
  // though neither minds a different origin on the plane.
  EXPECT_TRUE(a.IsEqual(b));
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == MPlane(MPoint3D(2, 2, 1), MPoint3D(0, 0, 2)));
  EXPECT_FALSE(a.IsEqual(MPlane(MPoint3D(0, 0, 1.001), MPoint3D(0, 0, 1))));
}

TEST(MPlane, Intersections) {
  const MPlane xy(MPoint3D(0, 0, 2), MPoint3D(0, 0, 1));
  const MPlane xz(MPoint3D(0, 3, 0), MPoint3D(0, 1, 0));
  MLine3D line;
  // The planes z = 2 and y = 3 meet in a line along x. Its end points may lie anywhere on it, so
  // the test checks only that both lie in both planes.
  ASSERT_TRUE(xy.Intersect(xz, line));
  EXPECT_NEAR(xy.Distance(line.P0, false), 0, 1e-14);
  EXPECT_NEAR(xz.Distance(line.P0, false), 0, 1e-14);
  EXPECT_NEAR(xy.Distance(line.P1, false), 0, 1e-14);
  EXPECT_NEAR(xz.Distance(line.P1, false), 0, 1e-14);
  EXPECT_FALSE(xy.Intersect(MPlane(MPoint3D(0, 0, 9), MPoint3D(0, 0, -1)), line));
  MPoint3D p;
  ASSERT_TRUE(xy.Intersect(MLine3D(MPoint3D(1, 1, 0), MPoint3D(2, 2, 1)), p));
  // From (1, 1, 0) along (1, 1, 1), z = 2 is reached after two steps, at (3, 3, 2), which is
  // beyond P1.
  EXPECT_NEAR(p.x, 3, 1e-14);
  EXPECT_NEAR(p.z, 2, 1e-14);
  EXPECT_FALSE(xy.Intersect(MLine3D(MPoint3D(0, 0, 0), MPoint3D(1, 0, 0)), p));
}

TEST(MPlane, DistanceStatisticsWithIndices) {
  const MPlane xy(MPoint3D(), MPoint3D(0, 0, 1));
  MArray<MPoint3D> pts;
  pts.Add(MPoint3D(0, 0, -1));
  pts.Add(MPoint3D(0, 0, 4));
  pts.Add(MPoint3D(0, 0, 2));
  MStatistics s;
  xy.DistanceStatistics(pts, s);
  EXPECT_EQ(s.GetCount(), 3);
  // Distances are signed here, so the point below the plane gives -1.
  EXPECT_DOUBLE_EQ(s.GetMinimum(), -1.0);
  MIntegerArray idx;
  idx.Add(2);
  idx.Add(1);
  xy.DistanceStatistics(pts, s, &idx);
  // The reused statistics start afresh: 2 values, not 3 + 2. The indices pick the distances 2 and
  // 4.
  EXPECT_EQ(s.GetCount(), 2);
  EXPECT_DOUBLE_EQ(s.GetMinimum(), 2.0);
  EXPECT_DOUBLE_EQ(s.GetMaximum(), 4.0);
}

TEST(MPlane, Binary) {
  TestBinaryFiler f;
  MFiler w(nullptr, &f);
  ASSERT_TRUE(MPlane(MPoint3D(1, 2, 3), MPoint3D(0, 1, 0)).WriteBinary(w));
  // One byte for the plane, then origin and normal at 25 bytes each, so the normal starts at byte
  // 26.
  EXPECT_EQ(f.Bytes().size(), 1u + 2 * 25);
  f.Bytes()[26] = 2;  // the Normal record's version
  MFiler r(&f, nullptr);
  MPlane back;
  EXPECT_FALSE(back.ReadBinary(r));
  // The origin is read before the normal fails, so a failed read can leave a plane partly changed.
  EXPECT_EQ(back.GetOrigin(), MPoint3D(1, 2, 3));
}

}  // namespace
