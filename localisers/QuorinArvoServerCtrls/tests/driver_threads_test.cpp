// The Arvo driver controls on the driver's road: the QuorinApi library, the Arvo server and this
// library registered, the simulated arm on loopback with a probe database of one calibrated
// probe, a profile naming the Arvo driver, Connect. The diagnostics control shows what the arm
// and the database say and follows the connection by itself; the probe-settings control hands
// the embedded control the driver's probe manager. With the controls library and the scanner
// families registered instead of the initialiser's stand-in, the hardware configuration dialog
// opened on the profile through the GUI factory hosts the diagnostics page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/dialogpages.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/ArvoSettings/arvoprobesettings.h"
#include "localisers/QuorinArvoServer/quorinarvoserver.h"
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"
#include "localisers/QuorinArvoServerCtrls/tests/support/testprobecontrol.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/outbar.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"

#if defined(QUORIN_ARVO_CTRLS_LIBRARY) && defined(QUORIN_API_LIBRARY) && \
    defined(QUORIN_ARVO_SERVER) && defined(QUORIN_CTRLS_LIBRARY) && \
    defined(QUORIN_SCANNER_FAMILIES)

namespace {

namespace ui = platform::ui::testing;
using apiclient::Document;
using apiclient::Message;
using apiclient::Register;
using arvoctrlstest::TestProbeControl;
using controls_test::ControlHost;

constexpr int kArmSerial = 2468;
constexpr int kProbeSerial = 37;
// 2065-01-24 05:20:00 UTC: past 2038, negative as a signed count.
constexpr DWORD kCalibrationDate = 3000000000u;

arvosim::ArmDescription RoadArm() {
  arvosim::ArmDescription arm;
  arm.serial = kArmSerial;
  arm.machine = 7;  // the driver's K58 6-axis model
  arm.firmware = {{2, 7, 1}};
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 60.0 + j;
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  arm.blocks[2][0] = 350;
  arm.probeType = kProbeHard;
  arm.probeSerial = kProbeSerial;
  return arm;
}

class ArvoControlsOnTheDriver : public arvo::testing::ArmFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    setenv("TZ", "UTC", 1);
    tzset();
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_ARVO_SERVER), S_OK);
    ServeControls();
    if (HasFatalFailure()) return;

    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    const std::string mapped = platform::MapPath(std::u16string_view(folder, folder.GetLength()));
    std::filesystem::create_directories(mapped);
    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;  // slow machines: no spurious no-data errors
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    StartArm(RoadArm(), "", true);
    ASSERT_TRUE(arvosim::WriteArmFiles(RoadArm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
    cXMLStorage<MArvoProbeSettings> database = arvotest::ProbeDatabase(kProbeSerial);
    MArvoProbeCalibrationInfo& calibration = database.ProbeInfo[0].Calibrations.CalibrationInfo[0];
    calibration.CalDate = kCalibrationDate;
    calibration.CalStdDev = 0.01234;
    calibration.CalCondNum = 4.5678;
    ASSERT_TRUE(database.SaveToFile(
        ProbeDatabaseFileName(cArvoStaticSettings::GetDefaultSettingsFolder(), kArmSerial,
                              _T("mpdb"))));
    persistence = mapped + "/profiles/";
    std::filesystem::create_directories(persistence);
    api = Api();
    ASSERT_TRUE(api);
    Connect();
  }
  void TearDown() override {
    if (api) {
      api->Disconnect(nullptr);
      api->ReleaseApi(nullptr);
      api.Release();
    }
    ArmFixture::TearDown();
    controls.reset();
  }

  // The controls library's initialiser, which InitialiseApi creates.
  virtual void ServeControls() {
    controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(controls->Served());
  }
  CComPtr<IQuorinApi> Api() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    CComPtr<IQuorinApi> made;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&made.p)),
              S_OK);
    if (!made) return made;
    CComPtr<IQuorinApiSettings> settings;
    EXPECT_EQ(made->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    settings->put_PersistencePath(
        CComBSTR(std::u16string(persistence.begin(), persistence.end()).c_str()));
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(made->InitialiseApi(settings, &error), S_OK) << Message(error);
    return made;
  }
  // A stored profile of the Arvo driver without a scanner, tactile by the arm's button.
  void Connect() {
    apiclient::WriteProfile(persistence + "arvo.profile",
                            "{73218772-AF6A-4769-835E-B96F735D4327}", apiclient::kNoScanner);
    CComPtr<IProfileStore> store;
    ASSERT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
    profile.Release();
    ASSERT_EQ(store->LoadProfile(CComBSTR(u"arvo"), &profile, nullptr), S_OK);
    ASSERT_EQ(profile->SetXmlInfo(LocaliserConnectionSettings,
                                  Document(MArvoConnectionSettings()), nullptr),
              S_OK);
    ASSERT_EQ(profile->SetXmlInfo(LocaliserReadySettingsForTactile,
                                  Document(MArvoMeasurementSettings()), nullptr),
              S_OK);
    MArvoMeasurementSettings measurement;
    measurement.TriggerSource = _T("button");
    ASSERT_EQ(profile->SetXmlInfo(LocaliserMeasurementSettingsForTactile, Document(measurement),
                                  nullptr),
              S_OK);
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(api->Connect(profile, &error), S_OK) << Message(error);
  }
  HRESULT GiveApi() {
    return host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api)});
  }
  HWND Page() { return GetWindow(host.control(), GW_CHILD); }
  std::string Text(int id) { return ui::TextOf(ui::Find(Page(), id)); }
  bool Available() { return !IsWindowVisible(ui::Find(Page(), 235)); }

  ControlHost host{QUORIN_ARVO_CTRLS_LIBRARY, 684, 312};
  std::unique_ptr<controlsstandin::ControlsStandIn> controls;
  std::string persistence;
  CComPtr<IQuorinApi> api;
  CComPtr<IProfile> profile;
};

TEST_F(ArvoControlsOnTheDriver, TheDiagnosticsShowTheArmAndTheProbeAndFollowTheConnection) {
  ASSERT_EQ(host.Create(u"QuorinArvoServerCtrls.Diagnostics.1", {0, 0, 676, 304}), S_OK);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(GiveApi(), S_OK);
  ASSERT_TRUE(Available());
  // The driver makes the probe active once the arm has reported the one mounted.
  EXPECT_TRUE(ui::PumpUntil([&] { return GiveApi() == S_OK && Text(1018) == "Tip 6 mm"; }));
  const struct {
    int id;
    const char* text;
  } expected[] = {{203, "Quorin Arvo driver"}, {1025, "Arvo K58 6 axis"}, {1015, "2468"},
                  {1016, "2.7.1"},             {1017, "6"},               {1018, "Tip 6 mm"},
                  {1020, "Hard"},              {1019, "6.0 mm"},          {1023, "Sphere"},
                  {1024, "01/24/65"},          {1021, "0.0123 mm"},       {1022, "4.568"}};
  for (const auto& e : expected) EXPECT_EQ(Text(e.id), e.text) << e.id;
  host.Snapshot("arvo_diagnostics_connected");

  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  EXPECT_TRUE(ui::PumpUntil([&] { return !Available(); })) << "the event alone hides it";
  EXPECT_FALSE(IsWindowVisible(ui::Find(Page(), 1018)));
  host.Snapshot("arvo_diagnostics_disconnected");
  Connect();
  EXPECT_TRUE(ui::PumpUntil([&] { return Available(); })) << "and shows it again";
  EXPECT_EQ(Text(1015), "2468");
}

TEST_F(ArvoControlsOnTheDriver, TheEmbeddedControlIsHandedTheDriversProbeManager) {
  // Another control of the library given the API first: the library's resources follow the
  // API's locale, which the probe-settings control passes on as it makes its window.
  CLSID diagnostics{};
  ASSERT_EQ(CLSIDFromProgID(u"QuorinArvoServerCtrls.Diagnostics.1", &diagnostics), S_OK);
  CComPtr<IDispatch> other;
  ASSERT_EQ(CoCreateInstance(diagnostics, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                             reinterpret_cast<void**>(&other.p)),
            S_OK);
  VARIANT argument = controls_test::Unknown(api);
  DISPPARAMS params{&argument, nullptr, 1, 0};
  ASSERT_EQ(other->Invoke(DISPID_QuorinConfigCtrl_SetQuorinApi, IID_NULL, LOCALE_USER_DEFAULT,
                          DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
            S_OK);

  CComPtr<TestProbeControl> control = TestProbeControl::Make();
  arvoctrlstest::TestProbeControlRegistration registration{control};
  ASSERT_EQ(host.Create(u"QuorinArvoServerCtrls.ProbeSettings.1", {0, 0, 676, 304}), S_OK);
  ASSERT_GE(control->calls.size(), 2u);
  EXPECT_EQ(control->calls[0].dispid, 1);
  EXPECT_EQ(control->texts, std::vector<std::u16string>{u"en-US"});
  EXPECT_EQ(control->calls[1].dispid, 2);
  ASSERT_EQ(GiveApi(), S_OK);
  EXPECT_FALSE(control->attached) << "not selected";
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_EQ(GiveApi(), S_OK);
  ASSERT_TRUE(control->attached);
  CComQIPtr<IArvoProbeManager> manager(control->attached);
  ASSERT_TRUE(manager) << "the driver's calibration handle serves the probe manager";
  CComBSTR error;
  ASSERT_EQ(manager->LockProbeDB(VARIANT_TRUE, &error), S_OK);
  CComBSTR database;
  error.Empty();
  ASSERT_EQ(manager->GetProbeDB(&database, &error), S_OK);
  const std::u16string text(database, SysStringLen(database));
  EXPECT_NE(text.find(u"Tip 6 mm"), std::u16string::npos) << "the arm's probe database";
  error.Empty();
  EXPECT_EQ(manager->LockProbeDB(VARIANT_FALSE, &error), S_OK);
  manager.Release();
  host.Snapshot("arvo_probesettings_on_driver");

  // A second hand-over detaches the first handle and attaches a new one.
  IUnknown* first = control->attached;
  ASSERT_EQ(GiveApi(), S_OK);
  EXPECT_NE(control->attached.p, first);
  const std::vector<DISPID> calls = control->Dispids();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::vector<DISPID>(calls.end() - 2, calls.end()), (std::vector<DISPID>{4, 3}));
}

// The diagnostics page of the hardware configuration dialog: the parent of its probe box.
HWND FindPage(HWND dialog) {
  return controls_test::FindPageHolding(dialog, 219, "Active probe info");
}

class ArvoHardwareDialog : public ArvoControlsOnTheDriver {
 protected:
  // With the scanner families, which name the profile's null scanner.
  void ServeControls() override {
    ASSERT_EQ(Register(QUORIN_CTRLS_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_SCANNER_FAMILIES), S_OK);
  }
};

TEST_F(ArvoHardwareDialog, TheLocalisersDiagnosticsPageShowsTheArmAndItsProbe) {
  // The driver makes the probe active once the arm has reported the one mounted: waited for
  // through a control of the library, so the dialog's page finds it active.
  ui::UiDriver driver;
  ASSERT_EQ(host.Create(u"QuorinArvoServerCtrls.Diagnostics.1", {0, 0, 676, 304}), S_OK);
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
  ASSERT_TRUE(ui::PumpUntil([&] { return GiveApi() == S_OK && Text(1018) == "Tip 6 mm"; }));
  ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnDeselected, {}), S_OK);
  // The scanning documents, and the null scanner's, as the controls library writes them.
  const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
      {LocaliserReadySettingsForScanning, Document(MArvoMeasurementSettings())},
      {LocaliserMeasurementSettingsForScanning, Document(MArvoMeasurementSettings())},
      {ScannerConnectionSettings,
       CComBSTR(u"<MFilerTaggedXml><NullScannerConnectionSettings/></MFilerTaggedXml>")},
      {ScannerMeasurementSettings,
       CComBSTR(u"<MFilerTaggedXml><NullScannerMeasurementSettings/></MFilerTaggedXml>")},
  };
  for (const auto& [type, document] : documents) {
    ASSERT_EQ(profile->SetXmlInfo(type, document, nullptr), S_OK);
  }
  controls_test::ExpectHardwareDialog(api, profile, driver, [&](HWND dialog) {
    HWND page = nullptr;
    const auto text = [&](int id) { return ui::TextOf(ui::Find(page, id)); };
    // The localiser's folder opens on its first page: the user clicks the bar's items (48-pixel
    // icons in cells below the folder headers) until the diagnostics page shows.
    const HWND bar = ui::Find(dialog, 202);
    const int folder = static_cast<int>(SendMessageW(bar, OBM_GETSELFOLDER, 0, 0));
    const int items = static_cast<int>(SendMessageW(bar, OBM_GETITEMCOUNT, folder, 0));
    EXPECT_EQ(items, 2) << "the probe settings and the diagnostics";
    RECT client{};
    GetClientRect(bar, &client);
    for (int item = 0; item < items; ++item) {
      page = FindPage(dialog);
      if (page && IsWindowVisible(page)) break;
      ui::ClickAt(bar, {client.right / 2, (folder + 1) * 24 + 8 + item * 78 + 24});
    }
    EXPECT_TRUE(ui::PumpUntil([&] {
      page = FindPage(dialog);
      return page && IsWindowVisible(page) && text(1015) == "2468";
    })) << ui::DumpTree(dialog);
    if (!page) return false;
    EXPECT_FALSE(IsWindowVisible(ui::Find(page, 235))) << "the diagnostics are available";
    // The simulated arm's model, firmware and probe, and the database's one calibration.
    const struct {
      int id;
      const char* text;
    } expected[] = {{1025, "Arvo K58 6 axis"}, {1016, "2.7.1"}, {1018, "Tip 6 mm"},
                    {1020, "Hard"},            {1019, "6.0 mm"}, {1024, "01/24/65"}};
    for (const auto& e : expected) EXPECT_EQ(text(e.id), e.text) << e.id;
    controls_test::ExpectOutlineSnapshot(dialog, "arvo_hardware_configuration");
    return true;
  });
}

}  // namespace

#endif
