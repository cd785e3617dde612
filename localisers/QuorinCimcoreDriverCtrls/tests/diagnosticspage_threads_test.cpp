// The Romer-Cimcore diagnostics page on the driver's road: the QuorinApi library, the driver and
// this library registered, the WinRDS stand-in installed with a known arm and probe, a profile
// naming the driver, Connect; the control hosted and given the API shows what the arm says
// through the driver's calibration handle, goes into its error state when the API disconnects
// and out of it when it connects again, and sends the probe commands to the arm. With the
// controls library and the scanner families registered instead of the initialiser's stand-in,
// the hardware configuration dialog opened on the profile through the GUI factory hosts the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/dialogpages.h"
#include "localisers/CimcoreSettings/cimcoresettings.h"
#include "platform/com/objbase.h"
#include "platform/resources/module.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/winrds/winrds_install.h"

#if defined(QUORIN_CIMCORE_CTRLS_LIBRARY) && defined(QUORIN_API_LIBRARY) && \
    defined(QUORIN_CIMCORE_DRIVER) && defined(QUORIN_CTRLS_LIBRARY) && \
    defined(QUORIN_SCANNER_FAMILIES)

namespace {

namespace ui = platform::ui::testing;
using apiclient::Document;
using apiclient::Message;
using apiclient::Register;
using controls_test::ControlHost;

constexpr double kHeld[12] = {100, 200, 300, 0, 1, 0, 1, 0, 0, 0, 0, -1};
constexpr double kAngles[7] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7};

class CimcoreDiagnosticsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    std::string reason;
    ASSERT_TRUE(winrds::Install(winrds::Build::kWhole, &reason)) << reason;
    sim = winrds::Sim::Load(&reason);
    ASSERT_TRUE(sim) << reason;
    sim->Reset();
    sim->HoldPosition(kHeld, kAngles);
    sim->SetSerialNumber("5100scn0777");
    winrds::ProbeRecord probe{};
    std::snprintf(probe.name, sizeof(probe.name), "%s", "trigger ball");
    probe.type = 6;  // bits 1 and 2: the highest names it
    probe.code = 7.9;
    probe.diameter = 6.0;
    sim->SetProbe(7, &probe);
    sim->SetMountedProbe(7);
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_CIMCORE_DRIVER), S_OK);
    ServeControls();
    if (HasFatalFailure()) return;
    persistence = platform::MapPath(u"C:\\profiles\\");
    std::filesystem::create_directories(persistence);
    api = Api();
    ASSERT_TRUE(api);
    Connect();
    ASSERT_EQ(host.Create(u"Quorin.Localiser.Cimcore.Ctrls.Diagnostics.1", {0, 0, 652, 376}),
              S_OK);
    page = GetWindow(host.control(), GW_CHILD);
    ASSERT_TRUE(page);
  }
  void TearDown() override {
    if (api) {
      api->Disconnect(nullptr);
      api->ReleaseApi(nullptr);
      api.Release();
    }
    controls.reset();
    sim.reset();
  }

  // The controls library's initialiser, which InitialiseApi creates.
  virtual void ServeControls() {
    controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(controls->Served());
  }
  CComPtr<IQuorinApi> Api() {
    CComPtr<IQuorinApi> made;
    apiclient::StartApi(persistence, made);
    return made;
  }
  // A stored profile naming the Romer-Cimcore driver and the null scanner, with their documents.
  void Connect() {
    apiclient::WriteProfile(persistence + "cimcore.profile", "{B8F758E6-1DE2-4F1F-84C4-568443C9F3AC}",
                            apiclient::kNoScanner);
    CComPtr<IProfileStore> store;
    ASSERT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
    profile.Release();
    ASSERT_EQ(store->LoadProfile(CComBSTR(u"cimcore"), &profile, nullptr), S_OK);
    const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
        {LocaliserConnectionSettings, Document(MCimcoreConnectionSettings())},
        {LocaliserReadySettingsForTactile, Document(MCimcoreMeasurementSettings(false, false))},
        {LocaliserMeasurementSettingsForTactile, Document(MCimcoreMeasurementSettings(false, true))},
        {LocaliserReadySettingsForScanning, Document(MCimcoreMeasurementSettings(true, true))},
        {LocaliserMeasurementSettingsForScanning,
         Document(MCimcoreMeasurementSettings(true, false))},
        {ScannerConnectionSettings,
         CComBSTR(u"<MFilerTaggedXml><NullScannerConnectionSettings/></MFilerTaggedXml>")},
        {ScannerMeasurementSettings,
         CComBSTR(u"<MFilerTaggedXml><NullScannerMeasurementSettings/></MFilerTaggedXml>")},
    };
    for (const auto& [type, document] : documents) {
      ASSERT_EQ(profile->SetXmlInfo(type, document, nullptr), S_OK);
    }
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(api->Connect(profile, &error), S_OK) << Message(error);
  }
  std::string Text(int id) { return ui::TextOf(ui::Find(page, id)); }
  bool ErrorShown() { return IsWindowVisible(ui::Find(page, 233)); }

  std::unique_ptr<winrds::Sim> sim;
  std::unique_ptr<controlsstandin::ControlsStandIn> controls;
  std::string persistence;
  CComPtr<IQuorinApi> api;
  CComPtr<IProfile> profile;
  ui::UiDriver driver;
  ControlHost host{QUORIN_CIMCORE_CTRLS_LIBRARY, 660, 384};
  HWND page = nullptr;
};

TEST_F(CimcoreDiagnosticsPage, ShowsTheArmAndFollowsTheConnection) {
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api)}), S_OK);
  EXPECT_FALSE(ErrorShown()) << Text(233);
  EXPECT_EQ(Text(210), "Cimcore_5100scn0777") << "the driver's identity of the arm";
  EXPECT_EQ(Text(211), "7") << "7.9 cut towards zero";
  EXPECT_EQ(Text(215), "Laser trigger");
  EXPECT_EQ(Text(212), "6.00");
  EXPECT_FALSE(Text(204).empty());
  host.Snapshot("cimcore_diagnostics_connected");

  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  // The states the API posts on its way down may show other failures first.
  EXPECT_TRUE(ui::PumpUntil(
      [&] { return ErrorShown() && Text(233) == "No connection with the driver."; }))
      << Text(233);
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 204)));
  host.Snapshot("cimcore_diagnostics_error");

  Connect();
  EXPECT_TRUE(ui::PumpUntil([&] { return !ErrorShown(); })) << "a later update clears it";
  EXPECT_EQ(Text(210), "Cimcore_5100scn0777") << "the driver's identity of the arm";
}

TEST_F(CimcoreDiagnosticsPage, TheProbeCommandsReachTheArm) {
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api)}), S_OK);
  ASSERT_FALSE(ErrorShown()) << Text(233);
  if (IsDlgButtonChecked(page, 201) == BST_CHECKED) {
    ui::Click(ui::Find(page, 201));  // autodetect off: the number shown becomes the probe
    EXPECT_EQ(sim->Autodetect(), 0);
    EXPECT_EQ(sim->ProbeNumber(), 7);
  }
  EXPECT_TRUE(IsWindowEnabled(ui::Find(page, 216)));
  SetWindowTextW(ui::Find(page, 211), u"0");
  ui::Click(ui::Find(page, 216));
  EXPECT_EQ(sim->ProbeNumber(), 0) << "Activate sends the number";
  ui::Click(ui::Find(page, 201));
  EXPECT_EQ(sim->Autodetect(), 1);
  EXPECT_FALSE(IsWindowEnabled(ui::Find(page, 216)));

  // Deselected, the handle is given back; selected again, it is acquired again.
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ui::Click(ui::Find(page, 234));
  EXPECT_FALSE(ErrorShown());
  EXPECT_EQ(Text(210), "Cimcore_5100scn0777") << "the driver's identity of the arm";
}

TEST_F(CimcoreDiagnosticsPage, TheWindowCommandsOpenTheArmsDialogsOwnedByThePage) {
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api)}), S_OK);
  ASSERT_FALSE(ErrorShown()) << Text(233);
  const struct {
    int button;
    const char* function;
  } commands[] = {{214, "RDS_PointProbeCalibration"},
                  {209, "RDS_EditProfileSettings"},
                  {213, "RDS_SpecialFunctionsDialog"}};
  for (const auto& c : commands) {
    ui::Click(ui::Find(page, c.button));
    EXPECT_EQ(sim->Calls(c.function), 1) << c.function;
    EXPECT_EQ(sim->DialogParent(c.function), reinterpret_cast<std::uintptr_t>(page)) << c.function;
  }

  // A failing command goes to the error box, with the library's default text for a failure of
  // the driver; the page stays out of its error state.
  sim->Fail("RDS_PointProbeCalibration", 1, "The probe could not be calibrated.");
  std::string shown;
  driver.OnModal([&](HWND box) {
    shown = ui::TextOf(ui::Find(box, 1151));
    ui::Click(ui::Find(box, IDOK));
  });
  ui::Click(ui::Find(page, 214));
  EXPECT_EQ(shown, "An internal error occurred.");
  EXPECT_FALSE(ErrorShown()) << Text(233);
  EXPECT_EQ(Text(210), "Cimcore_5100scn0777");
}

// The page of the hardware configuration dialog: the parent of its "Active Probe" box.
HWND FindPage(HWND dialog) {
  return controls_test::FindPageHolding(dialog, 219, "Active Probe");
}

class CimcoreHardwareDialog : public CimcoreDiagnosticsPage {
 protected:
  // With the scanner families, which name the profile's null scanner.
  void ServeControls() override {
    ASSERT_EQ(Register(QUORIN_CTRLS_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_SCANNER_FAMILIES), S_OK);
  }
};

TEST_F(CimcoreHardwareDialog, TheLocalisersDiagnosticsPageShowsTheArm) {
  controls_test::ExpectHardwareDialog(api, profile, driver, [&](HWND dialog) {
    EXPECT_TRUE(ui::PumpUntil([&] {
      page = FindPage(dialog);
      return page && IsWindowVisible(page) && Text(210) == "Cimcore_5100scn0777";
    })) << ui::DumpTree(dialog);
    if (!page) return false;
    EXPECT_FALSE(ErrorShown()) << Text(233);
    // The stand-in's arm and mounted probe: code 7.9 cut towards zero, type bits 1 and 2.
    EXPECT_EQ(Text(211), "7");
    EXPECT_EQ(Text(215), "Laser trigger");
    EXPECT_EQ(Text(212), "6.00");
    controls_test::ExpectOutlineSnapshot(dialog, "cimcore_hardware_configuration");
    return true;
  });
}

}  // namespace

#endif
