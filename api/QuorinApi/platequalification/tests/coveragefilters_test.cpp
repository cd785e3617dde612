// Purpose: the coverage filters: depth bands of the field of view, the position in it with the
// process-wide half depth, and the plate's length along the movement, with their reports.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "api/QuorinApi/platequalification/mfilterstripecoverage.h"
#include "api/QuorinApi/platequalification/tests/stripemaker.h"

namespace coveragefilterstest {

using stripemaker::At;
using stripemaker::Line;
using stripemaker::Expect;
using stripemaker::Judge;
using stripemaker::Outcome;

// Records every report.
class Receiver : public IFilterStripeCoverageProgress {
 public:
  void OnProgressUpdate(MFilterStripe* filter, const MArray<float>& cells) override {
    from = filter;
    last.clear();
    for (int i = 0; i < cells.GetSize(); ++i) last.push_back(cells[i]);
    ++reports;
  }
  MFilterStripe* from = nullptr;
  std::vector<float> last;
  int reports = 0;
};

// A level line at depth z in a field of view from 50 to 150 mm.
MScanStripe2D Level(double z) {
  MScanStripe2D s = Line(10, -40, z, 40, z);
  stripemaker::SetFov(s, 50, 150);
  return s;
}

TEST(CoverageFilters, FovCoverageTakesOneStripePerBand) {
  Receiver receiver;
  MFilterStripeFovCoverage f(&receiver, 0.0, 10, 1, nullptr);
  Expect(Judge(f, Level(55)), 0, true);
  EXPECT_EQ(receiver.from, &f);
  ASSERT_EQ(receiver.last.size(), 10u);
  EXPECT_EQ(receiver.last[0], 1.0f);
  Expect(Judge(f, Level(59)), 0, false);   // band 0 is full
  Expect(Judge(f, Level(50)), 0, false);   // zMin is band 0 too
  Expect(Judge(f, Level(150)), 0, false);  // zMax gives band 10
  Expect(Judge(f, Level(149.9)), 0, true);
  Expect(Judge(f, Level(49.9)), 0, false);
  EXPECT_EQ(receiver.reports, 2);
  f.Reset();
  EXPECT_EQ(receiver.reports, 3);
  EXPECT_EQ(receiver.last[9], 0.0f);
  Expect(Judge(f, Level(59)), 0, true);
}

TEST(CoverageFilters, FovCoverageDepthFollowsTheSlant) {
  // Angle -pi/4: the depth is the mean z plus the mean x times sin(pi/4).
  MFilterStripeFovCoverage f(nullptr, -M_PI / 4, 10, 1, nullptr);
  MScanStripe2D s = Line(10, 20, 90, 40, 110);  // mean x 30, mean z 100: depth 121.2
  stripemaker::SetFov(s, 50, 150);
  Expect(Judge(f, s), 0, true);
  EXPECT_EQ(f.GetCells()[7], 1.0f);
}

TEST(CoverageFilters, FovCoverageWithTenStripesInOneCell) {
  MFilterStripeFovCoverage f(nullptr, 0.0, 1, 10, nullptr);
  for (int i = 0; i < 10; ++i) Expect(Judge(f, Level(60 + i)), 0, true);
  Expect(Judge(f, Level(100)), 0, false);
  EXPECT_NEAR(f.GetCells()[0], 1.0f, 1e-6);
}

// The velocity step's pair test: 0 when both stripes moved the same way.
double OppositeMoves(const MScanStripe2D& stored, const MScanStripe2D& stripe) {
  MPoint3D a = stored.GetPositionInfo().GetVelocity(), b = stripe.GetPositionInfo().GetVelocity();
  if (a.Norm() != 0) a.Normalize();
  if (b.Norm() != 0) b.Normalize();
  return a.Dot(b) > 0 ? 0.0 : 1.0;
}

MScanStripe2D LevelMoving(double z, double vz) {
  MScanStripe2D s = Level(z);
  stripemaker::SetPose(s, MTransform3D(), StatusValid, MPoint3D(0, 0, vz));
  return s;
}

TEST(CoverageFilters, FovCoveragePairsStripesOfOppositeMoves) {
  MFilterStripeFovCoverage f(nullptr, 0.0, 10, 2, &OppositeMoves);
  Expect(Judge(f, LevelMoving(55, 100)), 0, true);
  Expect(Judge(f, LevelMoving(56, 80)), 0, false);  // the same way
  Expect(Judge(f, LevelMoving(57, -90)), 0, true);
  Expect(Judge(f, LevelMoving(58, 100)), 0, false);  // the band holds two
  EXPECT_EQ(f.GetCells()[0], 1.0f);
}

TEST(CoverageFilters, FovCoverageRejectsWithoutLineOrFieldOfView) {
  MFilterStripeFovCoverage f(nullptr, 0.0, 10, 1, nullptr);
  MScanStripe2D one = Line(1, 0, 100, 0, 100);
  stripemaker::SetFov(one, 50, 150);
  Expect(Judge(f, one), 0, false);
  Expect(Judge(f, Line(10, -40, 100, 40, 100)), 0, false);  // no field of view
  MScanStripe2D flat = Line(10, -40, 100, 40, 100);
  stripemaker::SetFov(flat, 100, 100);  // zMax equals zMin
  Expect(Judge(f, flat), 0, false);
}

MScanStripe2D Middle(double z, double zMin = 50, double zMax = 150) {
  MScanStripe2D s = Line(11, -40, 100, 40, 100);
  MPoint3D c = s[5].GetCoordinate();
  c.z = z;
  s[5].SetCoordinate(c);
  stripemaker::SetFov(s, zMin, zMax);
  return s;
}

TEST(CoverageFilters, PositionInFovAtAndAroundTheNominalDepth) {
  Receiver receiver;
  // Nominal 0.2 half depths below the middle of 50 to 150: depth 90; tolerance 10 mm.
  MFilterStripePositionInFov f(152, &receiver, MPoint2D(0, -0.2), 10);
  Expect(Judge(f, Middle(90)), 0, true);
  EXPECT_EQ(receiver.last, std::vector<float>{1.0f});
  Expect(Judge(f, Middle(97.5)), 0, true);
  EXPECT_EQ(receiver.last[0], 0.5f);  // sqrt(1 - 7.5 / 10)
  Expect(Judge(f, Middle(80)), 0, true);
  EXPECT_EQ(receiver.last[0], 0.0f);
  Expect(Judge(f, Middle(79.9)), 152, false);
  EXPECT_EQ(receiver.last[0], 0.0f);
  EXPECT_EQ(receiver.reports, 4);
}

TEST(CoverageFilters, PositionInFovSetsTheSharedHalfDepth) {
  MFilterStripePositionInFov f(152, nullptr, MPoint2D(0, 0), 10);
  Expect(Judge(f, Middle(100, 40, 200)), 152, false);  // judged at 120, the middle
  EXPECT_EQ(MFilterStripePositionInFov::ToFovUnits(20), 0.25);
  Expect(Judge(f, Middle(125, 50, 150)), 152, false);
  EXPECT_EQ(MFilterStripePositionInFov::ToFovUnits(20), 0.4);
}

TEST(CoverageFilters, PositionInFovWithoutPointsOrFieldOfView) {
  Receiver receiver;
  MFilterStripePositionInFov f(152, &receiver, MPoint2D(0, 0), 10);
  Expect(Judge(f, Middle(100)), 0, true);
  Expect(Judge(f, Line(11, -40, 100, 40, 100)), 0, false);  // no field of view: no report
  EXPECT_EQ(receiver.reports, 1);
  EXPECT_EQ(f.GetCells()[0], 1.0f);
  MScanStripe2D empty;
  stripemaker::SetFov(empty, 50, 150);
  Expect(Judge(f, empty), 0, false);
  EXPECT_EQ(receiver.reports, 2);
  EXPECT_EQ(receiver.last[0], 0.0f);
}

std::vector<float> Cells(std::initializer_list<int> covered) {
  std::vector<float> cells(10, 0.0f);
  for (int c : covered) cells[c] = 1.0f;
  return cells;
}

// Track 160 mm in ten cells of 16 mm along x.
TEST(CoverageFilters, PlateCoverageAlongTheMovement) {
  Receiver receiver;
  MFilterStripePlateCoverage f(&receiver, 160, 10);
  Expect(Judge(f, At(100, 0, 0)), 0, true);
  EXPECT_EQ(receiver.last, Cells({0}));
  Expect(Judge(f, At(110, 0, 0)), 0, false);  // less than a cell from the start
  Expect(Judge(f, At(140, 0, 0)), 0, true);   // 40 mm ahead
  EXPECT_EQ(receiver.last, Cells({0, 2}));
  Expect(Judge(f, At(142, 0, 0)), 0, false);  // cell 2 is covered
  Expect(Judge(f, At(120, 0, 0)), 0, true);
  EXPECT_EQ(receiver.last, Cells({0, 1, 2}));
  // 40 mm behind the start: the cells move two toward the end, the start moves there.
  Expect(Judge(f, At(60, 0, 0)), 0, true);
  EXPECT_EQ(receiver.last, Cells({0, 2, 3, 4}));
  Expect(Judge(f, At(60 + 16 * 9 + 1, 0, 0)), 0, true);
  EXPECT_EQ(receiver.last, Cells({0, 2, 3, 4, 9}));
  Expect(Judge(f, At(60 + 16 * 10, 0, 0)), 0, false);  // beyond the last cell
}

TEST(CoverageFilters, PlateCoverageRefusesABackwardMoveThatDropsACellUnchanged) {
  Receiver receiver;
  MFilterStripePlateCoverage f(&receiver, 160, 10);
  Expect(Judge(f, At(0, 0, 0)), 0, true);
  Expect(Judge(f, At(0, 16 * 8 + 1, 0)), 0, true);  // cell 8
  Expect(Judge(f, At(0, 16 * 9 + 1, 0)), 0, true);  // cell 9, the last
  const int reports = receiver.reports;
  // Back by two cells would push cells 8 and 9 out.
  Expect(Judge(f, At(0, -33, 0)), 0, false);
  EXPECT_EQ(receiver.reports, reports);
  EXPECT_EQ(f.GetCells()[0], 1.0f);
  EXPECT_EQ(f.GetCells()[8], 1.0f);
  EXPECT_EQ(f.GetCells()[9], 1.0f);
  // The start did not move: cell 1 ahead of it is still free.
  Expect(Judge(f, At(0, 17, 0)), 0, true);
  EXPECT_EQ(receiver.last, Cells({0, 1, 8, 9}));
}

TEST(CoverageFilters, PlateCoverageRejectsInvalidPosesAndResets) {
  Receiver receiver;
  MFilterStripePlateCoverage f(&receiver, 160, 10);
  Expect(Judge(f, stripemaker::Posed(MTransform3D(), 0xF0380000)), 0, false);
  Expect(Judge(f, At(5, 5, 5)), 0, true);
  Expect(Judge(f, At(5, 5, 5 + 1e12)), 0, false);  // far beyond the track
  f.Reset();
  EXPECT_EQ(receiver.last, Cells({}));
  Expect(Judge(f, At(500, 0, 0)), 0, true);  // a new start
  Expect(Judge(f, At(500, 20, 0)), 0, true);
  EXPECT_EQ(receiver.last, Cells({0, 1}));
}

}  // namespace coveragefilterstest
