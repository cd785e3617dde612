// The calibration procedures as tables of poses: where the static cone, the dynamic cone and
// the sphere put each pose, how they step back on deletion, and what their solve fits, shows
// and dumps (the raw data's 5 x D x N lines, the results in order).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "framework/core/tests/support/testtext.h"
#include "localisers/CoQuorinZeq/ccalibrationprocedure.h"
#include "localisers/CoQuorinZeq/tests/zeqfiles.h"
#include "localisers/CoQuorinZeq/tests/zeqposes.h"
#include "localisers/CoQuorinZeq/zeqdumps.h"
#include "platform/ui/window.h"

using testtext::T;
using zeq_test::Vec;

namespace {

// Feeds made-up poses straight into the capture procedures, with no wizard or arm, and inspects
// the cells, views and files that result. A test adjusts the fixture's settings, then builds a
// view and a procedure on them, because the layout is in place once the procedure is constructed.
// AddPoint puts a pose into a cell, SetStep moves the capture position, and Solve fits what was
// captured and fills a ZeqFitResult. The step means a number of points for the static cone and the
// sphere, but a sweep for the dynamic cone.
const Vec kConeTip{-1.0, 2.5, 140.0};
const Vec kConePivot{250.0, 30.0, -80.0};

ZeqPosition Pose(const MTransform3D& transform) {
  ZeqPosition pose;
  pose.transform = transform;
  return pose;
}

// Has no translation, so these poses suit the placing of cells but not a fit. TiltOf gives the
// second angle back.
ZeqPosition Tilted(double degrees) {
  return Pose(zeq_test::Rotation(30.0, degrees, 0.0));
}

// Counts every CR LF pair, so blank lines count too; the raw data's five lines per pose include
// one.
int CountLines(const std::string& text) {
  int n = 0;
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
  return n;
}

class Procedures : public ::testing::Test {
 protected:
  // Dumps are off by default, so only a test that asks for them writes files. The diameter of 6 is
  // what gives the sphere test its radius of 3.
  Procedures() {
    settings.Dump.DumpCapturedData = false;
    probe.Name = _T("PH6 6mm");
    probe.Diameter = 6.0;
  }
  stZeqSettings settings;
  ZeqProbe probe;
  std::string folder = zeq_test::TestFolder();
};

TEST_F(Procedures, DynamicConeSlotsFollowTheTilt) {
  // A tilt of 35 gives (35 - 10) * 0.6 = slot 15, and 59 gives 29.4, cut to 29. At 60 the figure
  // is 30, one past the last slot. Below the start there is some slack: 8 degrees still lands in
  // slot 0, while 7 is refused.
  const struct {
    double tilt;
    int slot;  // -1: rejected
  } cases[] = {{10.0, 0}, {35.0, 15}, {59.0, 29}, {60.0, -1}, {8.0, 0}, {7.0, -1}};
  for (const auto& c : cases) {
    CMethodCONEDinamPtView view;
    CMethodCONEDynamicPoints procedure(settings, probe, view);
    // 30 slots over the 50 degrees from 10 to 60.
    EXPECT_DOUBLE_EQ(procedure.SlotsPerDegree(), 0.6);
    ASSERT_EQ(view.SlotCount(), 30);
    procedure.AddPoint(Tilted(c.tilt));
    EXPECT_EQ(procedure.PointCount(), c.slot < 0 ? 0 : 1) << c.tilt;
    // The procedure's captures and the view must agree cell by cell. For a rejected tilt the slot
    // is -1, which no index equals, so every cell has to be empty.
    for (int j = 0; j < 30; ++j) {
      EXPECT_EQ(procedure.Captures()[static_cast<size_t>(j)].Captured, j == c.slot) << c.tilt << " slot " << j;
      EXPECT_EQ(view.SlotCaptured(j), j == c.slot) << c.tilt << " slot " << j;
    }
  }
}

TEST_F(Procedures, DynamicConeSweepFillsEachSlotOnceAndRestarts) {
  CMethodCONEDinamPtView view;
  CMethodCONEDynamicPoints procedure(settings, probe, view);
  EXPECT_FALSE(procedure.AddPoint(Tilted(20.0)));
  // (20.3 - 10) * 0.6 = 6.18 falls into slot 6, as 20.0 did, and the count stays at one.
  EXPECT_FALSE(procedure.AddPoint(Tilted(20.3))) << "the same slot";
  EXPECT_EQ(procedure.PointCount(), 1);
  bool complete = false;
  // Each tilt is the lower edge of its slot. Slot 6 is already taken, and the last call, for slot
  // 29, fills the final gap and reports the sweep complete.
  for (int slot = 0; slot < 30; ++slot) complete = procedure.AddPoint(Tilted(10.0 + slot / 0.6));
  EXPECT_TRUE(complete);
  EXPECT_TRUE(procedure.IsDirectionComplete());
  procedure.SetStep(1);
  EXPECT_EQ(procedure.Direction(), 1);
  // The count covers the current sweep only, so it starts again at zero.
  EXPECT_EQ(procedure.PointCount(), 0);
  EXPECT_FALSE(procedure.AddPoint(Tilted(20.0)));
  procedure.SetStep(-1);  // a deletion restarts the sweep
  EXPECT_EQ(procedure.Direction(), 1);
  EXPECT_EQ(procedure.PointCount(), 0);
  EXPECT_FALSE(procedure.Captures()[30 + 17].Captured);
  procedure.SetStep(3);
  EXPECT_EQ(procedure.Direction(), 1) << "no such direction";
}

TEST_F(Procedures, DynamicConeWithoutDegreesTakesNothing) {
  // An empty range leaves no degrees to spread the slots over. Even 10.0, the start angle itself,
  // must be refused.
  settings.ConeDynamic.EndAngle = settings.ConeDynamic.StartAngle;
  CMethodCONEDinamPtView view;
  CMethodCONEDynamicPoints procedure(settings, probe, view);
  for (double tilt : {5.0, 10.0, 10.5, 30.0}) EXPECT_FALSE(procedure.AddPoint(Tilted(tilt)));
  EXPECT_EQ(procedure.PointCount(), 0);
}

TEST_F(Procedures, StaticConeStepsBackOverDirections) {
  settings.ConeStatic.NumPoints = 3;
  settings.ConeStatic.NumDirections = 2;
  CMethodCONEStatPtView view;
  CMethodCONEStaticPoints procedure(settings, probe, view);
  ASSERT_EQ(view.Rows(), 2);
  ASSERT_EQ(view.Columns(), 3);
  procedure.SetStep(0);
  EXPECT_EQ(procedure.PointCount(), 0) << "nothing to delete";
  for (int i = 0; i < 3; ++i) {
    // The cell shows the tilt held by the view, so it is set to match the pose before the point is
    // added.
    view.SetTilt(20.0 + i);
    procedure.AddPoint(Tilted(20.0 + i));
    // The step is the number of points taken so far. With three points per direction, step 3 means
    // direction 1, point 0.
    procedure.SetStep(i + 1);
  }
  EXPECT_EQ(procedure.Direction(), 1);
  EXPECT_EQ(procedure.PointIndex(), 0);
  EXPECT_TRUE(view.CellAt(0, 2)->captured);
  EXPECT_DOUBLE_EQ(view.CellAt(0, 2)->angle, 22.0);
  // Going back to two points crosses into the previous direction, 2 = 0 * 3 + 2, and clears the
  // cell that is now current.
  procedure.SetStep(2);  // the third point deleted
  EXPECT_EQ(procedure.Direction(), 0);
  EXPECT_EQ(procedure.PointIndex(), 2);
  EXPECT_FALSE(view.CellAt(0, 2)->captured);
  const ZeqPosition again = Tilted(33.0);
  procedure.AddPoint(again);
  EXPECT_DOUBLE_EQ(TiltOf(procedure.Captures()[2]), 33.0) << "the deleted cell takes the new pose";
}

TEST_F(Procedures, SphereRecapturesTheDeletedCell) {
  CMethodSPHEREView view;
  CMethodSPHERE procedure(settings, probe, view);
  EXPECT_DOUBLE_EQ(procedure.SphereRadius(), 3.0) << "(0 + 6) / 2";
  // Takes 44 points, which fill cells 0 to 43 and leave one of the 45 open.
  for (int i = 0; i < 44; ++i) {
    procedure.AddPoint(Tilted(1.0 + i));
    procedure.SetStep(i + 1);
  }
  // Back to 43 points, so the next pose goes into cell 43 again. Afterwards 44 = 4 * 9 + 8 gives
  // direction 4, point 8.
  procedure.SetStep(43);
  procedure.AddPoint(Tilted(80.0));
  EXPECT_DOUBLE_EQ(TiltOf(procedure.Captures()[43]), 80.0);
  EXPECT_EQ(procedure.Direction(), 4);
  EXPECT_EQ(procedure.PointIndex(), 8);
}

TEST_F(Procedures, StaticConeSolveFitsShowsAndDumps) {
  setenv("TZ", "UTC", 1);
  tzset();
  settings.StaticCapture = true;
  settings.Dump.DumpCapturedData = true;
  CMethodCONEStatPtView view;
  CMethodCONEStaticPoints procedure(settings, probe, view);
  procedure.SetDumpFolder(T(folder));
  // 45 poses fill the default layout; AddPoint moves on by itself, so no SetStep is needed between
  // them.
  for (const MTransform3D& pose : zeq_test::PivotPoses(kConeTip, kConePivot, 45)) procedure.AddPoint(Pose(pose));
  HWND status = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 200, 20, nullptr, nullptr, nullptr, nullptr);
  ZeqFitResult result;
  // Taken before the solve, in whole seconds like the result's date, so an equal value is valid.
  const ULONGLONG before = static_cast<ULONGLONG>(std::time(nullptr));
  ASSERT_TRUE(procedure.Solve(result, status));
  char16_t text[64] = {};
  GetWindowTextW(status, text, 64);
  // The progress text is not cleared at the end, so the last stage stays readable.
  EXPECT_EQ(std::u16string(text), u"Calculating (66%)...");
  DestroyWindow(status);
  EXPECT_EQ(result.Status, 0);
  EXPECT_NEAR(result.OffsetX, kConeTip.x, 1e-9);
  EXPECT_NEAR(result.OffsetY, kConeTip.y, 1e-9);
  EXPECT_NEAR(result.OffsetZ, kConeTip.z, 1e-9);
  EXPECT_GE(result.Date, before);

  const std::string raw = zeq_test::ReadFile(folder + "/RawDataDumpFile.asc");
  // 45 poses of five lines each: four matrix rows and a blank line.
  EXPECT_EQ(CountLines(raw), 225);
  char first[160];
  const MTransform3D& pose0 = procedure.Captures()[0].transform;
  std::snprintf(first, sizeof first, "%.15e %.15e %.15e %.15e\r\n", pose0(0, 0), pose0(0, 1), pose0(0, 2), pose0(0, 3));
  std::string expectedFirst = first;
  // The C library prints at least two exponent digits, while the dump has three, so "e+02" must
  // become "e+002". Resuming four characters on skips the exponent just widened; the second loop
  // does the same for negative exponents.
  for (size_t e = expectedFirst.find("e+0"); e != std::string::npos; e = expectedFirst.find("e+0", e + 4)) {
    expectedFirst.insert(e + 2, "0");  // three exponent digits
  }
  for (size_t e = expectedFirst.find("e-0"); e != std::string::npos; e = expectedFirst.find("e-0", e + 4)) {
    expectedFirst.insert(e + 2, "0");
  }
  EXPECT_EQ(raw.substr(0, expectedFirst.size()), expectedFirst);
  EXPECT_NE(raw.find("0.000000000000000e+000 0.000000000000000e+000 0.000000000000000e+000 1.000000000000000e+000\r\n\r\n"),
            std::string::npos);

  const std::string results = zeq_test::ReadFile(folder + "/ResultsDumpFile.asc");
  EXPECT_EQ(results.find("Offset X: "), 0u) << results;
  const struct {
    const char* prefix;
    double value;
  } offsets[] = {{"Offset X: ", kConeTip.x}, {"Offset Y: ", kConeTip.y}, {"Offset Z: ", kConeTip.z}};
  for (const auto& o : offsets) {
    const size_t at = results.find(o.prefix);
    ASSERT_NE(at, std::string::npos) << o.prefix;
    // Each prefix is ten characters long, and strtod stops at the line's end.
    EXPECT_NEAR(std::strtod(results.c_str() + at + 10, nullptr), o.value, 1e-9) << o.prefix;
  }
  const char* order[] = {"Offset Y: ",   "Offset Z: ",       "\r\n\r\nError mean: ",
                         "Std. Deviation: ",          "Condition number: ",           "Method: CONE Static.\r\n\r\n",
                         "Probe parameters\r\n\tType: Mechanical\r\n\tDiameter: 6.000000000000000e+000\r\n\tName: PH6 6mm\r\n\r\n",
                         "Date: ",                    "\r\n\r\nStatus: OK.\r\n"};
  // Each search starts at the previous hit, so the loop checks the order of the lines and not just
  // their presence.
  size_t at = 0;
  for (const char* line : order) {
    const size_t found = results.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << results;
    at = found;
  }
}

TEST_F(Procedures, AnInvalidPoseEndsTheSolveWithAnErrorStatus) {
  settings.Dump.DumpCapturedData = true;
  CMethodSPHEREView view;
  CMethodSPHERE procedure(settings, probe, view);
  procedure.SetDumpFolder(T(folder));
  const auto poses = zeq_test::PivotPoses(kConeTip, kConePivot, 45);
  for (size_t i = 0; i < poses.size(); ++i) {
    ZeqPosition pose = Pose(poses[i]);
    // One bad pose among 45 is enough to fail the whole solve.
    if (i == 20) pose.transform(3, 0) = 0.02;  // last row off (0, 0, 0, 1)
    procedure.AddPoint(pose);
  }
  ZeqFitResult result;
  result.Status = 0;  // an earlier visit's fit
  result.OffsetZ = 99.0;
  EXPECT_FALSE(procedure.Solve(result, nullptr));
  EXPECT_EQ(result.Status, 1);
  EXPECT_EQ(result.OffsetZ, 0.0) << "no figures of an earlier fit";
  const std::string results = zeq_test::ReadFile(folder + "/ResultsDumpFile.asc");
  EXPECT_NE(results.find("Method: Sphere.\r\n\tSphere diameter: 0.000000000000000e+000.\r\n\r\n"), std::string::npos);
  EXPECT_NE(results.find("Status: Bad data.\r\n"), std::string::npos) << results;
  // The raw data is written even though the solve fails, with all 45 poses, the bad one included.
  EXPECT_EQ(CountLines(zeq_test::ReadFile(folder + "/RawDataDumpFile.asc")), 5 * 45);
}

TEST_F(Procedures, DumpsAreSkippedWhenOffOrUnwritable) {
  settings.StaticCapture = true;
  CMethodCONEStatPtView view;
  CMethodCONEStaticPoints procedure(settings, probe, view);
  procedure.SetDumpFolder(T(folder));
  for (const MTransform3D& pose : zeq_test::PivotPoses(kConeTip, kConePivot, 45)) procedure.AddPoint(Pose(pose));
  ZeqFitResult result;
  // The status window is optional: null leaves out the progress text.
  EXPECT_TRUE(procedure.Solve(result, nullptr));
  EXPECT_FALSE(zeq_test::Exists(folder + "/RawDataDumpFile.asc"));
  EXPECT_FALSE(zeq_test::Exists(folder + "/ResultsDumpFile.asc"));
  settings.Dump.DumpCapturedData = true;
  procedure.SetDumpFolder(T(folder + "/missing/folder"));
  // A folder that cannot be written costs only the dump; the fit still succeeds and delivers its
  // figures.
  EXPECT_TRUE(procedure.Solve(result, nullptr));
  EXPECT_NEAR(result.OffsetZ, kConeTip.z, 1e-9);
}

TEST_F(Procedures, ResultsDumpNamesEveryStatusAndTheDate) {
  // Fixes the time zone so that the date in the dump does not depend on the machine.
  setenv("TZ", "UTC", 1);
  tzset();
  ZeqFitResult result;
  result.Date = 1000000000;  // 2001-09-09 01:46:40 UTC
  result.Status = 7;
  probe.IsElectronic = true;
  WriteResultsDump(T(folder), settings, probe, Zeq_CONE_DYNAMIC_CAPTURE, result);
  const std::string text = zeq_test::ReadFile(folder + "/ResultsDumpFile.asc");
  EXPECT_NE(text.find("Method: CONE Dynamic.\r\n\r\nProbe parameters\r\n\tType: Electronic\r\n"), std::string::npos);
  EXPECT_NE(text.find("Date: 09/09/01\r\n\r\nStatus: Bad condition.\r\n"), std::string::npos) << text;
  const struct {
    LONG status;
    const char* line;
  } statuses[] = {{-1, "Status: Not solved.\r\n"}, {2, "Status: Memory.\r\n"},  {3, "Status: Internal.\r\n"},
                  {4, "Status: Unknown.\r\n"},     {5, "Status: Cancel.\r\n"}, {6, "Status: No convergence.\r\n"},
                  {8, "Status: No solution.\r\n"}, {9, "\r\n\r\n"}};
  for (const auto& s : statuses) {
    result.Status = s.status;
    result.Date = ULONGLONG{1} << 40;  // beyond the run-time's dates: no date text
    // Each call replaces the file: the first dump's "Method:" line is gone here, as Zeq_UNKNOWN
    // writes none.
    WriteResultsDump(T(folder), settings, probe, Zeq_UNKNOWN, result);
    const std::string dump = zeq_test::ReadFile(folder + "/ResultsDumpFile.asc");
    // Compares the end of the file. Status 9 is outside the known values and gets no status line,
    // so the dump ends with the blank line after the date.
    EXPECT_EQ(dump.substr(dump.size() - std::string(s.line).size()), s.line) << s.status;
    EXPECT_EQ(dump.find("Method:"), std::string::npos);
  }
}

}  // namespace
