// The NURBS and grid calibrators' updates: known corrections recovered, exact perspectives and the
// failure codes.
#include <gtest/gtest.h>

#include <cmath>

#include "framework/scandata/mcalibratorupdategrid.h"
#include "framework/math/mleastsquares.h"
#include "framework/scandata/mcalibratorupdatenurbs.h"
#include "framework/scandata/tests/support/calibgrid_affine.h"

using namespace calibgrid_test;

namespace {

// A correction of degree 2 in each parameter: exactly representable by the quadratic splines.
MPoint2D Correction(double s, double t) { return MPoint2D(0.1 * s + 0.2 * t * t - 0.05, 0.05 * s * t + 0.02); }

// The two lists are paired by index: sensor[k] is the pixel whose measured position is known[k].
// Each known point is the pixel's plane point, with or without a correction, so the fit's answer
// is known in advance. Any edit of one list must be matched in the other.
class NurbsCalibratorTest : public ::testing::Test {
 protected:
  NurbsCalibratorTest() {
    map.SetPerspective(TestPerspective());
    map.SetFieldOfViewUV(-50.0, 20.0, 50.0, 40.0);
  }

  // Pixels on an 11 x 11 raster of the pixel box and two beyond it.
  void AddPairs(bool corrected) {
    for (int i = 0; i <= 10; ++i) {
      // The steps of 10 in u and 2 in v put the first and last samples exactly on the box edges,
      // for example i = 10 gives -50 + 100 = 50.
      for (int j = 0; j <= 10; ++j) AddPair(MPoint2D(-50.0 + 10.0 * i, 20.0 + 2.0 * j), corrected);
    }
    // These two pixels have s = 1.05 and t = 1.15. Their corrections are computed from those
    // unclamped parameters, so a fit that moved them onto the box edge would meet contradicting
    // data.
    AddPair(MPoint2D(55.0, 30.0), corrected);
    AddPair(MPoint2D(0.0, 43.0), corrected);
  }
  void AddPair(const MPoint2D& pixel, bool corrected) {
    const MPoint2D plane = PlaneOf(pixel);
    MPoint2D c;
    // The pixel is scaled to the unit square of the mapping. Pixel (0, 30) gives s = 0.5 and t =
    // 0.5, hence a correction of (0.05, 0.0325). Without a correction c keeps its default value,
    // which the zero-controls test needs to be (0, 0).
    if (corrected) c = Correction((pixel.x + 50.0) / 100.0, (pixel.y - 20.0) / 20.0);
    sensor.Add(pixel);
    // The plane's second coordinate is stored in z. The constant height 3.0 must not leak into the
    // result: the fitted Y mapping is expected to be zero all the same.
    known.Add(MPoint3D(plane.x + c.x, 3.0, plane.y + c.y));
  }

  MCalibrationMap map;
  MArray<MPoint2D> sensor;
  MArray<MPoint3D> known;
};

// The correction lies in the space of the splines, so the least-squares residual is zero and the
// fitted mapping must match it between the samples too, not only at them. The 25 controls come
// from a map on which no XZ mapping was set.
TEST_F(NurbsCalibratorTest, RecoversAKnownCorrection) {
  AddPairs(true);
  MCalibratorUpdateNurbs calibrator;
  calibrator.SetMap(map);
  calibrator.SetPoints(sensor, known);
  ASSERT_EQ(calibrator.Run(), 0);
  const MCalibrationMap& fitted = calibrator.GetMap();
  EXPECT_EQ(fitted.GetXZMapping().GetControlPoints().GetSize(), 25);
  // A step of 0.125 is exact in binary, so both loops do reach 1.0, the closed end of the
  // parameter range.
  for (double s = 0.0; s <= 1.0; s += 0.125) {
    for (double t = 0.0; t <= 1.0; t += 0.125) {
      MPoint3D c;
      ASSERT_TRUE(fitted.GetXZMapping().Evaluate(MPoint2D(s, t), c));
      EXPECT_NEAR(c.x, Correction(s, t).x, 1e-9);
      EXPECT_NEAR(c.z, Correction(s, t).y, 1e-9);
      // Starting from 1.0 shows that the zero checked below was really written by Evaluate.
      double y = 1.0;
      ASSERT_TRUE(fitted.GetYMapping().Evaluate(MPoint2D(s, t), y));
      EXPECT_EQ(y, 0.0);
    }
  }
}

// The starting mapping has large controls, (k, -k). Ending at zero proves that the fit replaces
// the old controls instead of adding to them, while 16 controls at the end show that it keeps the
// layout it was given.
TEST_F(NurbsCalibratorTest, ExactPerspectiveGivesZeroControls) {
  AddPairs(false);
  MCalibrationMap start = map;
  MMapping2D nonZero(3, 3, 4, 4);
  MPoint2DArray controls(16);
  for (int k = 0; k < 16; ++k) controls[k] = MPoint2D(k, -k);
  nonZero.SetControlPoints(controls);
  start.SetXZMapping(nonZero);
  MCalibratorUpdateNurbs calibrator;
  calibrator.SetMap(start);
  calibrator.SetPoints(sensor, known);
  ASSERT_EQ(calibrator.Run(), 0);
  EXPECT_EQ(calibrator.GetMap().GetXZMapping().GetControlPoints().GetSize(), 16);
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(calibrator.GetMap().GetXZMapping().GetControlPoints()[k].x, 0.0, 1e-9);
    EXPECT_NEAR(calibrator.GetMap().GetXZMapping().GetControlPoints()[k].y, 0.0, 1e-9);
  }
  EXPECT_TRUE(calibrator.GetMap().IsXZMappingZero());
}

// The fit as one system of twice the rows (x rows on the first half of the unknowns, z rows on
// the second), solved through MLinearLSQ with the fit's ratio; its columns come from the
// mapping's own evaluation of one unit control at a time.
MPoint2DArray CombinedFit(const MCalibrationMap& map, const MArray<MPoint2D>& sensor,
                          const MArray<MPoint3D>& known) {
  const MMapping2D& xz = map.GetXZMapping();
  const int kU = xz.GetUSpline().GetOrder();
  const int kV = xz.GetVSpline().GetOrder();
  const int nU = xz.GetUSpline().GetControlPointCount();
  const int nV = xz.GetVSpline().GetControlPointCount();
  const int controls = nU * nV;
  const int pairs = sensor.GetSize();
  const MBoundingBox2D& uv = map.GetFieldOfViewUV();
  // Row 2r holds the x equation of pair r and row 2r + 1 its z equation. The entries linking an x
  // row to a z unknown are never written below, so the matrix has to start out as zeros.
  MLinearLSQ lsq(2 * pairs, 2 * controls);
  // This has to equal the fit's own ratio. With another value the half-covered case would drop
  // different singular values and the two solutions would part.
  lsq.SetThreshold(10000.0);
  for (int k = 0; k < controls; ++k) {
    MMapping2D unit(kU, kV, nU, nV);
    MPoint2DArray points = unit.GetControlPoints();
    // With a single control at (1, 0) and the others at zero, c.x is the value of basis function k
    // at st. Both components share that basis, so the same number serves the x row and the z row.
    points[k] = MPoint2D(1.0, 0.0);
    unit.SetControlPoints(points);
    for (int r = 0; r < pairs; ++r) {
      const MPoint2D st((sensor[r].x - uv.Min.x) / (uv.Max.x - uv.Min.x),
                        (sensor[r].y - uv.Min.y) / (uv.Max.y - uv.Min.y));
      MPoint3D c;
      EXPECT_TRUE(unit.Evaluate(st, c));
      // The condition is plane point + mapping = known point, written as -mapping = plane point -
      // known point. With a plane x of 2.0 and a known x of 2.05 the right side is -0.05, and the
      // solved mapping is +0.05. The signs here and in the right side must change together.
      lsq.CoefficientRef(2 * r, k) = -c.x;
      lsq.CoefficientRef(2 * r + 1, controls + k) = -c.x;
    }
  }
  for (int r = 0; r < pairs; ++r) {
    MPoint3D p;
    EXPECT_TRUE(map.GetPerspective().PixelToPoint(sensor[r], p));
    lsq.RhsRef(2 * r) = p.x - known[r].x;
    lsq.RhsRef(2 * r + 1) = p.z - known[r].z;
  }
  MVectorDense x(2 * controls);
  EXPECT_TRUE(lsq.Solve(x));
  MPoint2DArray result(controls);
  for (int k = 0; k < controls; ++k) result[k] = MPoint2D(x[k], x[controls + k]);
  return result;
}

// Full coverage, and pairs only in the left half of the pixel box, whose missing controls
// leave singular values that the ratio drops.
TEST_F(NurbsCalibratorTest, SolvesAsTheCombinedSystemDoes) {
  // Full coverage gives 41 x 17 = 697 pairs, the left half 21 x 17 = 357. The lists belong to the
  // fixture and must be emptied before each pass.
  for (const double maxU : {50.0, 0.0}) {
    sensor.RemoveAll();
    known.RemoveAll();
    for (double u = -50.0; u <= maxU; u += 2.5) {
      for (double v = 20.0; v <= 40.0; v += 1.25) AddPair(MPoint2D(u, v), true);
    }
    MCalibrationMap start = map;
    // Different control counts in u and v, 6 and 5, make a swapped index order visible in the
    // comparison.
    start.SetXZMapping(MMapping2D(3, 3, 6, 5));
    MCalibratorUpdateNurbs calibrator;
    calibrator.SetMap(start);
    calibrator.SetPoints(sensor, known);
    ASSERT_EQ(calibrator.Run(), 0);
    const MPoint2DArray expected = CombinedFit(start, sensor, known);
    const MPoint2DArray& fitted = calibrator.GetMap().GetXZMapping().GetControlPoints();
    ASSERT_EQ(fitted.GetSize(), expected.GetSize());
    for (int k = 0; k < fitted.GetSize(); ++k) {
      EXPECT_NEAR(fitted[k].x, expected[k].x, 1e-10) << "control " << k << ", u up to " << maxU;
      EXPECT_NEAR(fitted[k].y, expected[k].y, 1e-10) << "control " << k << ", u up to " << maxU;
    }
  }
}

// The same calibrator runs three times, so a failed run must not prevent a later good one.
// SetPoints is repeated after each change of the lists.
TEST_F(NurbsCalibratorTest, FailuresComeBackAsCodes) {
  MCalibratorUpdateNurbs calibrator;
  calibrator.SetMap(map);
  // No pairs: nothing to solve.
  EXPECT_EQ(calibrator.Run(), 3);
  // Lists of different lengths.
  AddPairs(true);
  // Leaves 122 known points for 123 pixels.
  known.RemoveAt(0);
  calibrator.SetPoints(sensor, known);
  EXPECT_EQ(calibrator.Run(), 1);
  // Pairs whose plane point cannot be formed (v = 0) are left out; the others still fit.
  known.InsertAt(0, MPoint3D());
  // The point inserted above restores the pairing of all the others. Only pair 0 is unusable, and
  // its known point never matters.
  sensor[0] = MPoint2D(5.0, 0.0);
  calibrator.SetPoints(sensor, known);
  EXPECT_EQ(calibrator.Run(), 0);
  for (int k = 0; k < calibrator.GetMap().GetXZMapping().GetControlPoints().GetSize(); ++k) {
    EXPECT_TRUE(std::isfinite(calibrator.GetMap().GetXZMapping().GetControlPoints()[k].x));
  }
}

// The grid calibrator on a 6 x 8 lattice whose inner "Grid" nodes were moved off the map.
class GridCalibratorTest : public ::testing::Test {
 protected:
  GridCalibratorTest() : truth(AffineGrid(6, 8)), grid(truth), perspective(TestPerspective()) {
    for (int i = 1; i < 5; ++i) {
      // Node (1, 1) moves by (0.004, 0.003) and node (1, 2) by (-0.004, 0). The largest shift is
      // therefore 0.005, which is what NodeError gives before a run.
      for (int j = 1; j < 7; ++j) grid.GetGrid().GetAt(i)[j] += MPoint2D(0.004 * ((i + j) % 3 - 1), 0.003 * ((i * j) % 2));
    }
    // The nodes lie near x = -30 + 2j, y = 4 + 0.5i, as the node table of the last test shows, so
    // these sources start just inside the outline, whose nodes stay in place here.
    for (double x = -29.7; x < -16.2; x += 0.45) {
      for (double y = 4.05; y < 6.5; y += 0.11) {
        source.Add(MPoint2D(x, y));
        target.Add(AffineT(MPoint2D(x, y)));
      }
    }
  }

  // The largest distance of a node from its true place, so one badly placed node cannot hide
  // behind a good average.
  double NodeError() const {
    double worst = 0.0;
    for (int i = 0; i < 6; ++i) {
      for (int j = 0; j < 8; ++j) {
        worst = std::max(worst, (grid.GetGrid().GetAt(i)[j] - truth.GetGrid().GetAt(i)[j]).Norm());
      }
    }
    return worst;
  }

  // Must stay declared before grid: members are initialised in declaration order, and grid is
  // copied from truth.
  MCalibrationMapGrid truth;
  MCalibrationMapGrid grid;
  MPerspective perspective;
  MArray<MPoint2D> source;
  MArray<MPoint2D> target;
};

// The 96 unknowns are the x and y of 6 x 8 nodes. Run moves the nodes of the fixture's own grid,
// which the calibrator reaches through the pointer given to Set.
TEST_F(GridCalibratorTest, MovesTheNodesTowardsTheMap) {
  MCalibratorUpdateGrid calibrator;
  calibrator.Set(&perspective, &grid);
  calibrator.SetPoints(source, target);
  EXPECT_EQ(calibrator.GetDimension(), 96);
  const double before = NodeError();
  ASSERT_TRUE(calibrator.Run());
  EXPECT_TRUE(calibrator.IsDone());
  EXPECT_GT(calibrator.GetInitialSigma(), 0.0);
  EXPECT_LT(calibrator.GetSigma(), 0.5 * calibrator.GetInitialSigma());
  EXPECT_LT(NodeError(), before);
  // The evaluator and the grid agree after the run.
  MCalibrationGridEvaluator check(&perspective, &grid, 0);
  ASSERT_TRUE(check.Build());
  double sum = 0.0;
  for (int k = 0; k < source.GetSize(); ++k) {
    // Locate overwrites p, turning the source position into the mapped one, so it works on a copy.
    MPoint2D p = source[k];
    ASSERT_TRUE(check.Locate(p));
    sum += (p - target[k]).SquaredNorm();
  }
  MVectorDense x(96);
  for (int i = 0, k = 0; i < 6; ++i) {
    for (int j = 0; j < 8; ++j) {
      // Evaluate expects the nodes row by row, x before y: node (i, j) starts at 2 * (8i + j), so
      // node (1, 2) fills entries 20 and 21. The value is the mean squared distance over all
      // pairs.
      x[k++] = grid.GetGrid().GetAt(i)[j].x;
      x[k++] = grid.GetGrid().GetAt(i)[j].y;
    }
  }
  double value = -1.0;
  ASSERT_TRUE(calibrator.Evaluate(x, value));
  EXPECT_NEAR(value, sum / source.GetSize(), 1e-12);
  // A vector of the wrong length is refused.
  EXPECT_FALSE(calibrator.Evaluate(MVectorDense(3), value));
}

TEST_F(GridCalibratorTest, SourcesOutsideTheGridChangeNothing) {
  MArray<MPoint2D> outside;
  for (int k = 0; k < 20; ++k) outside.Add(MPoint2D(100.0 + k, 50.0));
  // A copy is needed because Run works on grid itself. Having no usable source is not a failure:
  // Run returns true and the nodes stay exactly equal.
  const MCalibrationMapGrid kept = grid;
  MCalibratorUpdateGrid calibrator;
  calibrator.Set(&perspective, &grid);
  calibrator.SetPoints(outside, outside);
  ASSERT_TRUE(calibrator.Run());
  for (int i = 0; i < 6; ++i) {
    for (int j = 0; j < 8; ++j) EXPECT_EQ(grid.GetGrid().GetAt(i)[j], kept.GetGrid().GetAt(i)[j]);
  }
}

TEST_F(GridCalibratorTest, MapShiftCorrectionMovesTheOriginBack) {
  // A field of view whose centre lies inside the lattice: the millimetre origin has a pixel.
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-50.0, 100.0), MPoint2D(-40.0, 108.0)), 0);
  MCalibrationGridInverse inverse(&perspective, &grid);
  MPoint2D reference(0.0, 0.0);
  // Invert replaces the plane origin in reference by the position that maps to it. This must
  // happen before Run, while the grid still has its old nodes.
  ASSERT_TRUE(inverse.Invert(reference));
  MCalibratorUpdateGrid calibrator;
  calibrator.Set(&perspective, &grid);
  calibrator.SetPoints(source, target);
  ASSERT_TRUE(calibrator.Run());
  MCalibrationGridEvaluator moved(&perspective, &grid, 0);
  ASSERT_TRUE(moved.Build());
  MPoint3D before;
  ASSERT_TRUE(moved.Convert(reference, before, kNoTemperature, 0));
  // Without this check the final assertions could hold simply because nothing had moved.
  EXPECT_GT(std::hypot(before.x, before.z), 1e-6);  // the update moved the origin
  calibrator.ApplyMapShiftCorrection();
  MCalibrationGridEvaluator corrected(&perspective, &grid, 0);
  ASSERT_TRUE(corrected.Build());
  MPoint3D after;
  ASSERT_TRUE(corrected.Convert(reference, after, kNoTemperature, 0));
  EXPECT_NEAR(after.x, 0.0, 1e-9);
  EXPECT_NEAR(after.z, 0.0, 1e-9);
}

// The search as first written (every trial evaluated on every sampled point) gave these nodes
// for the lattice with its edge nodes moved inwards too, past points that the search brings
// back into the grid; the incremental search gives the same.
TEST_F(GridCalibratorTest, SearchGivesTheNodesOfTheFullEvaluation) {
  // Node (1, 0) moves to about x = -29.99, which leaves sources at x = -29.996 outside the grid at
  // first. Node (0, 0) rises to y = 4.003, above the first source row at 4.001.
  for (int i = 0; i < 6; ++i) {
    grid.GetGrid().GetAt(i)[0] += MPoint2D(0.01 * (i % 2), 0.003);
    grid.GetGrid().GetAt(i)[7] += MPoint2D(-0.008, 0.002 * (i % 3));
  }
  source.RemoveAll();
  target.RemoveAll();
  // The last column, x = -15.596, and the last row, y = 6.531, lie beyond even the true lattice,
  // which ends at -16 and 6.5.
  for (double x = -29.996; x < -15.5; x += 0.45) {
    for (double y = 4.001; y < 6.6; y += 0.11) {
      source.Add(MPoint2D(x, y));
      target.Add(AffineT(MPoint2D(x, y)));
    }
  }
  // Row by row, entry 8i + j holding node (i, j), so entry 8 opens row 1. The entries differ from
  // the true nodes by up to about 2e-4, far more than the tolerance of 1e-12: the test fixes the
  // path of the search, not just its convergence.
  static const double kNodes[48][2] = {
      {-30.000193827613032, 4.0002158037902218},
      {-27.999887876886451, 3.999932320918703},
      {-26.000035367132323, 4.0000229559267861},
      {-23.999989019082118, 3.9999943526891895},
      {-22.000001775349297, 3.9999999219700695},
      {-20.000001104575862, 4.0000016090059312},
      {-17.999997037022574, 3.9999966255710238},
      {-16.000002502100777, 4.0000008340475395},
      {-29.99978520502852, 4.4997796243083057},
      {-28.00007552499293, 4.5000687879436159},
      {-25.999984293186419, 4.4999875759914225},
      {-24.000004771034742, 4.5000028744428278},
      {-22.000001382145619, 4.5000006506845081},
      {-19.999997937954511, 4.499997661393965},
      {-18.000002440906329, 4.5000033348863431},
      {-15.999998356252963, 4.4999984939951414},
      {-30.000072422684575, 5.0000829261702009},
      {-27.999972269779541, 4.9999742025585094},
      {-26.000006094638021, 5.0000056224037497},
      {-23.999997459136051, 4.9999987739546379},
      {-21.999999376159685, 4.9999991219541489},
      {-20.000003227185321, 5.0000028556045235},
      {-17.999998441366099, 4.9999981416792965},
      {-16.000001324540335, 5.0000013742383134},
      {-29.999966090822465, 5.4999712193586783},
      {-28.00003270815467, 5.5000132579230021},
      {-25.999989872682988, 5.4999956299065111},
      {-24.000005879026631, 5.5000024237205718},
      {-21.999998631512881, 5.499999564014888},
      {-19.99999844077476, 5.4999980998634408},
      {-18.000001323452835, 5.5000016179074782},
      {-15.999999042371128, 5.4999987791691769},
      {-30.000018027709849, 6.0000109678004581},
      {-27.999983675394091, 5.9999941563871557},
      {-26.000009263659582, 6.0000051103740963},
      {-23.999993755246194, 5.9999943113783933},
      {-22.00000270315839, 6.0000032298207593},
      {-20.000000910719972, 6.000000478717638},
      {-17.999999252433501, 5.9999989141536254},
      {-16.000000740926275, 6.0000010065959914},
      {-29.999984019327481, 6.4999911925630816},
      {-28.000013796699186, 6.5000071819385248},
      {-25.999989968193081, 6.4999948725151633},
      {-24.000006313826624, 6.5000028422237603},
      {-21.999996554313828, 6.4999989528723257},
      {-19.999999556946154, 6.4999992724238318},
      {-18.000000883033561, 6.5000020577546422},
      {-15.999998805173263, 6.4999995379323643},
  };
  MCalibratorUpdateGrid calibrator;
  calibrator.Set(&perspective, &grid);
  calibrator.SetPoints(source, target);
  ASSERT_TRUE(calibrator.Run());
  // Sigma falls from about 0.00413 to 0.0000609, a factor of roughly 68.
  EXPECT_NEAR(calibrator.GetInitialSigma(), 0.0041282955746092835, 1e-15);
  EXPECT_NEAR(calibrator.GetSigma(), 6.0857570283743362e-05, 1e-15);
  for (int i = 0, k = 0; i < 6; ++i) {
    for (int j = 0; j < 8; ++j, ++k) {
      EXPECT_NEAR(grid.GetGrid().GetAt(i)[j].x, kNodes[k][0], 1e-12) << i << ", " << j;
      EXPECT_NEAR(grid.GetGrid().GetAt(i)[j].y, kNodes[k][1], 1e-12) << i << ", " << j;
    }
  }
}

}  // namespace
