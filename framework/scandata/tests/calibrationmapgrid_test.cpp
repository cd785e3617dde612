// The calibration map grid: its default, the binary versions and older layouts read, bad headers
// and the tagged round trip.
#include "framework/scandata/mcalibrationmapgrid.h"

#include <gtest/gtest.h>

#include <cfloat>

#include "framework/scandata/tests/support/calibgrid_affine.h"
#include "framework/scandata/tests/support/calibgrid_filers.h"

using namespace calibgrid_test;

namespace {

// Nodes are compared exactly. The sizes are asserted first so that the loops do not index past a
// shorter line; a failed ASSERT leaves this helper but not the calling test.
void ExpectSameLines(const MGridLines& a, const MGridLines& b) {
  ASSERT_EQ(a.GetSize(), b.GetSize());
  for (int i = 0; i < a.GetSize(); ++i) {
    ASSERT_EQ(a.GetAt(i).GetSize(), b.GetAt(i).GetSize()) << "line " << i;
    for (int j = 0; j < a.GetAt(i).GetSize(); ++j) EXPECT_EQ(a.GetAt(i)[j], b.GetAt(i)[j]);
  }
}

// Every XZ node is T of its Grid node: the editing kept the correspondence.
void ExpectAffine(const MCalibrationMapGrid& grid) {
  // Grid and XZ must agree in line count and in the length of each line before nodes can be
  // compared in pairs.
  ASSERT_EQ(grid.GetGrid().GetSize(), grid.GetXZ().GetSize());
  for (int i = 0; i < grid.GetGrid().GetSize(); ++i) {
    const MGridLine& g = grid.GetGrid().GetAt(i);
    const MGridLine& x = grid.GetXZ().GetAt(i);
    ASSERT_EQ(g.GetSize(), x.GetSize());
    for (int j = 0; j < g.GetSize(); ++j) {
      const MPoint2D t = AffineT(g[j]);
      EXPECT_NEAR(x[j].x, t.x, 1e-9);
      EXPECT_NEAR(x[j].y, t.y, 1e-9);
    }
  }
}

// A grid with two fields of view and non-default texts, sigma, GUID version and temperature
// parameters, so the tests can tell which of them a given layout carries.
MCalibrationMapGrid FullGrid() {
  MCalibrationMapGrid grid = AffineGrid(3, 4);
  grid.AddFieldOfView(MFieldOfView(MPoint2D(-5, 90), MPoint2D(5, 110)));
  grid.SetInfo(_T("made"));
  grid.SetUpdateInfo(_T("updated"));
  grid.SetSigma(0.0125);
  MGuidVersioned guid = grid.GetGuid();
  // Version 7 is set on a copy of the grid's own GUID, so the identifier stays and only the
  // version differs from the default 0.
  guid.SetVersion(7);
  grid.SetGuid(guid);
  MParametersCompensatorTemperature t;
  t(0, 3) = 0.001;
  t(2, 2) = 0.0002;
  t.SetReferenceTemperature(21.5);
  grid.SetTemperatureCompensation(t);
  return grid;
}

// Limited to what each tested layout holds. Further fields of view, the update text, sigma, the
// GUID and the temperature parameters depend on the version, so the callers check those.
void ExpectSameCommon(const MCalibrationMapGrid& a, const MCalibrationMapGrid& b) {
  ExpectSameLines(a.GetGrid(), b.GetGrid());
  ExpectSameLines(a.GetXZ(), b.GetXZ());
  EXPECT_EQ(a.GetStepX(), b.GetStepX());
  EXPECT_EQ(a.GetStepZ(), b.GetStepZ());
  EXPECT_TRUE(a.GetInfo() == b.GetInfo());
  EXPECT_EQ(a.GetFieldOfView(0).Min, b.GetFieldOfView(0).Min);
  EXPECT_EQ(a.GetFieldOfView(0).Max, b.GetFieldOfView(0).Max);
}

TEST(CalibrationMapGrid, DefaultGrid) {
  MCalibrationMapGrid grid;
  EXPECT_TRUE(grid.GetInfo() == _T("No calibration map loaded."));
  EXPECT_EQ(grid.GetSigma(), -1.0);
  EXPECT_EQ(grid.GetFieldOfViewSet().GetSize(), 1);
  EXPECT_FALSE(grid.IsLoaded());
  EXPECT_TRUE(grid.GetGuid().IsSet());
  EXPECT_EQ(grid.GetGuid().GetVersion(), 0);
  EXPECT_EQ(grid.GetFieldOfView(0).Min, MPoint2D(DBL_MAX, DBL_MAX));
  EXPECT_EQ(MCalibrationMapGrid::GetVersion(), 7);
  // Nothing about the output is checked; the call just has to run on a grid without lines.
  grid.Print();
}

TEST(CalibrationMapGrid, BinaryVersion7RoundTrip) {
  const MCalibrationMapGrid grid = FullGrid();
  bool ok = false;
  const auto bytes = WriteThrough([&](MFiler& f) { return grid.WriteBinary(f); }, &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(bytes[0], 7);
  MCalibrationMapGrid back;
  std::size_t used = 0;
  ASSERT_TRUE(ReadThrough(bytes, [&](MFiler& f) { return back.ReadBinary(f); }, &used));
  // The reader must stop exactly at the end of the record, otherwise whatever follows it in a
  // larger stream would be misread.
  EXPECT_EQ(used, bytes.size());
  EXPECT_TRUE(back.IsLoaded());
  ExpectSameCommon(grid, back);
  ASSERT_EQ(back.GetFieldOfViewSet().GetSize(), 2);
  EXPECT_EQ(back.GetFieldOfView(1).Max, MPoint2D(5, 110));
  EXPECT_TRUE(back.GetUpdateInfo() == _T("updated"));
  EXPECT_EQ(back.GetSigma(), 0.0125);
  EXPECT_TRUE(back.GetGuid() == grid.GetGuid());
  const MParametersCompensatorTemperature t = back.GetTemperatureCompensation();
  EXPECT_EQ(t(0, 3), 0.001);
  EXPECT_EQ(t(2, 2), 0.0002);
  EXPECT_EQ(t(3, 3), 1.0);
  EXPECT_EQ(t.GetReferenceTemperature(), 21.5);
}

// Versions 1, 3 and 5 come from their own writers, while 2 and 4 are put together from those
// bytes. What a layout lacks must come back as the default.
TEST(CalibrationMapGrid, OlderLayoutsAreRead) {
  const MCalibrationMapGrid grid = FullGrid();
  const auto v1 = WriteThrough([&](MFiler& f) { return grid.WriteBinaryVersion1(f); });
  const auto v3 = WriteThrough([&](MFiler& f) { return grid.WriteBinaryVersion3(f); });
  const auto v5 = WriteThrough([&](MFiler& f) { return grid.WriteBinaryVersion5(f); });
  const auto update = WriteThrough([&](MFiler& f) { return grid.GetUpdateInfo().WriteBinary(f); });
  // Version 2: the version-1 body, then UpdateInfo and Sigma. Version 4: the version-3 body,
  // then a bool and five doubles that are dropped.
  RecordBytes v2;
  // Skipping the first byte removes the old version number, so the new one can take its place in
  // front of the same body.
  v2.Byte(2).Append(std::vector<std::uint8_t>(v1.begin() + 1, v1.end())).Append(update).Double(0.0125);
  RecordBytes v4;
  v4.Byte(4).Append(std::vector<std::uint8_t>(v3.begin() + 1, v3.end())).Bool(true);
  // The values 0 to 4 only fill the space. The check on used below shows that the reader steps
  // over them.
  for (int k = 0; k < 5; ++k) v4.Double(k);
  struct Case {
    int version;
    std::vector<std::uint8_t> bytes;
    USHORT guidVersion;
    bool hasUpdate;
  };
  const Case cases[] = {{1, v1, 0, false}, {2, v2.Get(), 0, true}, {3, v3, 7, true},
                        {4, v4.Get(), 7, true}, {5, v5, 7, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    MCalibrationMapGrid back;
    std::size_t used = 0;
    ASSERT_TRUE(ReadThrough(c.bytes, [&](MFiler& f) { return back.ReadBinary(f); }, &used));
    EXPECT_EQ(used, c.bytes.size());
    ExpectSameCommon(grid, back);
    // The source has two fields of view, but these layouts bring back just one.
    EXPECT_EQ(back.GetFieldOfViewSet().GetSize(), 1);
    // The casts compare the identifiers without their versions: layouts 1 and 2 give version 0
    // where the source has 7.
    EXPECT_TRUE(static_cast<const MGuid&>(back.GetGuid()) == static_cast<const MGuid&>(grid.GetGuid()));
    EXPECT_EQ(back.GetGuid().GetVersion(), c.guidVersion);
    EXPECT_EQ(back.GetSigma(), c.hasUpdate ? 0.0125 : -1.0);
    // No version before 7 carries the temperature parameters.
    EXPECT_EQ(back.GetTemperatureCompensation().GetReferenceTemperature(), kNoTemperature);
  }
}

// Builds a record in the version 7 order with empty lines, so that the version and the two line
// counts can be set to impossible values without building a matching grid.
std::vector<std::uint8_t> LinesRecord(int version, int lines, int xzLines) {
  RecordBytes b;
  b.Byte(static_cast<std::uint8_t>(version)).Long(lines);
  for (int i = 0; i < lines; ++i) b.Long(0);
  b.Long(xzLines);
  // This loop also runs to lines, not xzLines. The two differ only in the case that is refused at
  // the second count, before these entries matter.
  for (int i = 0; i < lines; ++i) b.Long(0);
  b.Double(1.0).Double(1.0);
  b.Long(1).Append(WriteThrough([](MFiler& f) { return MFieldOfView().WriteBinary(f); }));
  b.Append(WriteThrough([](MFiler& f) { return MString(_T("i")).WriteBinary(f); }));
  b.Append(WriteThrough([](MFiler& f) { return MGuidVersioned().WriteBinary(f); }));
  b.Append(WriteThrough([](MFiler& f) { return MString().WriteBinary(f); })).Double(0.5);
  b.Append(WriteThrough([](MFiler& f) { return MParametersCompensatorTemperature().WriteBinary(f); }));
  return b.Get();
}

TEST(CalibrationMapGrid, BinaryReadStopsOnBadHeaders) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    bool result;
  };
  // The limit is tested on both sides: 1000 lines are accepted and 1001 refused. The last case
  // announces 2147483647 points in a line and then ends, so a count that the data cannot back must
  // fail as well.
  const Case cases[] = {
      {"1000 lines", LinesRecord(7, 1000, 1000), true},
      {"1001 lines", LinesRecord(7, 1001, 1001), false},
      {"negative line count", LinesRecord(7, -1, -1), false},
      {"line counts differ", LinesRecord(7, 2, 3), false},
      {"version 0", LinesRecord(0, 1, 1), false},
      {"version 8", LinesRecord(8, 1, 1), false},
      {"grid line count beyond the data", RecordBytes().Byte(7).Long(1).Long(2147483647).Get(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MCalibrationMapGrid grid;
    grid.SetLoaded(true);
    EXPECT_EQ(ReadThrough(c.bytes, [&](MFiler& f) { return grid.ReadBinary(f); }), c.result);
    // A stopped read keeps the loaded flag; a finished one sets it to its result.
    EXPECT_TRUE(grid.IsLoaded());
  }
}

// A stored 15.0 is divided by 1000 and becomes 0.015, while 0.02 is small enough to be kept as it
// is.
TEST(CalibrationMapGrid, LegacyReadTakesLargeSigmaAsMicrometres) {
  for (const auto& [stored, expected] : {std::pair{15.0, 0.015}, std::pair{0.02, 0.02}}) {
    MCalibrationMapGrid grid = AffineGrid(2, 3);
    grid.SetSigma(stored);
    const auto bytes = WriteThrough([&](MFiler& f) { return grid.WriteBinaryVersion3(f); });
    // The caller has read the version byte and the line count.
    const std::vector<std::uint8_t> body(bytes.begin() + 5, bytes.end());
    MCalibrationMapGrid back;
    // The arguments stand for the five bytes cut off above: version 3 in one byte and the line
    // count 2 in four.
    ASSERT_TRUE(ReadThrough(body, [&](MFiler& f) { return back.ReadBinaryLegacy(f, 3, 2); }));
    EXPECT_DOUBLE_EQ(back.GetSigma(), expected);
    ExpectSameLines(grid.GetXZ(), back.GetXZ());
  }
}

TEST(CalibrationMapGrid, TaggedRoundTrip) {
  const MCalibrationMapGrid grid = FullGrid();
  bool ok = false;
  const MString text = WriteTaggedText([&](MFilerTagged& f) { return grid.WriteTagged(f, _T("Grid0")); }, &ok);
  ASSERT_TRUE(ok);
  MCalibrationMapGrid back;
  ASSERT_TRUE(ReadTaggedText(text, [&](MFilerTagged& f) { return back.ReadTagged(f, _T("Grid0"), MCalibrationMapGrid()); }));
  EXPECT_TRUE(back.IsLoaded());
  // Exact comparison works after a text round trip because the coordinates are short decimals such
  // as 97 and 4.5, which binary doubles hold exactly. Sigma and the temperature element do not
  // have this property and get a tolerance.
  ExpectSameCommon(grid, back);
  EXPECT_EQ(back.GetFieldOfViewSet().GetSize(), 2);
  EXPECT_TRUE(back.GetGuid() == grid.GetGuid());
  EXPECT_NEAR(back.GetSigma(), 0.0125, 1e-15);
  EXPECT_NEAR(back.GetTemperatureCompensation()(0, 3), 0.001, 1e-15);
}

TEST(CalibrationMapGrid, TaggedReadRefusesLineCountsBeyondTheLimit) {
  // The group holds a version and a line count but no lines, so the read has to refuse on the
  // count alone.
  const MString text = WriteTaggedText([](MFilerTagged& f) {
    return f.BeginGroup(_T("G")) && f.WriteLong(_T("Version"), 7) && f.WriteLong(_T("NLines"), 2000000000) &&
           f.EndGroup();
  });
  MCalibrationMapGrid back;
  EXPECT_FALSE(ReadTaggedText(text, [&](MFilerTagged& f) { return back.ReadTagged(f, _T("G"), MCalibrationMapGrid()); }));
  EXPECT_EQ(back.GetGrid().GetSize(), 0);
  // The capacity shows that the count was rejected before memory was reserved for it; checking the
  // size alone would not reveal a large allocation.
  EXPECT_LE(back.GetGrid().GetCapacity(), 1);
  // A failed read must still leave one field of view in the set.
  EXPECT_EQ(back.GetFieldOfViewSet().GetSize(), 1);
}

TEST(CalibrationMapGrid, FieldOfViewAccessIsClamped) {
  MCalibrationMapGrid grid = AffineGrid(2, 2);
  // The last remaining field of view cannot be removed, so the set does not become empty.
  EXPECT_FALSE(grid.RemoveFieldOfView(0));
  EXPECT_EQ(grid.GetFieldOfViewSet().GetSize(), 1);
  grid.AddFieldOfView(MFieldOfView(MPoint2D(1, 2), MPoint2D(3, 4)));
  // Reading clamps the index: 99 gives the last entry and -5 the first. Removing does not clamp,
  // so index 2 in a set of two is refused below.
  EXPECT_EQ(grid.GetFieldOfView(99).Max, MPoint2D(3, 4));
  EXPECT_EQ(grid.GetFieldOfView(-5).Max, MPoint2D(100, 200));
  EXPECT_FALSE(grid.RemoveFieldOfView(2));
  EXPECT_TRUE(grid.RemoveFieldOfView(0));
  // Removing entry 0 moves the second field of view down to index 0.
  EXPECT_EQ(grid.GetFieldOfView(0).Max, MPoint2D(3, 4));
}

// The 3 x 4 grid grows to 5 x 6 = 30 points. The corner (-30, 4) moves out by one node spacing to
// (-32, 3.5), and the opposite one from (-24, 5) to (-22, 5.5).
TEST(CalibrationMapGrid, ExtendAddsALineAndAPointOnEachSide) {
  MCalibrationMapGrid grid = AffineGrid(3, 4);
  grid.Extend();
  ASSERT_EQ(grid.GetXZ().GetSize(), 5);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grid.GetXZ().GetAt(i).GetSize(), 6);
  EXPECT_EQ(grid.GetGrid().GetAt(0)[0], MPoint2D(-32.0, 3.5));
  EXPECT_EQ(grid.GetGrid().GetAt(4)[5], MPoint2D(-22.0, 5.5));
  ExpectAffine(grid);
  EXPECT_EQ(grid.GetPointCount(), 30);
}

TEST(CalibrationMapGrid, PrependFollowsAShorterOffsetLine) {
  // Line 1 starts one step to the right of line 0 and holds one point less.
  MCalibrationMapGrid grid = AffineGrid(2, 4);
  // The point is taken out of both Grid and XZ, because nodes are paired by line and position.
  grid.GetGrid().GetAt(1).RemoveAt(0);
  grid.GetXZ().GetAt(1).RemoveAt(0);
  grid.PrependLine();
  ASSERT_EQ(grid.GetGrid().GetSize(), 3);
  const MGridLine& g = grid.GetGrid().GetAt(0);
  ASSERT_EQ(g.GetSize(), 4);
  // Reflection of line 1 through line 0 for the points 1 and 2, then steps of StepX.
  EXPECT_EQ(g[1], MPoint2D(2 * -28.0 - -28.0, 2 * 4.0 - 4.5));
  EXPECT_EQ(g[2], MPoint2D(-26.0, 3.5));
  // The outer points are not reflected: each is set one StepX beside its reflected neighbour, at
  // the neighbour's height of 3.5.
  EXPECT_EQ(g[0], MPoint2D(-28.0 - grid.GetStepX(), 3.5));
  EXPECT_EQ(g[3], MPoint2D(-26.0 + grid.GetStepX(), 3.5));
}

TEST(CalibrationMapGrid, LineEditingWithoutRoomDoesNothing) {
  MCalibrationMapGrid grid = AffineGrid(2, 3);
  grid.GetGrid().GetAt(1).Add(MPoint2D(0, 0));
  grid.GetXZ().GetAt(1).Add(MPoint2D(0, 0));
  grid.PrependLine();  // line 1 extends beyond line 0
  EXPECT_EQ(grid.GetGrid().GetSize(), 2);
  MCalibrationMapGrid one = AffineGrid(1, 3);
  // A new line is extrapolated from two existing ones, so a single line gives nothing to work from
  // and the grid stays as it was.
  one.AppendLine();
  one.PrependLine();
  EXPECT_EQ(one.GetGrid().GetSize(), 1);
}

TEST(CalibrationMapGrid, CropKeepsOneStepAroundTheFieldOfView) {
  // XZ lines at z = 3 y + 0.5 x + 100 with x = -30 at the first point: z = 97 + 1.5 i.
  MCalibrationMapGrid grid = AffineGrid(8, 10);
  // Field of view z from 100 to 103 (StepZ 1.5): lines z 97 (2 steps out) and 98.5 (1 step).
  // x of the XZ nodes: -59 + 4 j; field of view x from -51 to -43, StepX 4.
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-51.0, 100.0), MPoint2D(-43.0, 103.0)), 0);
  grid.CropToFieldOfView();
  ASSERT_EQ(grid.GetXZ().GetSize(), 5);
  EXPECT_DOUBLE_EQ(grid.GetXZ().GetAt(0)[0].y, 99.5);  // first point now x = -28
  EXPECT_DOUBLE_EQ(grid.GetXZ().GetAt(4)[0].y, 105.5);
  for (int i = 0; i < 5; ++i) {
    // Of the ten points, those with x from -55 to -39 remain, which is the range -51 to -43
    // widened by one step of 4 at each end.
    ASSERT_EQ(grid.GetXZ().GetAt(i).GetSize(), 5);
    EXPECT_DOUBLE_EQ(grid.GetXZ().GetAt(i)[0].x, -55.0);
    EXPECT_DOUBLE_EQ(grid.GetXZ().GetAt(i)[4].x, -39.0);
  }
  // The limits are given in XZ coordinates, so this shows that the Grid lines were cut at the same
  // places.
  ExpectAffine(grid);
}

TEST(CalibrationMapGrid, RefineThenCoarsenGivesBackTheNodes) {
  const MCalibrationMapGrid original = AffineGrid(3, 4);
  MCalibrationMapGrid grid = original;
  grid.Refine();
  // Refining puts a node between each pair of neighbours, so n becomes 2n - 1: 3 lines give 5 and
  // 4 points give 7.
  ASSERT_EQ(grid.GetGrid().GetSize(), 5);
  EXPECT_EQ(grid.GetGrid().GetAt(1).GetSize(), 7);
  EXPECT_EQ(grid.GetStepX(), original.GetStepX() / 2);
  // The new node lies midway between x = -30 and -28 and between y = 4 and 4.5.
  EXPECT_EQ(grid.GetGrid().GetAt(1)[1], MPoint2D(-29.0, 4.25));
  ExpectAffine(grid);
  // 5 x 7 is already odd in both directions, so nothing is added first, and dropping every second
  // line and point leaves exactly the original nodes.
  ASSERT_TRUE(grid.Coarsen());
  ExpectSameLines(grid.GetGrid(), original.GetGrid());
  ExpectSameLines(grid.GetXZ(), original.GetXZ());
  EXPECT_EQ(grid.GetStepZ(), original.GetStepZ());
}

TEST(CalibrationMapGrid, CoarsenEvensOutFirst) {
  MCalibrationMapGrid grid = AffineGrid(4, 6);
  ASSERT_TRUE(grid.Coarsen());
  // One line and one point were added (5 x 7), then every second one removed.
  ASSERT_EQ(grid.GetGrid().GetSize(), 3);
  EXPECT_EQ(grid.GetGrid().GetAt(0).GetSize(), 4);
  ExpectAffine(grid);
  MCalibrationMapGrid ragged = AffineGrid(3, 4);
  ragged.GetXZ().GetAt(2).RemoveAt(0);
  EXPECT_FALSE(ragged.Coarsen());
  MCalibrationMapGrid empty;
  EXPECT_FALSE(empty.Coarsen());
}

TEST(CalibrationMapGrid, Corners) {
  MQuadrilateral2D q;
  // At least three lines and three points per line are needed, since the corners are moved inwards
  // by one step from each side.
  EXPECT_FALSE(AffineGrid(2, 4).GetCorners(q));
  EXPECT_FALSE(AffineGrid(3, 2).GetCorners(q));
  const MCalibrationMapGrid grid = AffineGrid(3, 4);
  ASSERT_TRUE(grid.GetCorners(q));
  const MGridLine& f = grid.GetXZ().GetAt(0);
  const MGridLine& l = grid.GetXZ().GetAt(2);
  EXPECT_EQ(q.GetVertex(0), f[0] + MPoint2D(4.0, 1.5));
  // The order goes from the first line to the last on the left, then back on the right. With three
  // lines the two left corners meet: 97 + 1.5 and 100 - 1.5 are both 98.5.
  EXPECT_EQ(q.GetVertex(1), l[0] + MPoint2D(4.0, -1.5));
  EXPECT_EQ(q.GetVertex(2), l[3] + MPoint2D(-4.0, -1.5));
  EXPECT_EQ(q.GetVertex(3), f[3] + MPoint2D(-4.0, 1.5));
}

TEST(CalibrationMapGrid, CopyIsDeep) {
  MCalibrationMapGrid a = FullGrid();
  MCalibrationMapGrid b(a);
  // Changes the source after the copy was made; shared line storage would make the change visible
  // in b.
  a.GetGrid().GetAt(0)[0] = MPoint2D(99, 99);
  a.SetFieldOfView(MFieldOfView(), 0);
  EXPECT_EQ(b.GetGrid().GetAt(0)[0], MPoint2D(-30, 4));
  EXPECT_EQ(b.GetFieldOfView(0).Max, MPoint2D(100, 200));
  // A copy keeps the identity of its source, and editing nodes or fields of view does not change
  // the GUID. A new one has to be requested with RenewGuid.
  EXPECT_TRUE(b.GetGuid() == a.GetGuid());
  MCalibrationMapGrid c;
  c = b;
  c.RenewGuid();
  EXPECT_FALSE(c.GetGuid() == b.GetGuid());
  // The copied GUID had version 7, so RenewGuid also starts the version again at 0.
  EXPECT_EQ(c.GetGuid().GetVersion(), 0);
}

}  // namespace
