// Calibration object geometry and properties: fields of view in millimetres and pixels, the
// single-point conversion, the channel members, the video-window helpers over the calibrated
// window, and the scanner properties with their checks.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/scandata/mcalibrationevaluator.h"
#include "framework/scandata/mplaneprojection.h"
#include "platform/oleaut/ccomvariant.h"
#include "framework/filers/mregistryfiler.h"
#include "framework/filers/mtaggedasciifiler.h"
#include "scanserver/KeskDscanner/acquisition/acquisitionlog.h"
#include "scanserver/KeskDscanner/objects/ccomfovcalibrationkeskd.h"
#include "scanserver/interfaces/scannerservice.h"

namespace {

// Checks the answers of a calibration object created anew for each test, first without a
// calibration and then with one that Load writes to disk. Load takes the long way round: it saves
// a map and a configuration file, records the configuration's path in the registry and lets the
// object find both from there. Tests that skip Load therefore see the defaults and the failure
// paths, while the others measure against the numbers set in Load. The files and the registry
// value outlive a test, so each call of Load overwrites what the previous one left.
class FovGeometry : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CComObject<CCoMFOVCalibrationKeskD>::CreateInstance(&object), S_OK);
    // The reference taken here is the one TearDown gives back; the tests use the raw pointer in
    // between and must not release it.
    object->AddRef();
  }
  void TearDown() override { object->Release(); }

  // Loads a one-channel calibration: a plain perspective over the sensor, the field of view
  // (-40, 120) to (40, 180) mm and the calibrated window (x1, y1, W, H).
  void Load(USHORT x1, USHORT y1, USHORT w, USHORT h) {
    // QUORIN_ROOT has to be set in the environment, since the result of getenv goes straight into
    // a std::string.
    const std::string folder = std::string(std::getenv("QUORIN_ROOT")) + "/geometry";
    std::filesystem::create_directories(folder);
    MQuorinScanner scanner;
    MCalibrationMap map;
    MPerspective perspective;
    perspective.SetFromParameters(MPoint2D(640, -500), 0.0, 100, -1000);
    map.SetPerspective(perspective);
    map.SetFieldOfViewUV(0, 0, 1280, 1024);
    // These two corners are the source of the expected millimetres in ChannelMembers and in the
    // pixel round trip, so changing them means changing both tests.
    map.SetFieldOfView(MFieldOfView(MPoint2D(-40, 120), MPoint2D(40, 180)));
    map.SetSigma(0.25);
    scanner.SetCalibrationMap(0, map);
    MFGProfile profile;
    profile.SetType(MFGProfile::TypeKeskD);
    MDeviceInfoDigitalChannel& channel = profile.GetDeviceInfoKeskD().GetChannelSettings();
    // The window is stored as start and size, while the object's methods report inclusive ends:
    // start 300 with width 600 comes back as 300 to 899.
    channel.VideoWin_x1 = x1, channel.VideoWin_y1 = y1, channel.VideoWin_W = w,
    channel.VideoWin_H = h;
    scanner.SetFGProfile(profile);
    const std::string calibration = folder + "/map.bin";
    ASSERT_TRUE(scanner.WriteFile(MString(calibration.c_str())));
    const std::string configuration = folder + "/ScannerService.cfg";
    MScannerProfile scannerProfile;
    scannerProfile.SetCalibrationMapFileName(MString(calibration.c_str()));
    {
      // The inner block ends the lifetime of the filer and then of the writer before
      // LoadConfiguration has to read the same file.
      IOutFilerTaggedAscii writer(MString(configuration.c_str()));
      MFilerTagged filer(nullptr, &writer);
      ASSERT_TRUE(scannerProfile.Write(filer, _T("Scanner Profile")));
    }
    IOutFilerTaggedRegistry registry(MString(kScannerServiceKey) + _T("\\") + kConfigurationSubKey);
    registry.SetRootKey(1);
    registry.WriteString(kConfigurationFileValue, MString(configuration.c_str()));
    // Nothing is passed in, so the registry value must already name the finished configuration
    // file, which in turn names the map.
    object->LoadConfiguration();
  }

  CComObject<CCoMFOVCalibrationKeskD>* object = nullptr;
};

TEST_F(FovGeometry, UnloadedDefaults) {
  double minX, maxX, minZ, maxZ;
  // With nothing loaded the limits form an inverted range, minimum above maximum, which cannot be
  // mistaken for a real field of view.
  ASSERT_EQ(object->Get2DFOVLimits(&minX, &maxX, &minZ, &maxZ), S_OK);
  EXPECT_EQ(minX, DBL_MAX);
  EXPECT_EQ(minZ, DBL_MAX);
  EXPECT_EQ(maxX, -DBL_MAX);
  EXPECT_EQ(maxZ, -DBL_MAX);
  LONG value = 0;
  EXPECT_EQ(object->get_FirstActiveLine(&value), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(object->get_FrameRate(&value), S_OK);
  EXPECT_EQ(value, 25);
  EXPECT_EQ(object->get_LaserType(&value), S_OK);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(object->get_ScannerType(&value), S_OK);
  EXPECT_EQ(value, 1);
  double sigma = 0;
  // Channel 2 is a legal index even with no calibration; the result is success with -1 as the
  // sigma, not an error.
  EXPECT_EQ(object->GetUpdateSigmaChannel(2, &sigma), S_OK);
  EXPECT_EQ(sigma, -1.0);
}

TEST_F(FovGeometry, PropertiesAndTheirChecks) {
  LONG value = 0;
  EXPECT_EQ(object->put_LaserType(3), E_FAIL);
  EXPECT_EQ(object->put_LaserType(2), S_OK);
  // A refused value must leave the earlier one in place, so the 2 accepted just before is what the
  // getter returns next.
  EXPECT_EQ(object->put_LaserType(0), E_FAIL);
  object->get_LaserType(&value);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(object->put_FrameRate(0), E_FAIL);
  object->get_FrameRate(&value);
  EXPECT_EQ(value, 25);
  // Unlike the laser type and the frame rate, a negative line number is accepted and stored
  // unchanged.
  EXPECT_EQ(object->put_FirstActiveLine(-5), S_OK);
  object->get_FirstActiveLine(&value);
  EXPECT_EQ(value, -5);
  LONG channels = 0;
  object->GetNumberOfChannels(&channels);
  EXPECT_EQ(channels, 1);
  // The number of channels follows from the scanner type: the initial type 1 gives one channel,
  // type 22 gives three.
  EXPECT_EQ(object->put_ScannerType(22), S_OK);
  object->GetNumberOfChannels(&channels);
  EXPECT_EQ(channels, 3);
  EXPECT_EQ(object->get_MinIntensityThreshold(&value), E_NOTIMPL);
  EXPECT_EQ(object->put_MinIntensityThreshold(3), E_NOTIMPL);
}

TEST_F(FovGeometry, InterfacesOfTheObject) {
  IUnknown* unknown = object->GetUnknown();
  CComPtr<IUnknown> dispatch, chain, coordMap, window;
  unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
  unknown->QueryInterface(IID_DIQuorinScanner, reinterpret_cast<void**>(&chain));
  // An object with several dispatch interfaces has to choose one as its IDispatch; equal pointers
  // show that the choice is DIQuorinScanner.
  EXPECT_EQ(dispatch.p, chain.p);
  EXPECT_EQ(unknown->QueryInterface(IID_DIFOVCoordMap, reinterpret_cast<void**>(&coordMap)), S_OK);
  EXPECT_EQ(unknown->QueryInterface(IID_DICoMVideoWindowKeskD, reinterpret_cast<void**>(&window)),
            S_OK);
  // Both interfaces were just obtained from the object, yet they report no error information, so a
  // caller cannot infer one from the other.
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_DIFOVCoordMap), S_FALSE);
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_DICoMVideoWindowKeskD), S_FALSE);
  EXPECT_EQ(object->InterfaceSupportsErrorInfo(IID_DIImageConversion), S_OK);
}

TEST_F(FovGeometry, ChannelMembers) {
  Load(0, 0, 1280, 1024);
  double v[8];
  ASSERT_EQ(object->GetFOV2DChannel(0, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7]),
            S_OK);
  // The corners run round the rectangle from the lowest x and z: (-40, 120), (40, 120), (40, 180),
  // (-40, 180). Exact comparison works because these are the stored limits, not computed values.
  const double expected[8] = {-40, 120, 40, 120, 40, 180, -40, 180};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(v[i], expected[i]) << i;
  double sigma = 0;
  EXPECT_EQ(object->GetUpdateSigmaChannel(0, &sigma), S_OK);
  EXPECT_EQ(sigma, 0.25);
  // The two indices lie just outside the accepted range 0 to 2.
  for (LONG channel : {-1, 3}) {
    EXPECT_EQ(object->GetUpdateSigmaChannel(channel, &sigma), E_INVALIDARG);
    EXPECT_EQ(object->GetPreferredFOV2DChannel(channel, &v[0], &v[1], &v[2], &v[3]),
              E_INVALIDARG);
  }
  CComVariant transform, stream;
  ASSERT_EQ(object->GetChannelTransformation(0, &transform), S_OK);
  EXPECT_EQ(transform.vt, VT_ARRAY | VT_R8);
  EXPECT_EQ(transform.parray->rgsabound[0].cElements, 16u);
  ASSERT_EQ(object->GetFOVStreamChannel(0, &stream), S_OK);
  EXPECT_EQ(stream.vt, VT_ARRAY | VT_UI1);
  EXPECT_GT(stream.parray->rgsabound[0].cElements, 32u);
  VARIANT_BOOL rectangular = VARIANT_FALSE;
  // Index 7 succeeds here although the sigma getter refuses 3: this method does not reject a
  // channel out of range.
  EXPECT_EQ(object->IsRectangular(7, &rectangular), S_OK);
  EXPECT_EQ(rectangular, VARIANT_TRUE);
}

TEST_F(FovGeometry, PixelCornersMapBackOntoTheFieldOfView) {
  Load(0, 0, 1280, 1024);
  double lux, rux, rbx, lbx, luz, ruz, rbz, lbz;
  // The four columns are returned first and the four rows after them, so the table below pairs
  // them up again by corner. Its upper corners belong to z = 180 and its lower ones to z = 120.
  ASSERT_EQ(object->GetPixelFOVLimitsChannel(0, &lux, &rux, &rbx, &lbx, &luz, &ruz, &rbz, &lbz),
            S_OK);
  const struct {
    double column, row, x, z;
  } corners[] = {{lux, luz, -40, 180}, {rux, ruz, 40, 180}, {rbx, rbz, 40, 120},
                 {lbx, lbz, -40, 120}};
  for (const auto& c : corners) {
    double x = 0, z = 0;
    ASSERT_EQ(object->CoordMapImageTo2D(c.column, c.row, 20.0, &x, &z), S_OK);
    // The way to pixels and back goes through floating-point perspective arithmetic, hence a
    // tolerance in place of equality.
    EXPECT_NEAR(x, c.x, 1e-6);
    EXPECT_NEAR(z, c.z, 1e-6);
  }
  double x = 7;
  // Either output may be wanted alone: a null z is accepted and x is still written.
  EXPECT_EQ(object->CoordMapImageTo2D(640, 512, 20.0, &x, nullptr), S_OK);
  EXPECT_NE(x, 7);
}

TEST_F(FovGeometry, ConversionWithoutCalibrationLeavesTheOutputs) {
  double x = 7, z = 8;
  EXPECT_EQ(object->CoordMapImageTo2D(640, 512, 20.0, &x, &z), E_FAIL);
  EXPECT_EQ(x, 7);
  EXPECT_EQ(z, 8);
}

TEST_F(FovGeometry, VideoWindowHelpers) {
  Load(0, 0, 1280, 1024);
  USHORT x1, y1, x2, y2;
  ASSERT_EQ(object->CalculateVideoWindowFromPercentage(50, 50, &x1, &y1, &x2, &y2), S_OK);
  // Half of 1280 is 640, centred at (1280 - 640) / 2 = 320 and ending at 320 + 640 - 1 = 959; the
  // rows give 256 to 767 likewise. The extra parentheses keep the macro from splitting the braced
  // lists at their commas.
  EXPECT_EQ((std::vector<USHORT>{x1, y1, x2, y2}), (std::vector<USHORT>{320, 256, 959, 767}));
  BYTE px = 0, py = 0;
  ASSERT_EQ(object->CalculatePercentageFromVideoWindow(320, 256, 959, 767, &px, &py), S_OK);
  EXPECT_EQ(px, 50);
  EXPECT_EQ(py, 50);
  // The start pushed from 0 to 4 shrinks the width instead of leaving the sensor.
  ASSERT_EQ(object->CalculateVideoWindowFromPercentage(100, 100, &x1, &y1, &x2, &y2), S_OK);
  // The width left is 1279 - 4 + 1 = 1276, still a multiple of 4. The rows keep their start at 0,
  // so the push concerns columns alone.
  EXPECT_EQ((std::vector<USHORT>{x1, y1, x2, y2}), (std::vector<USHORT>{4, 0, 1279, 1023}));
  EXPECT_EQ(object->CalculateVideoWindowFromPercentage(0, 50, &x1, &y1, &x2, &y2), E_FAIL);
  EXPECT_EQ(object->CalculateVideoWindowFromPercentage(101, 50, &x1, &y1, &x2, &y2), E_FAIL);
  ASSERT_EQ(object->GetCalibrationLimits(&x1, &y1, &x2, &y2), S_OK);
  EXPECT_EQ((std::vector<USHORT>{x1, y1, x2, y2}), (std::vector<USHORT>{0, 0, 1279, 1023}));
  VARIANT_BOOL valid = VARIANT_TRUE;
  // The size is end - start + 1, here -1, which is 65535 in sixteen bits.
  EXPECT_EQ(object->IsVideoWindowValid(100, 10, 98, 20, &valid), S_OK);  // width wraps
  EXPECT_EQ(valid, VARIANT_FALSE);
  EXPECT_EQ(object->IsVideoWindowValid(100, 10, 200, 9, &valid), S_OK);  // zero height
  EXPECT_EQ(valid, VARIANT_FALSE);
  EXPECT_EQ(object->IsVideoWindowValid(100, 10, 200, 20, &valid), S_OK);
  EXPECT_EQ(valid, VARIANT_TRUE);
}

TEST_F(FovGeometry, AValidVideoWindowLiesWithinTheCalibratedWindow) {
  Load(300, 100, 600, 400);  // columns 300 to 899, rows 100 to 499
  struct Row {
    USHORT x1, y1, x2, y2;
    bool valid;
  } rows[] = {
      {300, 100, 899, 499, true},   {300, 100, 300, 100, true},  {299, 100, 899, 499, false},
      {300, 99, 899, 499, false},   {301, 100, 900, 499, false}, {300, 101, 899, 500, false},
      {400, 200, 950, 300, false},  {400, 200, 500, 65535, false}, {500, 200, 499, 300, false},
  };
  for (const Row& r : rows) {
    // Starting from the opposite of the expected answer makes a method that forgets to write its
    // output fail.
    VARIANT_BOOL valid = r.valid ? VARIANT_FALSE : VARIANT_TRUE;
    EXPECT_EQ(object->IsVideoWindowValid(r.x1, r.y1, r.x2, r.y2, &valid), S_OK);
    EXPECT_EQ(valid, r.valid ? VARIANT_TRUE : VARIANT_FALSE)
        << r.x1 << " " << r.y1 << " " << r.x2 << " " << r.y2;
  }
}

TEST_F(FovGeometry, WindowFromPercentageStaysInAnOffsetCalibratedWindow) {
  Load(300, 0, 600, 1024);
  USHORT x1, y1, x2, y2;
  ASSERT_EQ(object->CalculateVideoWindowFromPercentage(100, 50, &x1, &y1, &x2, &y2), S_OK);
  // At full width the start stays at 300, already a multiple of 4 and not 0, so nothing is pushed
  // or shrunk as it is for a window starting at 0.
  EXPECT_EQ((std::vector<USHORT>{x1, y1, x2, y2}), (std::vector<USHORT>{300, 256, 899, 767}));
  // 33 percent of 600 is 198, not a multiple of 4, so rounding is needed. The checks fix the rule
  // for start and width and the right edge, not the exact columns.
  ASSERT_EQ(object->CalculateVideoWindowFromPercentage(33, 100, &x1, &y1, &x2, &y2), S_OK);
  EXPECT_EQ(x1 % 4, 0);
  EXPECT_EQ((x2 + 1 - x1) % 4, 0);
  EXPECT_LE(x2, 899);
}

}  // namespace
