// The FARO diagnostics page on the driver's road: the QuorinApi library and the FARO driver
// registered, FARO's arm server stand-in scripted with a known arm and probe, a profile naming
// the driver; the control hosted and given the API shows what the driver reports through the
// API's localiser calibration facet, shows only the reason while the API is disconnected, gets
// the driver's calibration handle whenever the driver connects, and runs FARO's windows in the
// driver through the handle's helper windows, the client's input dropped meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "framework/controls/testing/controlhost.h"
#include "localisers/QuorinFaroServerCtrls/tests/support/faroroad.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/sync/wait.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/faroarm/faroarm_model.h"

#if defined(QUORIN_FARO_CTRLS_LIBRARY) && defined(QUORIN_API_LIBRARY) && \
    defined(QUORIN_FARO_DRIVER)

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

namespace ui = platform::ui::testing;
using apiclient::Message;
using apiclient::Register;
using controls_test::ControlHost;

constexpr char kDisconnected[] =
    "Failed to retrieve diagnostics information.\r\nNo connection with the localizer.";

using faroroad::Arm;

class FaroDiagnosticsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_FARO_DRIVER), S_OK);
    ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
    Arm().Reset(faroroad::KnownArm());
    faroroad::WriteStaticSettings();
    controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(controls->Served());
    persistence = platform::MapPath(u"C:\\profiles\\");
    std::filesystem::create_directories(persistence);
    ASSERT_NO_FATAL_FAILURE(apiclient::StartApi(persistence, api));
    ASSERT_EQ(host.Create(u"Quorin.Localiser.FaroDriver.Diagnostics1.1", {0, 0, 652, 376}), S_OK);
    page = GetWindow(host.control(), GW_CHILD);
    ASSERT_TRUE(page);
  }
  void TearDown() override {
    if (api) {
      api->Disconnect(nullptr);
      api->ReleaseApi(nullptr);
      api.Release();
    }
    Arm().Reset();
    controls.reset();
  }

  void Connect() {
    CComPtr<IProfile> profile;
    ASSERT_NO_FATAL_FAILURE(faroroad::LoadProfile(api, persistence, profile));
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(api->Connect(profile, &error), S_OK) << Message(error);
  }
  // The page as a person sees it, in the display font.
  void Picture(const std::string& name) {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFreeType));
    host.Snapshot(name);
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
  }
  HRESULT HandOver() {
    return host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api)});
  }
  std::string Text(int id) { return ui::TextOf(ui::Find(page, id)); }
  bool ErrorShown() { return IsWindowVisible(ui::Find(page, 247)); }
  bool Shown(int id) { return IsWindowVisible(ui::Find(page, id)); }
  bool Enabled(int id) { return IsWindowEnabled(ui::Find(page, id)); }
  // A click as the client's input queue carries it, from any thread.
  void PostClick(HWND window) {
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
  }

  std::unique_ptr<controlsstandin::ControlsStandIn> controls;
  std::string persistence;
  CComPtr<IQuorinApi> api;
  ui::UiDriver driver;
  ControlHost host{QUORIN_FARO_CTRLS_LIBRARY, 660, 384};
  HWND page = nullptr;
};

TEST_F(FaroDiagnosticsPage, ShowsTheDriverTheArmAndTheProbeAndFollowsTheConnection) {
  Connect();
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(HandOver(), S_OK);
  EXPECT_FALSE(ErrorShown()) << Text(247);
  EXPECT_EQ(Text(203), "Quorin driver for FARO USB arms");
  EXPECT_FALSE(Text(204).empty());
  EXPECT_FALSE(Text(205).empty());
  EXPECT_EQ(Text(206), "FARO Fusion");
  EXPECT_EQ(Text(207), "U08-05-12-01234");
  EXPECT_EQ(Text(209), "7");
  EXPECT_EQ(Text(210), "11/14/2023");
  EXPECT_EQ(Text(211), "01/24/2065") << "after 2038 too";
  EXPECT_EQ(Text(208), "Hard probe");
  EXPECT_EQ(Text(212), "4mm ruby");
  EXPECT_EQ(Text(213), "2.0 mm") << "the radius, one decimal";
  EXPECT_EQ(Text(214), "01/19/2038");
  EXPECT_EQ(Text(215), "0.0123 mm");
  EXPECT_EQ(Text(216), "0.0210 mm");
  EXPECT_TRUE(Shown(243) && Enabled(243));
  EXPECT_TRUE(Shown(244) && Enabled(244));
  Picture("faro_diagnostics_connected");

  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  EXPECT_TRUE(ui::PumpUntil([&] { return ErrorShown() && Text(247) == kDisconnected; }))
      << Text(247);
  for (int id : {217, 203, 218, 207, 219, 212, 243, 244, 246}) EXPECT_FALSE(Shown(id)) << id;
  EXPECT_EQ(Text(207), "") << "the fields are emptied";
  Picture("faro_diagnostics_disconnected");

  // The API's events come late: the page may see a state that is over already, but the last
  // one, Connected, gives it the new driver's handle.
  Connect();
  EXPECT_TRUE(ui::PumpUntil([&] {
    return !ErrorShown() && Text(207) == "U08-05-12-01234" && Enabled(243) && Enabled(244);
  })) << Text(247);
}

TEST_F(FaroDiagnosticsPage, AHandOverBeforeTheDriverConnectsGetsTheHandleWhenItConnects) {
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  EXPECT_TRUE(FAILED(HandOver()));
  EXPECT_TRUE(ErrorShown());
  EXPECT_EQ(Text(247), kDisconnected);

  Connect();
  ASSERT_TRUE(ui::PumpUntil([&] { return !ErrorShown(); })) << Text(247);
  EXPECT_EQ(Text(206), "FARO Fusion");
  ASSERT_TRUE(Enabled(243) && Enabled(244));
  ui::Click(ui::Find(page, 243));
  EXPECT_EQ(Arm().CountCalls("ShowFaroDiagnosticsDialog"), 1u);
  EXPECT_TRUE(driver.MessageBoxes().empty());
}

TEST_F(FaroDiagnosticsPage, WhileTheProbeSelectionIsOpenInputIsDroppedAndThePageRefreshesAfter) {
  Connect();
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(HandOver(), S_OK);
  faroarm::ProbeDetails chosen;
  chosen.name = u"3mm ruby";
  chosen.diameter = 3.0;
  chosen.type = 1;
  Arm().SetSelectableProbe(chosen);
  // FARO's selection asks its follow-up for code 11 first, then selects.
  Arm().ScriptSelectionCodes({11, 1});
  Arm().HoldDialogs(true);
  const HWND scanMode = ui::Find(page, 246);
  ui::Click(scanMode);
  ASSERT_EQ(IsDlgButtonChecked(page, 246), static_cast<UINT>(BST_UNCHECKED));

  std::thread user([&] {
    if (WaitForSingleObject(Arm().DialogShowing(), 10000) != WAIT_OBJECT_0) return;
    PostClick(scanMode);
    Arm().HoldDialogs(false);
    Arm().ReleaseDialog();
  });
  ui::Click(ui::Find(page, 244));
  user.join();
  EXPECT_EQ(IsDlgButtonChecked(page, 246), static_cast<UINT>(BST_UNCHECKED))
      << "the click during FARO's window was dropped";
  const auto calls = Arm().Calls();
  bool followUp = false;
  for (const auto& call : calls) {
    if (call.method != "ShowFollowUpDialog11") continue;
    followUp = true;
    ASSERT_GE(call.arguments.size(), 2u);  // the device, the scan mode, the parent
    EXPECT_EQ(call.arguments[1], 0.0) << "scan mode as the check box had it";
  }
  EXPECT_TRUE(followUp);
  EXPECT_EQ(Text(212), "3mm ruby") << "refreshed after the selection";
  EXPECT_EQ(Text(213), "1.5 mm");
  EXPECT_EQ(Text(208), "Touch probe");
  EXPECT_TRUE(driver.MessageBoxes().empty());

  // The same click now reaches the check box.
  PostClick(scanMode);
  ui::Pump();
  EXPECT_EQ(IsDlgButtonChecked(page, 246), static_cast<UINT>(BST_CHECKED));
}

TEST_F(FaroDiagnosticsPage, AHelperWindowTheDriverCannotMakeIsReported) {
  // Never selected, the page hears no events: it keeps the buttons of a driver that goes.
  Connect();
  ASSERT_EQ(HandOver(), S_OK);
  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  driver.ExpectMessageBox("Failed to display FARO diagnostics window.", IDOK);
  ui::Click(ui::Find(page, 243));
  EXPECT_EQ(Arm().CountCalls("ShowFaroDiagnosticsDialog"), 0u);
}

}  // namespace

#endif
