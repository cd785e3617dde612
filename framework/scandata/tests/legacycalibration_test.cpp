// MLegacyCalibrationConverter: calibration files of versions 1 to 12 read through
// MQuorinScanner, the grid-to-map conversion over a synthetic grid, and the way back.
#include "framework/scandata/mlegacycalibrationconverter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "calibrationfile_testfiles.h"
#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mquorinscanner.h"

namespace {

using namespace calibfile_test;

// The synthetic perspective ten times farther: the field of view lies at v 1800 to 3800.
MPerspective FarPerspective() {
  MPerspective p;
  // Here v is 48000 / z - 200, against 4800 / z - 200 for the near perspective: z 24 gives 1800
  // and z 12 gives 3800. The u values stay the same, so only the v limits of the sensor come into
  // play.
  p.SetFromParameters(MPoint2D(376, -200), 0.0, 160, -300);
  return p;
}

// Prepares the grid for the tests that call GridToMap directly. Each Extend adds one point at both
// ends of every line and one line on both sides, so the corners of the field of view end up ten
// points inside the grid.
MCalibrationMapGrid ExtendedSyntheticGrid() {
  MCalibrationMapGrid grid = SyntheticGrid();
  grid.CropToFieldOfView();
  for (int k = 0; k < 10; ++k) grid.Extend();
  return grid;
}

// Pixel (u, v) of the synthetic perspective for the plane point (x, z).
MPoint2D SyntheticPixel(double x, double z) { return MPoint2D(376 + 300 * x / z, 4800 / z - 200); }

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; after a failed
// read the test goes on with the scanner as it is. The scanner starts with one channel, so a count
// of 3 must come from the file.
MQuorinScanner ReadOk(const Bytes& file) {
  MQuorinScanner s(1);
  EXPECT_TRUE(ReadInto(file, s));
  return s;
}

TEST(LegacyCalibration, Version7ChannelBecomesACentredMap) {
  const MQuorinScanner s = ReadOk(LegacyFile(7, 1));
  EXPECT_EQ(s.GetChannelCount(), 1);
  EXPECT_EQ(s.GetReadVersion(), 7);
  const MCalibrationMap& map = s.GetCalibrationMap(0);
  // Field of view [-10, 10] x [12, 24] moved to its centre (0, 18).
  EXPECT_EQ(map.GetFieldOfView().Min, MPoint2D(-10, -6));
  EXPECT_EQ(map.GetFieldOfView().Max, MPoint2D(10, 6));
  MPoint3D t;
  // The translation is the negative of the old centre, so a plane point at z 16 lies at -2 in the
  // map.
  map.GetRefSystem().GetTranslation(t);
  EXPECT_NEAR(t.x, 0, 1e-9);
  EXPECT_EQ(t.y, 0);
  EXPECT_NEAR(t.z, -18, 1e-9);
  // Corner pixels u 126..626, v 0..200, widened by 3 and rounded outwards (a corner found a
  // rounding error off gives one pixel more), v limited to the analogue sensor.
  const MBoundingBox2D& uv = map.GetFieldOfViewUV();
  EXPECT_NEAR(uv.Min.x, 123, 1);
  EXPECT_EQ(uv.Min.y, 0);
  EXPECT_NEAR(uv.Max.x, 629, 1);
  EXPECT_NEAR(uv.Max.y, 203, 1);
  // The grid adds nothing to the perspective, so the fitted correction is zero.
  EXPECT_TRUE(map.IsXZMappingZero());
  EXPECT_EQ(map.GetSigma(), 0.02);
  // The first channel's transform has an x shift of 0; the files with three channels use the
  // channel index there.
  EXPECT_EQ(map.GetLaser2Scanner()(0, 3), 0.0);
  const MPoint3D& pinhole = map.GetPinhole();
  EXPECT_TRUE(std::isfinite(pinhole.x) && std::isfinite(pinhole.y) && std::isfinite(pinhole.z));

  // A pixel converts to its perspective point in the centred frame.
  MCalibrationEvaluator evaluator(&map);
  MPoint3D p;
  // The point (10, 16) gives the pixel u 376 + 300 * 10 / 16 = 563.5 and v 4800 / 16 - 200 = 100.
  ASSERT_TRUE(evaluator.ConvertPoint(SyntheticPixel(10, 16), p, -273.15, 0));
  EXPECT_NEAR(p.x, 10, 1e-6);
  EXPECT_NEAR(p.z, 16 - 18, 1e-6);
}

TEST(LegacyCalibration, SettingsOfVersion11) {
  LegacySettings settings;
  settings.profile.SetType(MFGProfile::TypeROZE);
  const MQuorinScanner s = ReadOk(LegacyFile(11, 1, settings));
  const MScannerProperties& p = s.GetProperties();
  EXPECT_EQ(p.GetFirstLine(), 30);
  EXPECT_EQ(p.GetNumActiveLine(), 200);
  EXPECT_TRUE(p.GetHasTransfo());
  EXPECT_EQ(p.GetAutoJoint()(1, 3), 2.0);
  EXPECT_EQ(p.GetLaserType(), 2);
  EXPECT_EQ(p.GetFrameRate(), 60);
  MFGProfile profile;
  EXPECT_EQ(p.GetFGProfile(profile).GetType(), MFGProfile::TypeROZE);
  EXPECT_EQ(p.GetLensType(), 1);
  EXPECT_EQ(p.GetSerial(), MString(_T("S-123")));
  EXPECT_EQ(p.GetOrientation(), 1);
  EXPECT_TRUE(p.GetNoiseReduction());
  EXPECT_EQ(p.GetScannerType(), 0);  // one channel, z extent 12 < 20
  EXPECT_EQ(p.GetInfo(), MString(_T("grid info")));
  EXPECT_EQ(p.GetUpdateInfo(), MString(_T("grid update")));
  EXPECT_EQ(p.GetSigma(), 0.02);
  EXPECT_EQ(s.GetLaser2Scanner(0)(0, 3), 0.0);
}

TEST(LegacyCalibration, ThreeChannelsGiveTypeTwoAndAKeskDProfileTypeThree) {
  const MQuorinScanner three = ReadOk(LegacyFile(5, 3));
  EXPECT_EQ(three.GetChannelCount(), 3);
  EXPECT_EQ(three.GetProperties().GetScannerType(), 2);
  // Each channel has its own index as x shift, so exchanged transforms would be noticed.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(three.GetLaser2Scanner(i)(0, 3), double(i)) << i;

  LegacySettings settings;
  // Three channels give scanner type 2, but the profile type KeskD takes precedence and makes it
  // 3.
  settings.profile.SetType(MFGProfile::TypeKeskD);
  MDeviceInfoDigitalChannel& window = settings.profile.GetDeviceInfoKeskD().GetChannelSettings();
  window.VideoWin_x1 = 0;
  window.VideoWin_W = 1280;
  const MQuorinScanner keskD = ReadOk(LegacyFile(6, 3, settings));
  EXPECT_EQ(keskD.GetProperties().GetScannerType(), 3);
}

TEST(LegacyCalibration, DerivedNoiseReductionAndOrientationBelowVersion9) {
  LegacySettings settings;  // laser 2, lens 1
  // With three channels noise reduction is on for either lens, and with one channel it is off. The
  // orientation follows the lens type: lens 1 gives 1 and lens 0 gives 0.
  const MQuorinScanner s = ReadOk(LegacyFile(8, 3, settings));
  EXPECT_EQ(s.GetProperties().GetScannerType(), 2);
  EXPECT_TRUE(s.GetProperties().GetNoiseReduction());
  EXPECT_EQ(s.GetProperties().GetOrientation(), 1);
  settings.lensType = 0;
  const MQuorinScanner lens0 = ReadOk(LegacyFile(8, 3, settings));
  EXPECT_TRUE(lens0.GetProperties().GetNoiseReduction());
  EXPECT_EQ(lens0.GetProperties().GetOrientation(), 0);
  const MQuorinScanner one = ReadOk(LegacyFile(8, 1, settings));
  EXPECT_FALSE(one.GetProperties().GetNoiseReduction());
}

TEST(LegacyCalibration, OutOfRangeLaserTypeAndFrameRateKeepDefaults) {
  LegacySettings settings;
  // Neither value is accepted, yet the read succeeds and the properties stay at laser type 1 and
  // frame rate 25.
  settings.laserType = 3;
  settings.frameRate = 0;
  const MQuorinScanner s = ReadOk(LegacyFile(9, 1, settings));
  EXPECT_EQ(s.GetProperties().GetLaserType(), 1);
  EXPECT_EQ(s.GetProperties().GetFrameRate(), 25);
}

TEST(LegacyCalibration, VersionFourWithoutAutoJointFlag) {
  LegacySettings settings;
  settings.hasTransfo = false;
  // Without the flag the joint matrix is not taken over, so its element is 0 and not the 2 of the
  // settings. The frame rate of 60 in the settings does not arrive from version 4 either, which
  // leaves 25.
  const MQuorinScanner s = ReadOk(LegacyFile(4, 1, settings));
  EXPECT_FALSE(s.GetProperties().GetHasTransfo());
  EXPECT_EQ(s.GetProperties().GetAutoJoint()(1, 3), 0.0);
  EXPECT_EQ(s.GetProperties().GetFrameRate(), 25);
}

TEST(LegacyCalibration, Version10DropsTheExtraChannelValues) {
  // The extra values are read past without a place in the properties; the channel count and the
  // serial must still come out right.
  const MQuorinScanner s = ReadOk(LegacyFile(10, 3));
  EXPECT_EQ(s.GetChannelCount(), 3);
  EXPECT_EQ(s.GetProperties().GetSerial(), MString(_T("S-123")));
}

TEST(LegacyCalibration, Version2WithoutTransformTakesTheDefaultLineWindow) {
  FileRecord r;
  // The record is a version byte, the channel count as a LONG, then a grid and a perspective for
  // each channel. Nothing follows, so the single channel gets the identity as its transform and
  // the line window keeps 22 and 286.
  r.Byte(2).Long(1).Object(SyntheticGrid()).Object(SyntheticPerspective());
  const MQuorinScanner s = ReadOk(r.Get());
  EXPECT_EQ(s.GetProperties().GetFirstLine(), 22);
  EXPECT_EQ(s.GetProperties().GetNumActiveLine(), 286);
  EXPECT_EQ(s.GetLaser2Scanner(0)(0, 0), 1.0);
  EXPECT_EQ(s.GetLaser2Scanner(0)(0, 3), 0.0);
  // With three channels a missing transform is a failed read.
  FileRecord three;
  // Three perspectives without transforms cannot be placed relative to each other, so here the
  // identity is not filled in.
  three.Byte(2).Long(3);
  for (int i = 0; i < 3; ++i) three.Object(SyntheticGrid()).Object(SyntheticPerspective());
  MQuorinScanner t(1);
  EXPECT_FALSE(ReadInto(three.Get(), t));
}

// The parameter is the layout of the grid record inside a version 1 file, not the version of the
// file.
class LegacyVersion1 : public testing::TestWithParam<int> {};

TEST_P(LegacyVersion1, HasNoChannelCount) {
  // The 15 is the Sigma of the grid in micrometres; it must arrive as 15 / 1000 = 0.015. Layout 1
  // has no Sigma, which is why the check below starts at 3.
  const MQuorinScanner s = ReadOk(LegacyFile1(GetParam(), SyntheticGrid(15)));
  EXPECT_EQ(s.GetChannelCount(), 1);
  EXPECT_EQ(s.GetReadVersion(), 1);
  EXPECT_EQ(s.GetProperties().GetFirstLine(), 22);
  EXPECT_EQ(s.GetProperties().GetNumActiveLine(), 286);
  EXPECT_EQ(s.GetProperties().GetScannerType(), 0);
  EXPECT_TRUE(s.GetCalibrationMap(0).IsXZMappingZero());
  // Grid records from version 2 on hold Sigma, which the oldest files kept in micrometres.
  if (GetParam() >= 3) {
    EXPECT_DOUBLE_EQ(s.GetProperties().GetSigma(), 0.015);
  }
}

INSTANTIATE_TEST_SUITE_P(GridLayouts, LegacyVersion1, testing::Values(1, 3, 5, 7));

TEST(LegacyCalibration, Version1DeepFieldOfViewIsTypeOne) {
  MCalibrationMapGrid grid = SyntheticGrid();
  // The z extent is 29 - 9 = 20, the smallest that makes a scanner with one channel type 1; the
  // usual extent of 12 gives type 0.
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-10, 9), MPoint2D(10, 29)), 0);
  const MQuorinScanner s = ReadOk(LegacyFile1(7, grid));
  EXPECT_EQ(s.GetProperties().GetScannerType(), 1);
}

TEST(LegacyCalibration, Version12CompletesItsPropertiesFromGridZero) {
  MScannerProperties p;
  // The scanner type is set and must be kept, while the Sigma of 0 and the empty info texts count
  // as unset and are filled from the first grid.
  p.SetScannerType(5);
  p.SetSigma(0.0);
  const MQuorinScanner s = ReadOk(LegacyFile12(1, p));
  EXPECT_EQ(s.GetProperties().GetScannerType(), 5);
  EXPECT_EQ(s.GetProperties().GetInfo(), MString(_T("grid info")));
  EXPECT_EQ(s.GetProperties().GetUpdateInfo(), MString(_T("grid update")));
  EXPECT_EQ(s.GetProperties().GetSigma(), 0.02);

  // Values that are already set win over those of the grid: info, Sigma and the GUID all stay.
  MScannerProperties own;
  own.SetInfo(_T("own"));
  own.SetSigma(0.5);
  ASSERT_TRUE(own.RenewGuid());
  const MQuorinScanner kept = ReadOk(LegacyFile12(1, own));
  EXPECT_EQ(kept.GetProperties().GetInfo(), MString(_T("own")));
  EXPECT_EQ(kept.GetProperties().GetSigma(), 0.5);
  EXPECT_TRUE(kept.GetProperties().GetGuid() == own.GetGuid());
}

TEST(LegacyCalibration, Version12GuidFromGridWhenUnset) {
  // Kept in a variable because its GUID is compared after the read; the new properties have none
  // of their own.
  const MCalibrationMapGrid grid = SyntheticGrid();
  MScannerProperties p;
  ASSERT_FALSE(p.GetGuid().IsSet());
  const MQuorinScanner s = ReadOk(LegacyFile12(1, p, grid));
  EXPECT_TRUE(s.GetProperties().GetGuid() == grid.GetGuid());
}

TEST(LegacyCalibration, FailedReadsLeaveTheDescriptionUnchanged) {
  const Bytes good = LegacyFile(9, 1);
  Bytes twoChannels = good;
  const LONG two = 2;
  // The channel count follows the version byte directly, at offset 1, so it is copied with memcpy
  // instead of through a misaligned pointer. A count of 2 makes the read fail.
  std::memcpy(twoChannels.data() + 1, &two, 4);
  // Besides the bad count, the file is cut after all but its last byte, at half its length, and
  // after 3 bytes, in the middle of the channel count.
  const Bytes cases[] = {
      twoChannels,
      Bytes(good.begin(), good.end() - 1),
      Bytes(good.begin(), good.begin() + good.size() / 2),
      Bytes(good.begin(), good.begin() + 3),
  };
  for (const Bytes& file : cases) {
    // The target is filled with distinct values and compared byte by byte, so a read that stored
    // some members before failing would be caught.
    MQuorinScanner s = DistinctScanner(3);
    const Bytes before = BytesOf(s);
    EXPECT_FALSE(ReadInto(file, s)) << file.size();
    EXPECT_EQ(BytesOf(s), before) << file.size();
  }
}

TEST(LegacyCalibration, GridWhoseCornersLieOutsideItIsNotConverted) {
  MCalibrationMapGrid grid = SyntheticGrid();
  // The field of view reaches x -300 and 300, where the synthetic grid has no points to give a
  // corner pixel.
  grid.SetFieldOfView(MFieldOfView(MPoint2D(-300, 12), MPoint2D(300, 24)), 0);
  MCalibrationMap map;
  EXPECT_FALSE(MLegacyCalibrationConverter::GridToMap(grid, SyntheticPerspective(), map,
                                                      MScannerProperties()));
}

TEST(LegacyCalibration, AnalogPixelBoxStaysOnTheSensor) {
  MCalibrationMap map;
  MScannerProperties p;
  p.SetScannerType(0);
  // The result is not checked, only the pixel box. The corners give v 1797 to 3803 after widening;
  // the upper end drops to 568 while the lower end stays, so here Min.y is greater than Max.y.
  MLegacyCalibrationConverter::GridToMap(ExtendedSyntheticGrid(), FarPerspective(), map, p);
  const MBoundingBox2D& uv = map.GetFieldOfViewUV();
  EXPECT_NEAR(uv.Min.x, 123, 1);
  EXPECT_NEAR(uv.Max.x, 629, 1);
  EXPECT_NEAR(uv.Min.y, 1797, 1);  // below the corners, not limited
  EXPECT_EQ(uv.Max.y, 568);
}

// Sets scanner type 3 directly, together with the window of the KeskD channel settings, from which
// GridToMap takes the sensor limits. The type of the profile itself is left alone.
MScannerProperties DigitalProperties(LONG orientation, USHORT x1, USHORT y1, USHORT w, USHORT h) {
  MScannerProperties p;
  p.SetScannerType(3);
  p.SetOrientation(orientation);
  MFGProfile profile;
  MDeviceInfoDigitalChannel& ch = profile.GetDeviceInfoKeskD().GetChannelSettings();
  ch.VideoWin_x1 = x1;
  ch.VideoWin_y1 = y1;
  ch.VideoWin_W = w;
  ch.VideoWin_H = h;
  p.SetFGProfile(profile);
  return p;
}

TEST(LegacyCalibration, DigitalPixelBoxFollowsTheSensorWindow) {
  struct Case {
    LONG orientation;
    USHORT x1, y1, w, h;
    MPoint2D min, max;
  };
  // Corner pixels widened: u 123..629, v -3..203.
  const Case cases[] = {
      {0, 10, 300, 200, 100, MPoint2D(300, 10), MPoint2D(400, 203)},
      {1, 1000, 600, 100, 200, MPoint2D(224, 180), MPoint2D(424, 203)},
  };
  const MCalibrationMapGrid grid = ExtendedSyntheticGrid();
  for (const Case& c : cases) {
    MCalibrationMap map;
    MLegacyCalibrationConverter::GridToMap(grid, SyntheticPerspective(), map,
                                           DigitalProperties(c.orientation, c.x1, c.y1, c.w, c.h));
    const MBoundingBox2D& uv = map.GetFieldOfViewUV();
    EXPECT_NEAR(uv.Min.x, c.min.x, 1) << c.x1;
    EXPECT_NEAR(uv.Min.y, c.min.y, 1) << c.x1;
    EXPECT_NEAR(uv.Max.x, c.max.x, 1) << c.x1;
    EXPECT_NEAR(uv.Max.y, c.max.y, 1) << c.x1;
  }
}

TEST(LegacyCalibration, DigitalWindowBeyondTheSensorIsCutToIt) {
  // The corners lie at v 1800 to 3800; the window claims 60000 columns.
  MCalibrationMap map;
  // The window would end at v 60000 and is cut to 1280, which is below the lowest corner at 1797.
  // Nothing of the field of view is left on the sensor, and the conversion returns false.
  EXPECT_FALSE(MLegacyCalibrationConverter::GridToMap(ExtendedSyntheticGrid(), FarPerspective(),
                                                      map, DigitalProperties(0, 0, 0, 60000, 1000)));
  EXPECT_EQ(map.GetFieldOfViewUV().Max.y, 1280);
  EXPECT_NEAR(map.GetFieldOfViewUV().Min.y, 1797, 1);
}

TEST(LegacyCalibration, TemperatureMatrixIsMovedIntoTheReferenceFrame) {
  MCalibrationMapGrid grid = SyntheticGrid();
  // Scale and offset are set for both x and z, so the test can tell which offset the move changes.
  MParametersCompensatorTemperature t;
  t(0, 0) = 0.001;
  t(2, 2) = 0.002;
  t(0, 3) = 0.5;
  t(2, 3) = 0.25;
  t.SetReferenceTemperature(21.5);
  grid.SetTemperatureCompensation(t);
  grid.CropToFieldOfView();
  for (int k = 0; k < 10; ++k) grid.Extend();
  MScannerProperties p;
  MCalibrationMap map;
  ASSERT_TRUE(MLegacyCalibrationConverter::GridToMap(grid, SyntheticPerspective(), map, p));
  // A = R^-1 (I + T) R - I with R the translation by (0, 0, -18): T plus T times (0, 0, -18).
  const MParametersCompensatorTemperature& m = map.GetTemperature();
  EXPECT_NEAR(m(0, 0), 0.001, 1e-15);
  EXPECT_NEAR(m(2, 2), 0.002, 1e-15);
  // The translation has no x part, so the x offset stays 0.5. The z scale acts on it: 0.002 * -18
  // = -0.036, which turns 0.25 into 0.214.
  EXPECT_NEAR(m(0, 3), 0.5, 1e-12);
  EXPECT_NEAR(m(2, 3), 0.25 - 0.036, 1e-12);
  EXPECT_EQ(m.GetReferenceTemperature(), 21.5);
}

TEST(LegacyCalibration, DefaultMappingSizes) {
  struct Case {
    LONG type;
    LONG frameRate;
    int xzU, xzV, yU, yV;
  };
  // Types 3 and 20 depend on the frame rate: they get the large mappings at 80 and the small ones
  // at 25 or 60. Types 22, 23, 26, 28 and 30 have the large ones at 25 already, and only 29 has 11
  // control points along u. Type 0 stays small even at 80.
  const Case cases[] = {
      {29, 25, 11, 11, 42, 3}, {3, 80, 5, 11, 42, 3}, {20, 80, 5, 11, 42, 3},
      {22, 25, 5, 11, 42, 3},  {23, 25, 5, 11, 42, 3}, {26, 25, 5, 11, 42, 3},
      {28, 25, 5, 11, 42, 3},  {30, 25, 5, 11, 42, 3}, {3, 25, 5, 5, 3, 3},
      {20, 60, 5, 5, 3, 3},    {0, 80, 5, 5, 3, 3},    {2, 25, 5, 5, 3, 3},
  };
  for (const Case& c : cases) {
    MScannerProperties p;
    p.SetScannerType(c.type);
    p.SetFrameRate(c.frameRate);
    MMapping2D xz;
    MMapping1D y;
    MLegacyCalibrationConverter::DefaultMappings(p, xz, y);
    EXPECT_EQ(xz.GetUSpline().GetControlPointCount(), c.xzU) << c.type;
    EXPECT_EQ(xz.GetVSpline().GetControlPointCount(), c.xzV) << c.type;
    EXPECT_EQ(y.GetUSpline().GetControlPointCount(), c.yU) << c.type;
    EXPECT_EQ(y.GetVSpline().GetControlPointCount(), c.yV) << c.type;
    EXPECT_EQ(xz.GetUSpline().GetOrder(), 3);
  }
}

TEST(LegacyCalibration, MapToGridStepFollowsTheFieldOfViewWidth) {
  struct Case {
    double width;
    double step;
  };
  // The two widths lie on either side of the limit: from 20 on the step is 4, below it 1.
  for (const Case& c : {Case{19.9, 1.0}, Case{20.0, 4.0}}) {
    MCalibrationMap map = ReadOk(LegacyFile(7, 1)).GetCalibrationMap(0);
    map.SetFieldOfView(MFieldOfView(MPoint2D(-c.width / 2, -2), MPoint2D(c.width / 2, 2)));
    MCalibrationMapGrid grid;
    ASSERT_TRUE(MLegacyCalibrationConverter::MapToGrid(map, grid)) << c.width;
    EXPECT_EQ(grid.GetStepX(), c.step) << c.width;
    EXPECT_EQ(grid.GetStepZ(), c.step) << c.width;
    EXPECT_TRUE(grid.IsLoaded());
    // nX + 1 points per line, nZ + 1 lines, then two Extends.
    const int nX = static_cast<int>(std::ceil(c.width / c.step));
    const int nZ = static_cast<int>(std::ceil(4 / c.step));
    EXPECT_EQ(grid.GetXZ().GetSize(), nZ + 1 + 4) << c.width;
    // Index 2 is the first line that does not come from the two Extends.
    EXPECT_EQ(grid.GetXZ().GetAt(2).GetSize(), nX + 1 + 4) << c.width;
  }
}

TEST(LegacyCalibration, MapToGridRefusesAFieldOfViewBeyondAGrid) {
  MCalibrationMap map = ReadOk(LegacyFile(7, 1)).GetCalibrationMap(0);
  // The first two need far more points than a grid holds: 2e9 / 4 is 5e8 intervals, and 2e300 / 4
  // does not even fit an int. The third has Min and Max exchanged, and the NaN of the last fails
  // every ordered comparison, so a check must be written to refuse it.
  for (const MFieldOfView& fov : {MFieldOfView(MPoint2D(-1e9, -2), MPoint2D(1e9, 2)),
                                   MFieldOfView(MPoint2D(-10, -1e300), MPoint2D(10, 1e300)),
                                   MFieldOfView(MPoint2D(10, 2), MPoint2D(-10, -2)),
                                   MFieldOfView(MPoint2D(NAN, 0), MPoint2D(1, 1))}) {
    map.SetFieldOfView(fov);
    MCalibrationMapGrid grid;
    EXPECT_FALSE(MLegacyCalibrationConverter::MapToGrid(map, grid));
  }
}

TEST(LegacyCalibration, Version11WriterIsReadBack) {
  MQuorinScanner source = ReadOk(LegacyFile(9, 1));
  MCalibrationMap map = source.GetCalibrationMap(0);
  // Narrowed to a width of 16, below the limit of 20, so the grid is written with the fine step of
  // 1.
  map.SetFieldOfView(MFieldOfView(MPoint2D(-8, -3), MPoint2D(8, 3)));
  source.SetCalibrationMap(0, map);
  FileRecord file;
  file.With([&](MFiler& f) { return MLegacyCalibrationConverter(source).WriteVersion11(f); });
  // Must be an ASSERT, because the next line reads the first byte, which holds the version.
  ASSERT_FALSE(file.Get().empty());
  EXPECT_EQ(file.Get()[0], 11);
  const MQuorinScanner read = ReadOk(file.Get());
  EXPECT_EQ(read.GetReadVersion(), 11);
  EXPECT_EQ(read.GetChannelCount(), 1);
  const MScannerProperties& p = read.GetProperties();
  // The settings come from a file of version 9, so they have passed through two reads and one
  // write.
  EXPECT_EQ(p.GetFirstLine(), 30);
  EXPECT_EQ(p.GetNumActiveLine(), 200);
  EXPECT_EQ(p.GetLaserType(), 2);
  EXPECT_EQ(p.GetFrameRate(), 60);
  EXPECT_EQ(p.GetSerial(), MString(_T("S-123")));
  EXPECT_TRUE(p.GetGuid() == source.GetGuid());
  EXPECT_EQ(p.GetInfo(), source.GetInfo());
  // The round trip keeps the conversion: a pixel lands within a few micrometres.
  MCalibrationEvaluator before(&source.GetCalibrationMap(0)), after(&read.GetCalibrationMap(0));
  MPoint3D a, b;
  // The plane point (2, 17) is (2, -1) in the centred frame and lies inside the narrowed field of
  // view. Both results are compared with each other, since the grid in between only samples the
  // conversion.
  const MPoint2D pixel = SyntheticPixel(2, 17);
  ASSERT_TRUE(before.ConvertPoint(pixel, a, -273.15, 0));
  ASSERT_TRUE(after.ConvertPoint(pixel, b, -273.15, 0));
  EXPECT_NEAR(a.x, b.x, 0.01);
  EXPECT_NEAR(a.z, b.z, 0.01);
}

TEST(LegacyCalibration, Version11WriterRefusesChannelCountsItCannotHold) {
  MQuorinScanner s = DistinctScanner(3);
  // A version 11 file holds one or three channels. The refusal comes before the first byte is
  // written, so the output stays empty and not even a version byte is left behind.
  s.SetChannelCount(2);
  TestOutFiler out;
  MFiler filer(nullptr, &out);
  EXPECT_FALSE(MLegacyCalibrationConverter(s).WriteVersion11(filer));
  EXPECT_TRUE(out.Bytes().empty());
}

// A perspective element near the largest double makes the pinhole and the fit non-finite; the
// read must fail, never hand infinities to the decomposition (which does not return on them).
TEST(LegacyCalibration, HugePerspectiveValueFailsTheRead) {
  // INFINITY and NAN are of type float; the braces make them double, because all elements of the
  // list must have one type for it to be deduced.
  for (const double huge : {1e300, -1.7e308, double{INFINITY}, double{NAN}}) {
    MPerspective perspective = SyntheticPerspective();
    perspective.SetElement(0, 0, huge);
    FileRecord r;
    // The record is put together by hand because the altered perspective has to go into it. The
    // order is fixed: grid, perspective and transform of the channel first, then the settings in
    // the sequence in which version 9 stores them.
    r.Byte(9).Long(1).Object(SyntheticGrid()).Object(perspective).Object(MTransform3D(true));
    const LegacySettings s;
    r.Long(s.firstLine).Long(s.numActiveLine).Object(s.autoJoint).Bool(s.hasTransfo);
    r.Long(s.laserType).Long(s.frameRate).Object(s.profile).Long(s.lensType).Object(s.serial);
    r.Long(s.orientation).Bool(s.noiseReduction);
    // As with truncated files, the scanner must keep its earlier content byte for byte when the
    // read fails.
    MQuorinScanner scanner = DistinctScanner(3);
    const Bytes before = BytesOf(scanner);
    EXPECT_FALSE(ReadInto(r.Get(), scanner)) << huge;
    EXPECT_EQ(BytesOf(scanner), before) << huge;
  }
}

}  // namespace
