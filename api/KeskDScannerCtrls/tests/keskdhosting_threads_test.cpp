// The line-scanner controls in the hardware configuration dialog as a client opens it, through
// the API's GUI factory, on the scanner's road: the API, the scanner service, the line-scanner
// driver, the general controls, the scanner families, the 2D scan preview and this library
// registered as a client's machine has them, the scanner controller simulator on loopback. The
// dialog reads the scanner family's components-key entry that this library wrote and hosts its
// controls: for a KeskD profile the measurement, first-generation region-of-interest and
// diagnostics pages, for a KeskDG2 profile the second-generation region-of-interest page in
// its place. Each page reaches the connected scanner: the measurement page applies the values
// set by hand to the laser (seen in the controller's command log) and hands the tracking
// cycles to its preview, which draws the scanner's line, the region page shows the simulator's
// frame rate of 123.5 frames a second, the diagnostics page the head's serial number.
#include "api/KeskDScannerCtrls/tests/keskdhostingroad.h"

#include <gtest/gtest.h>

#include "api/KeskDScannerCtrls/tests/drawnscanpoints.h"
#include "platform/ui/gdi/surface.h"
#include "platform/ui/render.h"

using platform::ui::testing::Pump;
using platform::ui::testing::PumpUntil;
using platform::ui::testing::TextOf;

namespace {

using namespace keskd_road;

// The pages of the scanner folder, each reaching the scanner.
void CheckScannerPages(HWND dialog, const char* roiName, bool firstGeneration,
                       const std::function<int()>& laserPower) {
  const HWND bar = platform::ui::testing::Find(dialog, kOutlookBar);
  EXPECT_EQ(Items(bar), (std::vector<std::string>{"Laser", "Field of View", "Diagnostics"}));
  EXPECT_EQ(TextOf(platform::ui::testing::Find(dialog, kPageCaption)), "Laser") << "the folder's first page";
  // The pages' ids are the dialog's own too: each is searched within its page.
  const HWND preview = FindVisible(dialog, 106);
  ASSERT_NE(preview, nullptr) << "the embedded 2D scan preview";
  const HWND page = GetParent(preview);
  const HWND profiles = platform::ui::testing::Find(page, 209);
  EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(profiles) != FALSE; }))
      << "the measurement page reaches the scanner";
  EXPECT_EQ(TextOf(profiles), "Default Profile");
  // The tracking cycles bring the scanner's line on the scene's plane: the preview draws it.
  DrawnScanPoints drawn;
  EXPECT_TRUE(PumpUntil([&] { return (drawn = DrawnScanPointsOf(preview)).dots > 100; }, 30000))
      << "cycles with the scanner's line reach the preview: " << drawn.dots << " dots";
  EXPECT_EQ(drawn.nearerThanTheMiddle, drawn.dots) << "the plane is nearer than the middle of the field of view";
  // Past the preview's paint throttle, so that the render shows its drawing.
  PumpUntil([] { return false; }, 100);
  std::string reason;
  EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, std::string("keskd_hosted_laser_") + roiName, &reason)) << reason;

  // Values set by hand reach the scanner's laser: half the power is half the full power's value.
  platform::ui::testing::Click(platform::ui::testing::Find(page, 224));  // automatic off
  platform::ui::testing::MoveTrackbar(platform::ui::testing::Find(page, 206), 1);  // 100%
  const int full = laserPower();
  platform::ui::testing::MoveTrackbar(platform::ui::testing::Find(page, 206), 51);  // 50%
  EXPECT_GT(full, 0);
  EXPECT_LE(std::abs(2 * laserPower() - full), 1) << full << " " << laserPower();

  ASSERT_TRUE(ShowPage(dialog, "Field of View"));
  const HWND display = FindText(dialog, "ROI Display");
  ASSERT_NE(display, nullptr);
  const HWND roiPage = GetParent(display);
  EXPECT_TRUE(PumpUntil([&] { return TextOf(platform::ui::testing::Find(roiPage, 227)) == "124"; }))
      << "the simulator's 123.5 frames a second";
  EXPECT_EQ(IsWindowVisible(platform::ui::testing::Find(roiPage, 236)) != FALSE, firstGeneration)
      << "the 78% step only in the first generation";
  EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, std::string("keskd_hosted_roi_") + roiName, &reason)) << reason;

  ASSERT_TRUE(ShowPage(dialog, "Diagnostics"));
  EXPECT_TRUE(PumpUntil([&] {
    const HWND serial = FindVisible(dialog, 236);
    return serial && TextOf(serial) == "4711";
  })) << "the simulated head's serial number";
}

TEST_F(HostedOnTheRoad, AKeskDProfileGetsTheMeasurementRegionAndDiagnosticsPages) {
  Show(keskd, [&](HWND dialog) {
    CheckScannerPages(dialog, "keskd", true, [&] { return LastLaserPower(); });
  });
}

TEST_F(HostedOnTheRoad, AKeskDG2ProfileGetsTheSecondGenerationRegionPage) {
  CComPtr<IProfile> g2 = KeskDG2Profile();
  ASSERT_TRUE(g2);
  // A second-generation head with the server version its driver requires (4.1.6 or later).
  scan.road().controller().WithModel([](scansim::ControllerModel& model) {
    model.Sensor().sensorType = "KeskG2 D100";
    model.Sensor().serverBuildVer = (4u << 16) | 2000u;  // 4.2.0
  });
  Show(g2, [&](HWND dialog) {
    CheckScannerPages(dialog, "keskdg2", false, [&] { return LastLaserPower(); });
  });
}

// The whole machine as a client's has it: the Arvo arm's control library in place of the stand-in.
class HostedWithTheArmsControls : public HostedOnTheRoad {
 protected:
  void SetUp() override {
    HostedOnTheRoad::SetUp();
    for (const char* library : {QUORIN_ARVO_PROBE_SETTINGS_LIBRARY, QUORIN_ARVO_CTRLS_LIBRARY}) {
      ASSERT_NE(controls_test::RegisterLibrary(library), nullptr);
    }
  }
};

// The arm's page hands the arm's trigger limits to the scanner's settings when it gets them; on the
// scene's stored profile they are already there, so a dialog nobody touched changes nothing.
TEST_F(HostedWithTheArmsControls, CancelWithoutInputClosesWithoutAskingAboutChanges) {
  CComPtr<IGuiFactory> factory;
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(scan.api()->GetGuiFactory(&factory, &error), S_OK) << scene::ErrorText(error);
  UiDriver driver;
  bool shown = false;
  driver.OnModal([&](HWND dialog) {
    shown = true;
    const HWND preview = FindVisible(dialog, 106);
    ASSERT_NE(preview, nullptr) << "the scanner's measurement page";
    EXPECT_TRUE(PumpUntil([&] { return IsWindowEnabled(platform::ui::testing::Find(GetParent(preview), 209)) != FALSE; }))
        << "the measurement page has reached the scanner";
    platform::ui::testing::Click(platform::ui::testing::Find(dialog, IDCANCEL));
  });
  EXPECT_EQ(factory->ShowProfileConfigurationDialog(keskd, 0, ScannerFolder), S_OK);
  EXPECT_TRUE(shown);
  for (const auto& box : driver.MessageBoxes()) ADD_FAILURE() << "asked: " << box.text;
}

}  // namespace
