// The calibration grid evaluator: pixels to millimetres and back, grid edges, field-of-view checks
// and temperature compensation.
#include "framework/scandata/mcalibrationgridevaluator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "framework/scandata/tests/support/calibgrid_affine.h"

using namespace calibgrid_test;

namespace {

// Pixels u in [-50, 50], v in [20, 40] fall on the plane x in [-25, 25], z in [5, 10], inside
// the 31 x 15 lattice x = -30 ... 30, y = 4 ... 11.
class GridEvaluatorTest : public ::testing::Test {
 protected:
  GridEvaluatorTest() : grid(AffineGrid(15, 31)), perspective(TestPerspective()) {}

  // T(plane) centred on the field of view (-100, 0) .. (100, 200).
  static MPoint3D Expected(const MPoint2D& pixel) {
    const MPoint2D t = AffineT(PlaneOf(pixel));
    return MPoint3D(t.x, 0.0, t.y - 100.0);
  }

  MCalibrationMapGrid grid;
  MPerspective perspective;
};

TEST_F(GridEvaluatorTest, ConvertsPixelsToTheSampledAffineMap) {
  MCalibrationGridEvaluator evaluator(&perspective, &grid, 0);
  EXPECT_FALSE(evaluator.IsBuilt());
  MPoint3D out;
  EXPECT_FALSE(evaluator.Convert(MPoint2D(0, 30), out, kNoTemperature, 0));
  ASSERT_TRUE(evaluator.Build());
  // A raster walked forth and back, and jumps across the grid.
  const MPoint2D pixels[] = {{0, 30}, {-50, 20}, {50, 40}, {-50, 40}, {50, 20}, {13.7, 27.3}, {-49.9, 39.9}, {0.5, 20.1}};
  for (const MPoint2D& pixel : pixels) {
    SCOPED_TRACE(testing::Message() << pixel.x << ", " << pixel.y);
    ASSERT_TRUE(evaluator.Convert(pixel, out, kNoTemperature, 0));
    const MPoint3D e = Expected(pixel);
    EXPECT_NEAR(out.x, e.x, 1e-9);
    EXPECT_EQ(out.y, 0.0);
    EXPECT_NEAR(out.z, e.z, 1e-9);
  }
}

TEST_F(GridEvaluatorTest, PixelToMillimetresAndBackGivesThePixel) {
  MCalibrationGridEvaluator forward(&perspective, &grid, 0);
  ASSERT_TRUE(forward.Build());
  MCalibrationGridInverse inverse(&perspective, &grid);
  ASSERT_TRUE(inverse.IsValid());
  for (double u = -50; u <= 50; u += 7.3) {
    for (double v = 20; v <= 40; v += 3.1) {
      MPoint3D mm;
      ASSERT_TRUE(forward.Convert(MPoint2D(u, v), mm, kNoTemperature, 0));
      MPoint2D p(mm.x, mm.z);
      ASSERT_TRUE(inverse.Invert(p));
      EXPECT_NEAR(p.x, u, 1e-6);
      EXPECT_NEAR(p.y, v, 1e-6);
    }
  }
}

TEST_F(GridEvaluatorTest, PointsOnEdgesAndOutsideTheGrid) {
  MCalibrationGridEvaluator evaluator(&perspective, &grid, 0);
  ASSERT_TRUE(evaluator.Build());
  // A node and a point on an inner edge count as inside.
  MPoint2D node(-30.0, 4.0);
  ASSERT_TRUE(evaluator.Locate(node));
  EXPECT_EQ(node, AffineT(MPoint2D(-30.0, 4.0)));
  MPoint2D edge(-26.0, 6.3);
  ASSERT_TRUE(evaluator.Locate(edge));
  EXPECT_NEAR(edge.x, AffineT(MPoint2D(-26.0, 6.3)).x, 1e-12);
  // Left of the first quadrilateral of a row, above and below the grid.
  for (const MPoint2D& outside : {MPoint2D(-30.5, 6.0), MPoint2D(0.0, 11.5), MPoint2D(0.0, 3.0), MPoint2D(31.0, 6.0)}) {
    MPoint2D p = outside;
    EXPECT_FALSE(evaluator.Locate(p));
    EXPECT_EQ(p, outside);
  }
  MPoint2D nan(std::numeric_limits<double>::quiet_NaN(), 5.0);
  EXPECT_FALSE(evaluator.Locate(nan));
}

TEST_F(GridEvaluatorTest, CheckModesTestTheFieldOfView) {
  // Field of view x from -20 to 20, z from 110 to 130 (before centring).
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-20.0, 110.0), MPoint2D(20.0, 130.0)), 0);
  MCalibrationGridEvaluator evaluator(&perspective, &grid, 0);
  ASSERT_TRUE(evaluator.Build());
  struct Case {
    MPoint2D plane;  // a lattice node, so that the expected position is exact
    int mode;
    bool result;
  };
  // T(x, y) = (2x + 1, 3y + 0.5x + 100).
  const Case cases[] = {
      {{0.0, 6.0}, 0, true},    // (1, 118): inside
      {{0.0, 6.0}, 1, true},
      {{14.0, 6.0}, 1, false},  // x = 29: outside in x
      {{14.0, 6.0}, 2, true},   // but inside the z range
      {{-16.0, 10.0}, 1, false},   // (-31, 122)
      {{0.0, 10.0}, 1, true},   // z = 130 on the border: included by the rectangle test
      {{0.0, 10.0}, 2, false},  // but the z test is strict
  };
  for (const Case& c : cases) {
    const double v = 200.0 / c.plane.y;
    const MPoint2D exactPixel(c.plane.x * v / 10.0, v);
    MPoint3D out;
    SCOPED_TRACE(testing::Message() << c.plane.x << ", " << c.plane.y << " mode " << c.mode);
    EXPECT_EQ(evaluator.Convert(exactPixel, out, kNoTemperature, c.mode), c.result);
  }
}

TEST_F(GridEvaluatorTest, TemperatureCompensationBeforeCentring) {
  MParametersCompensatorTemperature t;
  t(0, 3) = 0.001;  // x grows by 0.001 mm per degree
  t.SetReferenceTemperature(20.0);
  grid.SetTemperatureCompensation(t);
  MCalibrationGridEvaluator evaluator(&perspective, &grid, 0);
  ASSERT_TRUE(evaluator.Build());
  const MPoint2D pixel(10.0, 25.0);
  MPoint3D out;
  ASSERT_TRUE(evaluator.Convert(pixel, out, 30.0, 0));
  EXPECT_NEAR(out.x, Expected(pixel).x + 0.01, 1e-9);
  MArray<MPoint2D> pixels;
  pixels.Add(pixel);
  MArray<MPoint3D> points;
  ASSERT_EQ(evaluator.ConvertPoints(pixels, points, 0), 1);
  EXPECT_NEAR(points[0].x, Expected(pixel).x, 1e-9);  // point lists are never compensated
}

TEST_F(GridEvaluatorTest, ConvertStripeKeepsConvertedPointsInOrder) {
  MCalibrationGridEvaluator evaluator(&perspective, &grid, 0);
  MScanStripePixel pixels;
  pixels.SetChannelNumber(1);
  pixels.SetTemperature(kNoTemperature);
  const MPoint2D coordinates[] = {{0, 30}, {500, 30}, {-20, 25}, {0, 1000}, {40, 35}};
  for (const MPoint2D& c : coordinates) {
    MScanPixel p(c, 7.0f, 0.5f, 3, 0x80);
    p.SetRelativeCaptureTime(c.x);
    pixels.GetPixels().Add(p);
  }
  for (const MPoint2D& v : {MPoint2D(-40, 22), MPoint2D(40, 22), MPoint2D(40, 38), MPoint2D(-40, 38)}) {
    pixels.GetRegionOfInterest().Add(v);
  }
  MScanStripe2D stripe;
  ASSERT_EQ(evaluator.ConvertStripe(pixels, stripe, 0), 3);
  ASSERT_EQ(stripe.GetSize(), 3);
  EXPECT_EQ(stripe.GetChannelNumber(), 1);
  const int kept[] = {0, 2, 4};
  for (int k = 0; k < 3; ++k) {
    const MPoint3D e = Expected(coordinates[kept[k]]);
    EXPECT_NEAR(stripe[k].GetCoordinate().x, e.x, 1e-9);
    EXPECT_NEAR(stripe[k].GetCoordinate().z, e.z, 1e-9);
    EXPECT_EQ(stripe[k].GetRelativeCaptureTime(), coordinates[kept[k]].x);
    EXPECT_EQ(stripe[k].GetIntensity(), 7.0f);
  }
  ASSERT_EQ(stripe.GetRegionOfInterest().GetSize(), 4);
  EXPECT_NEAR(stripe.GetRegionOfInterest()[0].x, Expected(MPoint2D(-40, 22)).x, 1e-9);

  // Mode 2 narrows the field of view to the region of interest between the z limits.
  ASSERT_EQ(evaluator.ConvertStripe(pixels, stripe, 2), 3);
  const auto edgeX = [](const MPoint2D& a, const MPoint2D& b, double z) {
    const MPoint3D pa = Expected(a), pb = Expected(b);
    return pa.x + (pb.x - pa.x) * (z - pa.z) / (pb.z - pa.z);
  };
  const double xs[] = {edgeX({-40, 22}, {-40, 38}, -100), edgeX({-40, 22}, {-40, 38}, 100),
                       edgeX({40, 22}, {40, 38}, -100), edgeX({40, 22}, {40, 38}, 100)};
  EXPECT_NEAR(stripe.GetFieldOfView().Min.x, *std::min_element(std::begin(xs), std::end(xs)), 1e-6);
  EXPECT_NEAR(stripe.GetFieldOfView().Max.x, *std::max_element(std::begin(xs), std::end(xs)), 1e-6);
  EXPECT_EQ(stripe.GetFieldOfView().Min.y, -100.0);
  EXPECT_EQ(stripe.GetFieldOfView().Max.y, 100.0);

  // Without a 4-vertex region of interest mode 2 gives nothing, and so do unknown modes.
  pixels.GetRegionOfInterest().RemoveAt(3);
  EXPECT_EQ(evaluator.ConvertStripe(pixels, stripe, 2), 0);
  EXPECT_EQ(stripe.GetSize(), 0);
  EXPECT_EQ(evaluator.ConvertStripe(pixels, stripe, 3), 0);
  EXPECT_EQ(stripe.GetSize(), 0);
}

TEST(GridEvaluator, DegenerateGridsConvertNothing) {
  const MPerspective perspective = TestPerspective();
  MCalibrationMapGrid one = AffineGrid(1, 5);
  MCalibrationGridEvaluator e1(&perspective, &one, 0);
  EXPECT_TRUE(e1.Build());
  MPoint2D p(-29.0, 4.0);
  EXPECT_FALSE(e1.Locate(p));

  MCalibrationMapGrid unloaded = AffineGrid(3, 5);
  unloaded.SetLoaded(false);
  MCalibrationGridEvaluator e2(&perspective, &unloaded, 0);
  EXPECT_FALSE(e2.Build());

  // Grid and XZ lines that do not correspond are refused rather than indexed past their end.
  MCalibrationMapGrid ragged = AffineGrid(3, 5);
  ragged.GetXZ().GetAt(1).RemoveAt(4);
  MCalibrationGridEvaluator e3(&perspective, &ragged, 0);
  EXPECT_FALSE(e3.Build());

  // Two lines at the same height: the interpolation cannot divide and reports failure.
  MCalibrationMapGrid flat = AffineGrid(2, 5, -30.0, 2.0, 4.0, 0.0);
  MCalibrationGridEvaluator e4(&perspective, &flat, 0);
  ASSERT_TRUE(e4.Build());
  MPoint2D q(-29.0, 4.0);
  EXPECT_FALSE(e4.Locate(q));

  // The default (all-zero) perspective gives no finite plane point.
  const MPerspective zero;
  MCalibrationMapGrid grid = AffineGrid(3, 5);
  MCalibrationGridEvaluator e5(&zero, &grid, 0);
  ASSERT_TRUE(e5.Build());
  MPoint3D out;
  EXPECT_FALSE(e5.Convert(MPoint2D(1, 1), out, kNoTemperature, 0));
}

TEST(GridEvaluator, RowOffsetsShiftTheQuadrilateralIndex) {
  // Line 1 starts two steps to the right of line 0, line 2 one step right of line 1.
  MCalibrationMapGrid grid = AffineGrid(3, 8);
  for (int i = 1; i <= 2; ++i) {
    const int drop = i == 1 ? 2 : 3;
    for (int k = 0; k < drop; ++k) {
      grid.GetGrid().GetAt(i).RemoveAt(0);
      grid.GetXZ().GetAt(i).RemoveAt(0);
    }
  }
  MGridQuads quads;
  ASSERT_TRUE(quads.Build(grid.GetGrid(), grid.GetXZ(), grid.GetXZ(), grid.GetStepX()));
  ASSERT_EQ(quads.GetRowCount(), 2);
  EXPECT_EQ(quads.GetOffset(0), 2);
  EXPECT_EQ(quads.GetOffset(1), 1);
  // Walk from the far lower right to the upper left and back.
  const MPoint2D points[] = {{-17.0, 4.2}, {-23.0, 4.9}, {-16.5, 4.7}, {-21.0, 4.1}};
  for (const MPoint2D& g : points) {
    MPoint2D p = g;
    ASSERT_TRUE(quads.Locate(p, true)) << g.x << ", " << g.y;
    EXPECT_NEAR(p.x, AffineT(g).x, 1e-9);
    EXPECT_NEAR(p.y, AffineT(g).y, 1e-9);
  }
}

// Every node of a grid with row offsets moved in turn: the quadrilaterals rebuilt around it are
// those that have it as a corner, and the geometry then equals a full rebuild.
TEST(GridEvaluator, RebuildAroundANodeMatchesAFullRebuild) {
  MCalibrationMapGrid grid = AffineGrid(4, 7);
  for (int k = 0; k < 2; ++k) {
    grid.GetGrid().GetAt(2).RemoveAt(0);
    grid.GetXZ().GetAt(2).RemoveAt(0);
  }
  MGridQuads quads;
  ASSERT_TRUE(quads.Build(grid.GetGrid(), grid.GetXZ(), grid.GetXZ(), grid.GetStepX()));
  ASSERT_EQ(quads.GetOffset(1), 2);
  MGridQuads full;
  ASSERT_TRUE(full.Build(grid.GetGrid(), grid.GetXZ(), grid.GetXZ(), grid.GetStepX()));
  const auto same = [](const MQuad& a, const MQuad& b) {
    for (int e = 0; e < 3; ++e) {
      if (a.left[e] != b.left[e] || a.right[e] != b.right[e] || a.top[e] != b.top[e] ||
          a.bottom[e] != b.bottom[e]) {
        return false;
      }
    }
    return a.minX == b.minX && a.maxX == b.maxX && a.minY == b.minY && a.maxY == b.maxY;
  };
  for (int line = 0; line < grid.GetGrid().GetSize(); ++line) {
    for (int point = 0; point < grid.GetGrid().GetAt(line).GetSize(); ++point) {
      grid.GetGrid().GetAt(line)[point] += MPoint2D(0.01, -0.02);
      int rows[4], indices[4];
      const int n = quads.RebuildAround(line, point, rows, indices);
      full.RebuildGeometry();
      int corners = 0;
      for (int r = 0; r < full.GetRowCount(); ++r) {
        for (int q = 0; q < full.GetQuadCount(r); ++q) {
          ASSERT_TRUE(same(quads.GetQuad(r, q), full.GetQuad(r, q))) << line << ", " << point;
          const MQuad& c = full.GetQuad(r, q);
          for (const LONG* corner : {c.lowerLeft, c.lowerRight, c.upperLeft, c.upperRight}) {
            if (corner[0] == point && corner[1] == line) ++corners;
          }
        }
      }
      EXPECT_EQ(n, corners) << line << ", " << point;
      for (int k = 0; k < n; ++k) {
        const MQuad& c = full.GetQuad(rows[k], indices[k]);
        bool isCorner = false;
        for (const LONG* corner : {c.lowerLeft, c.lowerRight, c.upperLeft, c.upperRight}) {
          isCorner = isCorner || (corner[0] == point && corner[1] == line);
        }
        EXPECT_TRUE(isCorner) << line << ", " << point << ": " << rows[k] << ", " << indices[k];
      }
    }
  }
}

}  // namespace
