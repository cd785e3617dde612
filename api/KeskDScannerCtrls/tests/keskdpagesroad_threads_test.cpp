// The line-scanner pages on the scanner's road: the API, the scanner service and the
// line-scanner driver registered as a client's machine has them, connected to the scanner
// controller simulator on loopback. Selected, a page reaches the scanner through the API's
// scanner calibration facet, asks the controller for the frame rate of its region (the
// simulator answers 123.5 frames a second to any region), draws the region in its display and
// keeps the trackbars' choice in the measurement settings; a disconnection leaves it disabled
// with no region drawn. The measurement page's preview draws the scanner's live line; the page
// applies each value set by hand to the scanner's laser (seen in the controller's command log)
// and keeps it in the custom laser profile. The diagnostics page shows what the simulated
// scanner head reports of itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/KeskDScannerCtrls/tests/drawnscanpoints.h"
#include "api/KeskDScannerCtrls/tests/measurementsettingsmap.h"
#include "api/KeskDScannerCtrls/tests/multithreadedapartment.h"
#include "api/interfaces/keskdscannerctrls.h"
#include "framework/controls/testing/controlhost.h"
#include "harness/scene/scene_api_scan.h"
#include "platform/com/comobject.h"
#include "platform/com/objbase.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/commctrl.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/messages.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "simulators/scancontroller/sim_protocol.h"

using controls_test::ControlHost;
using controls_test::Unknown;
using platform::ui::testing::Find;
using platform::ui::testing::PumpUntil;
using platform::ui::testing::TextOf;
using platform::ui::testing::UiDriver;

namespace {

constexpr double kSimulatedFrameRate = 123.5;

// The scene's sensor of 1024 lines of 1280 pixels, calibrated from pixel 4 over 1272 pixels of
// each of the 1024 lines: the lengths of the regions the controller is asked about.
constexpr int kCalibratedWidth = 1272, kCalibratedHeight = 1024;
constexpr int kHalfWidth = 636;  // 50% of the width, a multiple of 4 already

// The pixels of the page's region-of-interest display in the region's colour.
int RegionPixels(HWND page) {
  HWND display = nullptr;
  for (HWND child = GetWindow(page, GW_CHILD); child && !display; child = GetWindow(child, GW_HWNDNEXT)) {
    if (TextOf(child) == "ROI Display") display = child;
  }
  EXPECT_NE(display, nullptr);
  const platform::gdi::Surface drawn = platform::ui::RenderWindow(display);
  int n = 0;
  for (int y = 0; y < drawn.height(); ++y) {
    for (int x = 0; x < drawn.width(); ++x) n += platform::gdi::ColorOf(drawn.At(x, y)) == RGB(185, 0, 0);
  }
  return n;
}

struct FrameRateRequest {
  int xLength = 0, yLength = 0;
};

class RoiPageOnTheRoad : public testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                            QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                           &reason))
        << reason;
    profile = scan.Profile(&reason);
    ASSERT_TRUE(profile) << reason;
    ASSERT_TRUE(scan.Connect(profile, &reason)) << reason;
    ASSERT_NE(controls_test::RegisterLibrary(QUORIN_SCANPREVIEW_LIBRARY), nullptr);
  }
  void TearDown() override {
    host.reset();
    profile.Release();
    scan.Stop();
  }

  // The control's page, handed a map with a measurement settings object of the library whose
  // region is stored as (x, y) and the API; then selected.
  HWND Select(const char16_t* progId, BYTE x, BYTE y) {
    host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
    EXPECT_EQ(host->Create(progId, {0, 0, 600, 400}), S_OK);
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"KeskDScannerCtrls.CoKeskDSettingsFactory.1", &clsid), S_OK);
    CComPtr<IProfileSettingsFactory> factory;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IProfileSettingsFactory,
                               reinterpret_cast<void**>(&factory.p)),
              S_OK);
    EXPECT_EQ(factory->CreateSettingsObject(ScannerMeasurementSettings, &settings), S_OK);
    std::string xml = StoredSettings();
    for (const auto& [name, value] : {std::pair{"VideoWin_ROIPercentX", x}, {"VideoWin_ROIPercentY", y}}) {
      const std::size_t at = xml.find(VideoWindowTag(name, 100));
      EXPECT_NE(at, std::string::npos) << xml;
      if (at != std::string::npos) xml.replace(at, VideoWindowTag(name, 100).size(), VideoWindowTag(name, value));
    }
    EXPECT_EQ(settings->ReadXmlBstr(CComBSTR(std::u16string(xml.begin(), xml.end()).c_str())), S_OK);
    CComObject<MeasurementSettingsMap>* map = nullptr;
    EXPECT_EQ(CComObject<MeasurementSettingsMap>::CreateInstance(&map), S_OK);
    CComPtr<IProfileSettingsObjectMap> held(map);
    map->held = settings;
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetSettingsObjectMap, {Unknown(map)}), S_OK);
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(scan.api())}), S_OK);
    commandsBefore = scan.road().controller().Commands().size();
    EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    return GetWindow(host->control(), GW_CHILD);
  }

  // The frame-rate requests the controller received since the page was selected.
  std::vector<FrameRateRequest> FrameRateRequests() const {
    std::vector<FrameRateRequest> requests;
    const auto commands = scan.road().controller().Commands();
    for (std::size_t i = commandsBefore; i < commands.size(); ++i) {
      if (commands[i].classId != scansim::id::kCalculateFrameRate) continue;
      // Big-endian: the subsampling byte, row delay, frame delay, x and y lengths.
      const auto& body = commands[i].body;
      if (body.size() < 9) continue;
      requests.push_back({body[5] << 8 | body[6], body[7] << 8 | body[8]});
    }
    return requests;
  }

  std::string StoredSettings() {
    CComBSTR xml;
    EXPECT_EQ(settings->WriteXmlBstr(&xml), S_OK);
    std::string text;
    for (const char16_t* c = xml.m_str; c && *c; ++c) text += static_cast<char>(*c);
    return text;
  }

  std::string VideoWindowTag(const char* name, int value) {
    return "<" + std::string(name) + " type=\"byte\">" + std::to_string(value) + "</" + name + ">";
  }

  MultithreadedApartment apartment;
  std::shared_ptr<const scene::Scene> scenery =
      std::make_shared<scene::Scene>(*scene::Scene::Named("plane"));
  mutable scene::ApiScan scan{scenery, 10};
  CComPtr<IProfile> profile;
  CComPtr<IXmlBstrSerializable> settings;
  std::size_t commandsBefore = 0;
  std::unique_ptr<ControlHost> host;
};

TEST_F(RoiPageOnTheRoad, TheFirstGenerationPageComputesTheRateOfItsRegionAndKeepsTheChoice) {
  UiDriver driver;
  const HWND page = Select(u"KeskDScannerCtrls.RoiSettingsCtrl.1", 100, 100);
  for (int id : {227, 231, 232}) EXPECT_TRUE(IsWindowEnabled(Find(page, id))) << id;
  EXPECT_EQ(TextOf(Find(page, 227)), "124") << kSimulatedFrameRate << " rounded up";
  ASSERT_FALSE(FrameRateRequests().empty());
  EXPECT_EQ(FrameRateRequests().back().xLength, kCalibratedWidth);
  EXPECT_EQ(FrameRateRequests().back().yLength, kCalibratedHeight);
  const int whole = RegionPixels(page);
  EXPECT_GT(whole, 0);
  host->Snapshot("keskd_roi_page_connected");

  driver.ExpectMessageBox("When the field of view is changed, a qualification update is required.", IDOK);
  platform::ui::testing::MoveTrackbar(Find(page, 231), 2);  // Z 50%
  platform::ui::testing::MoveTrackbar(Find(page, 232), 1);  // Y 50%: no second warning
  ASSERT_EQ(driver.MessageBoxes().size(), 1u);
  EXPECT_EQ(FrameRateRequests().back().xLength, kHalfWidth);
  EXPECT_EQ(FrameRateRequests().back().yLength, kCalibratedHeight / 2);
  const std::string stored = StoredSettings();
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentX", 50)), std::string::npos) << stored;
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentY", 50)), std::string::npos) << stored;
  // Half the depth in the middle of a trapezoid keeps half its area, half the width half of
  // that again; the frame drawn over both edges takes a little more from the smaller.
  const double quarter = static_cast<double>(RegionPixels(page)) / whole;
  EXPECT_GT(quarter, 0.18);
  EXPECT_LT(quarter, 0.26);
  host->Snapshot("keskd_roi_page_half");

  std::string reason;
  ASSERT_TRUE(scan.Disconnect(&reason)) << reason;
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowEnabled(Find(page, 231)); }))
      << "a disconnection leaves the page disabled";
  EXPECT_EQ(RegionPixels(page), 0);
}

TEST_F(RoiPageOnTheRoad, AStoredRegionIsSnappedToTheSecondGenerationStepsAndWrittenBack) {
  const HWND page = Select(u"KeskDScannerCtrls.RoiSettingsG2Ctrl.1", 75, 76);
  EXPECT_EQ(SendMessageW(Find(page, 231), TBM_GETPOS, 0, 0), 1) << "Z 75 is a tie: 50";
  EXPECT_EQ(SendMessageW(Find(page, 232), TBM_GETPOS, 0, 0), 0) << "Y 76 is nearer 100";
  const std::string stored = StoredSettings();
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentX", 50)), std::string::npos) << stored;
  EXPECT_NE(stored.find(VideoWindowTag("VideoWin_ROIPercentY", 100)), std::string::npos) << stored;
  EXPECT_EQ(FrameRateRequests().back().xLength, kHalfWidth);
  EXPECT_EQ(FrameRateRequests().back().yLength, kCalibratedHeight);
  EXPECT_EQ(TextOf(Find(page, 227)), "124") << kSimulatedFrameRate << " rounded, halves up";
  host->Snapshot("keskd_roi_g2_page_connected");
}

TEST_F(RoiPageOnTheRoad, WithoutAConnectionTheApisRefusalIsShownOnceAndThePageStaysDisabled) {
  std::string reason;
  ASSERT_TRUE(scan.Disconnect(&reason)) << reason;
  UiDriver driver;
  const char* refusal = "The API needs to be connected before creating a measurement facet.";
  driver.ExpectMessageBox(refusal, IDOK);
  const HWND page = Select(u"KeskDScannerCtrls.RoiSettingsCtrl.1", 100, 100);
  platform::ui::testing::Pump();
  ASSERT_EQ(driver.MessageBoxes().size(), 1u) << "only the selected page shows it";
  EXPECT_NE(driver.MessageBoxes()[0].text.find(refusal), std::string::npos);
  EXPECT_EQ(driver.MessageBoxes()[0].type, static_cast<UINT>(MB_ICONERROR | MB_OK));
  for (int id : {227, 231, 232}) EXPECT_FALSE(IsWindowEnabled(Find(page, id))) << id;
  EXPECT_EQ(TextOf(Find(page, 227)), "0");
  EXPECT_TRUE(FrameRateRequests().empty());
}

// The diagnostics control's page after SetQuorinApi (and selected when asked).
HWND Diagnostics(std::unique_ptr<ControlHost>& host, IQuorinApi* api, bool selected) {
  host = std::make_unique<ControlHost>(QUORIN_KESKD_CTRLS_LIBRARY, 620, 420);
  EXPECT_EQ(host->Create(u"KeskDScannerCtrls.DiagnosticsCtrl.1", {0, 0, 600, 400}), S_OK);
  if (selected) EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  EXPECT_EQ(host->Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {Unknown(api)}), S_OK);
  return GetWindow(host->control(), GW_CHILD);
}

TEST_F(RoiPageOnTheRoad, TheDiagnosticsPageShowsWhatTheScannerHeadReports) {
  const HWND page = Diagnostics(host, scan.api(), true);
  // The simulator's sensor information, in the user's short date form (M/d/yyyy).
  EXPECT_EQ(TextOf(Find(page, 236)), "4711");
  EXPECT_EQ(TextOf(Find(page, 237)), "1/1/2024");
  EXPECT_NE(TextOf(Find(page, 242)).find("(6/1/2023)"), std::string::npos) << TextOf(Find(page, 242));
  EXPECT_NE(TextOf(Find(page, 243)).find("(6/2/2023)"), std::string::npos) << TextOf(Find(page, 243));
  EXPECT_EQ(TextOf(Find(page, 244)), "3.2.5 (6/3/2023)");
  EXPECT_NE(TextOf(Find(page, 235)), "Unknown (not connected)");
  host->Snapshot("keskd_diagnostics_page");

  std::string reason;
  ASSERT_TRUE(scan.Disconnect(&reason)) << reason;
  EXPECT_TRUE(PumpUntil([&] { return TextOf(Find(page, 236)) == "Unknown (not connected)"; }));
  for (int id : {235, 237, 242, 243, 244}) EXPECT_EQ(TextOf(Find(page, id)), "Unknown (not connected)") << id;
}

// The laser power commands the controller received since the page was selected.
std::vector<int> LaserPowers(scene::ApiScan& scan, std::size_t from) {
  std::vector<int> powers;
  const auto commands = scan.road().controller().Commands();
  for (std::size_t i = from; i < commands.size(); ++i) {
    const auto& body = commands[i].body;
    if (commands[i].classId == scansim::id::kSetLaserPower && body.size() >= 2) powers.push_back(body[0] << 8 | body[1]);
  }
  return powers;
}

// The stored laser profile group of `name`.
std::string ProfileGroup(const std::string& xml, const std::string& name) {
  const std::size_t at = xml.find("<ProfileName type=\"string\">" + name + "</ProfileName>");
  if (at == std::string::npos) return {};
  return xml.substr(at, xml.find("</Profile>", at) - at);
}

// A percentage as the tagged document writes it.
std::string Percentage(const char* tag, const char* value) {
  return "<" + std::string(tag) + " type=\"float\">" + value + "</" + tag + ">";
}

TEST_F(RoiPageOnTheRoad, TheMeasurementPageAppliesHandMadeValuesAndKeepsThemInTheCustomProfile) {
  UiDriver driver;
  const HWND page = Select(u"KeskDScannerCtrls.MeasSettingsCtrl.1", 100, 100);
  // A new list: "$DEFAULT" selected, with power 20, exposure time 1 (shown 2), automatic on.
  EXPECT_EQ(TextOf(Find(page, 209)), "Default Profile");
  EXPECT_EQ(SendMessageW(Find(page, 209), CB_GETCOUNT, 0, 0), 2) << "no entry for $LASEROFF";
  EXPECT_EQ(TextOf(Find(page, 208)), "20");
  EXPECT_EQ(TextOf(Find(page, 205)), "2");
  EXPECT_EQ(SendMessageW(Find(page, 206), TBM_GETPOS, 0, 0), 81) << "inverted: 101 - 20";
  EXPECT_EQ(SendMessageW(Find(page, 203), TBM_GETPOS, 0, 0), 99);
  for (int id : {203, 205, 207, 209, 210, 211, 224, 253}) EXPECT_TRUE(IsWindowEnabled(Find(page, id))) << id;
  for (int id : {206, 208, 216, 219, 218, 220, 225}) EXPECT_FALSE(IsWindowEnabled(Find(page, id))) << id << " automatic";

  platform::ui::testing::Click(Find(page, 207));  // automatic: only the exposure is detected
  EXPECT_TRUE(driver.MessageBoxes().empty());
  EXPECT_EQ(TextOf(Find(page, 208)), "20");
  EXPECT_EQ(TextOf(Find(page, 205)), std::to_string(101 - SendMessageW(Find(page, 203), TBM_GETPOS, 0, 0)));

  platform::ui::testing::Click(Find(page, 224));
  EXPECT_TRUE(IsWindowEnabled(Find(page, 206)));
  EXPECT_EQ(TextOf(Find(page, 209)), "Custom Profile") << "no other profile has these values";
  platform::ui::testing::MoveTrackbar(Find(page, 206), 1);   // 100%
  platform::ui::testing::MoveTrackbar(Find(page, 206), 51);  // 50%
  platform::ui::testing::MoveTrackbar(Find(page, 203), 1);   // exposure 100
  EXPECT_EQ(TextOf(Find(page, 208)), "50");
  EXPECT_EQ(TextOf(Find(page, 205)), "100");
  SetWindowTextW(Find(page, 205), u"70");
  EXPECT_EQ(SendMessageW(Find(page, 203), TBM_GETPOS, 0, 0), 31) << "a typed value moves the trackbar";
  SetWindowTextW(Find(page, 205), u"100");
  const std::vector<int> powers = LaserPowers(scan, commandsBefore);
  ASSERT_GE(powers.size(), 2u);
  const int full = *std::max_element(powers.begin(), powers.end());
  EXPECT_LE(std::abs(2 * powers.back() - full), 1) << "half the power: " << full << " " << powers.back();
  const std::string custom = ProfileGroup(StoredSettings(), "$CUSTOM");
  EXPECT_NE(custom.find(Percentage("LaserPower", "5.000000000000000e+001")), std::string::npos) << custom;
  EXPECT_NE(custom.find(Percentage("ExposureTime", "9.900000000000000e+001")), std::string::npos) << "exposure 100 stored as 99: " << custom;
  host->Snapshot("keskd_meas_page_connected");

  std::string reason;
  ASSERT_TRUE(scan.Disconnect(&reason)) << reason;
  EXPECT_TRUE(PumpUntil([&] { return !IsWindowEnabled(Find(page, 209)); })) << "a disconnection disables the page";
}

// Selected with its default laser profile, the page hands the scanner's tracking cycles to its
// preview, which draws the line the scanner sees on the scene's plane: a line of dots, all of
// it nearer to the scanner than the middle of the field of view (the plane lies 130 mm in
// front of the scanner, the field of view reaches from about 69 to 384 mm).
TEST_F(RoiPageOnTheRoad, TheMeasurementPagesPreviewShowsTheScannersLiveLine) {
  const HWND page = Select(u"KeskDScannerCtrls.MeasSettingsCtrl.1", 100, 100);
  const HWND preview = Find(page, 106);
  ASSERT_NE(preview, nullptr);
  DrawnScanPoints drawn;
  EXPECT_TRUE(PumpUntil([&] { return (drawn = DrawnScanPointsOf(preview)).dots > 100; }, 30000))
      << "cycles with the scanner's line reach the preview: " << drawn.dots << " dots";
  EXPECT_EQ(drawn.nearerThanTheMiddle, drawn.dots);
  // Past the preview's paint throttle, so that the snapshot shows its drawing.
  PumpUntil([] { return false; }, 100);
  host->Snapshot("keskd_meas_page_live");
}

TEST_F(RoiPageOnTheRoad, AProfileSavedUnderANameIsSelectedAndDeletingItHandsItsValuesToTheCustomProfile) {
  UiDriver driver;
  const HWND page = Select(u"KeskDScannerCtrls.MeasSettingsCtrl.1", 100, 100);
  platform::ui::testing::MoveTrackbar(Find(page, 203), 71);  // exposure 30

  driver.OnModal([&](HWND dialog) {
    EXPECT_EQ(TextOf(dialog), "Save Laser Profile Settings");
    EXPECT_EQ(TextOf(Find(dialog, 226)), "New Profile 1");
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "keskd_save_profile_dialog", &reason)) << reason;
    SetWindowTextW(Find(dialog, 226), u"  Bright  ");
    platform::ui::testing::Click(Find(dialog, IDOK));
  });
  platform::ui::testing::Click(Find(page, 210));
  EXPECT_EQ(TextOf(Find(page, 209)), "Bright");
  EXPECT_EQ(SendMessageW(Find(page, 209), CB_GETCOUNT, 0, 0), 3);
  platform::ui::testing::MoveTrackbar(Find(page, 203), 61);  // exposure 40: only the custom profile's
  EXPECT_EQ(TextOf(Find(page, 209)), "Custom Profile");
  platform::ui::testing::MoveTrackbar(Find(page, 203), 71);  // back to the saved profile's values
  EXPECT_EQ(TextOf(Find(page, 209)), "Bright");

  driver.ExpectMessageBox("The laser profile name 'BRIGHT' already exists. Do you want to overwrite it?", IDYES);
  driver.OnModal([&](HWND dialog) {
    SetWindowTextW(Find(dialog, 226), u"BRIGHT");
    platform::ui::testing::Click(Find(dialog, IDOK));
  });
  platform::ui::testing::Click(Find(page, 210));
  EXPECT_EQ(TextOf(Find(page, 209)), "BRIGHT") << "the new capitalisation in the old entry's place";
  EXPECT_EQ(SendMessageW(Find(page, 209), CB_GETCOUNT, 0, 0), 3);

  driver.ExpectMessageBox("The laser profile names 'Custom Profile' and 'Default Profile' cannot be deleted.", IDOK);
  platform::ui::testing::SelectCombo(Find(page, 209), "Default Profile");
  EXPECT_EQ(TextOf(Find(page, 205)), "2");
  platform::ui::testing::Click(Find(page, 211));

  platform::ui::testing::SelectCombo(Find(page, 209), "BRIGHT");
  EXPECT_EQ(TextOf(Find(page, 205)), "30");
  driver.ExpectMessageBox("Are you sure you want to delete the laser profile 'BRIGHT'?", IDYES);
  platform::ui::testing::Click(Find(page, 211));
  EXPECT_EQ(TextOf(Find(page, 209)), "Custom Profile");
  EXPECT_EQ(SendMessageW(Find(page, 209), CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(TextOf(Find(page, 205)), "30") << "the deleted profile's values stay";
  const std::string stored = StoredSettings();
  EXPECT_EQ(ProfileGroup(stored, "BRIGHT"), "") << stored;
  EXPECT_NE(ProfileGroup(stored, "$CUSTOM").find(Percentage("ExposureTime", "2.900000000000000e+001")), std::string::npos) << stored;
}

}  // namespace
