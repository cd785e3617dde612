// The optical-CMM diagnostics page on the driver's road: the QuorinApi library and this library
// registered, the driver's class served in this process with its link on the server simulator's
// loopback ports (the server program installed as one that ends at once), the simulator
// reporting a known hardware, a profile naming the driver, Connect; the control hosted and given
// the API shows what the server reports through the driver's calibration handle, goes into its
// error state when the API disconnects and out of it when it connects again, and shows a new
// hardware report when it is selected again. With the controls library registered too, the
// hardware configuration dialog opened on the profile hosts the page.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "framework/controls/testing/controlhost.h"
#include "framework/controls/testing/dialogpages.h"
#include "localisers/OcmmSettings/ocmmsettings.h"
#include "localisers/QuorinOcmmDriver/ccomocmmdriver.h"
#include "localisers/QuorinOcmmDriver/mocmmcommunication.h"
#include "localisers/QuorinOcmmDriver/mocmmdriver.h"
#include "platform/com/classfactory.h"
#include "platform/com/comobject.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/registry/registry.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/ocmm/ocmm_simulator.h"

#if defined(QUORIN_OCMM_CTRLS_LIBRARY) && defined(QUORIN_API_LIBRARY) && \
    defined(QUORIN_OCMM_DRIVER) && defined(QUORIN_CTRLS_LIBRARY) && defined(QUORIN_SCANNER_FAMILIES)

namespace {

namespace ui = platform::ui::testing;
using apiclient::Document;
using apiclient::Message;
using apiclient::Register;
using controls_test::ControlHost;

// Two cameras, a Halcy probe with tip 11 of radius 1.5 mm as the active probe and a Vexscan
// scanner of 200.4 Hz.
const char kHardware[] =
    "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>200.4</MaxScanningRateInHz>\n"
    "<TotalNumberOfLeds>24</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
    "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>H-17</ActiveProbeSerialNumber>\n"
    "<ActiveProbeTipRadius>1.5</ActiveProbeTipRadius>\n"
    "<ActiveProbeTipNumber>11</ActiveProbeTipNumber>\n"
    "<VexscanCameraSerialNumber/>\n<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n"
    "<value1>C-2</value1>\n</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList>\n"
    "<value0>H-17</value0>\n</ConnectedHalcyList>\n<ConnectedVexscanProbeList>\n"
    "<value0>V-0731</value0>\n</ConnectedVexscanProbeList>\n</KArchiveXML>";
// The Vexscan scanner alone, of 0.05 Hz, with no LED counted and no tip reported.
const char kScannerOnly[] =
    "<KArchiveXML version=\"2.0\">\n<MaxScanningRateInHz>0.05</MaxScanningRateInHz>\n"
    "<TotalNumberOfLeds>0</TotalNumberOfLeds>\n<ActiveCameraSerialNumber>C-1"
    "</ActiveCameraSerialNumber>\n<ActiveProbeSerialNumber>V-0731</ActiveProbeSerialNumber>\n"
    "<VexscanCameraSerialNumber/>\n<ConnectedCameraSerialNumbers>\n<value0>C-1</value0>\n"
    "</ConnectedCameraSerialNumbers>\n<ConnectedHalcyList/>\n<ConnectedVexscanProbeList>\n"
    "<value0>V-0731</value0>\n</ConnectedVexscanProbeList>\n</KArchiveXML>";

void SetValue(HKEY key, const char16_t* name, const std::u16string& value) {
  ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>((value.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
}

// An installed server program that ends at once: the simulator serves instead.
void InstallServerProgram() {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tarvik\\Orbis", 0, nullptr, 0,
                            KEY_READ | KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  SetValue(key, u"InstallPath", u"/bin/true");
  SetValue(key, u"Version", u"7.1");
  SetValue(key, u"BuildNumber", u"7.1.2044");
  RegCloseKey(key);
}

OrbisNetworkSettings Loopback(const ocmmsim::Simulator& server) {
  OrbisNetworkSettings network;
  network.requestGroup = "127.0.0.1";
  network.discoveryPort = server.discoveryPort();
  network.replyGroup = "";
  network.primaryPort = server.primaryPort();
  network.secondaryPort = server.secondaryPort();
  network.routerAddress = "127.0.0.1";
  network.routerPort = server.routerPort();
  return network;
}

class OcmmDiagnosticsPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    InstallServerProgram();
    ocmmsim::Config config;
    config.reportStates = true;
    config.hardwareOnConnect = kHardware;
    server = std::make_unique<ocmmsim::Simulator>(config);
    ASSERT_TRUE(server->Start());
    const OrbisNetworkSettings network = Loopback(*server);
    MOcmmDriver::SetCommunicationFactory(
        [network](IThreadErrorHandler* threads, IRecoverableErrorHandler* recoverable) {
          return std::unique_ptr<IOcmmCommunication>(
              std::make_unique<MOcmmCommunication>(threads, recoverable, network));
        });
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_OCMM_DRIVER), S_OK);
    CComPtr<IUnknown> factory;
    CComClassFactory::Create(&platform::ThisModule(),
                             &CComCreator<CComObject<CCoMOcmmDriver>>::CreateInstance,
                             IID_IUnknown, reinterpret_cast<void**>(&factory));
    ASSERT_TRUE(factory);
    ASSERT_EQ(CoRegisterClassObject(CLSID_CCoMOcmmDriver, factory, CLSCTX_LOCAL_SERVER,
                                    REGCLS_MULTIPLEUSE, &classCookie),
              S_OK);
    ServeControls();
    if (HasFatalFailure()) return;
    persistence = platform::MapPath(u"C:\\profiles\\");
    std::filesystem::create_directories(persistence);
    api = Api();
    ASSERT_TRUE(api);
    Connect();
    ASSERT_EQ(host.Create(u"Quorin.Localiser.Ocmm.Ctrls.Diagnostics.1", {0, 0, 652, 378}),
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
    if (classCookie) CoRevokeClassObject(classCookie);
    MOcmmDriver::SetCommunicationFactory(nullptr);
    server.reset();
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
  // A stored profile naming the optical-CMM driver and the null scanner, with their documents.
  void Connect() {
    apiclient::WriteProfile(persistence + "ocmm.profile", "{2D1ACC82-F402-4B4E-82F1-041AD31A16B3}",
                            apiclient::kNoScanner);
    CComPtr<IProfileStore> store;
    ASSERT_EQ(api->GetProfileStore(&store, nullptr), S_OK);
    profile.Release();
    ASSERT_EQ(store->LoadProfile(CComBSTR(u"ocmm"), &profile, nullptr), S_OK);
    const std::pair<ProfileSettingsType, CComBSTR> documents[] = {
        {LocaliserConnectionSettings, Document(MOcmmConnectionSettings())},
        {LocaliserReadySettingsForScanning, Document(MOcmmMeasurementSettings(true, false))},
        {LocaliserReadySettingsForTactile, Document(MOcmmMeasurementSettings(false, false))},
        {LocaliserMeasurementSettingsForScanning, Document(MOcmmMeasurementSettings(true, true))},
        {LocaliserMeasurementSettingsForTactile, Document(MOcmmMeasurementSettings(false, true))},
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
  void Show() {
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_OnSelected, {}), S_OK);
    ASSERT_EQ(host.Call(DISPID_QuorinConfigCtrl_SetQuorinApi, {controls_test::Unknown(api)}),
              S_OK);
  }
  void ExpectTheFirstReport() {
    EXPECT_EQ(Text(211), "7.1.2044") << "the server program's build";
    EXPECT_EQ(Text(208), "C-1 C-2 ");
    EXPECT_EQ(Text(206), "V-0731");
    EXPECT_EQ(Text(215), "200 Hz");
    EXPECT_EQ(Text(207), "H-17");
    EXPECT_EQ(Text(213), "11");
    EXPECT_EQ(Text(217), "3.0 mm");
    EXPECT_EQ(Text(214), "24");
  }
  std::string Text(int id) { return ui::TextOf(ui::Find(page, id)); }
  bool ErrorShown() { return IsWindowVisible(ui::Find(page, 201)); }

  std::unique_ptr<ocmmsim::Simulator> server;
  DWORD classCookie = 0;
  std::unique_ptr<controlsstandin::ControlsStandIn> controls;
  std::string persistence;
  CComPtr<IQuorinApi> api;
  CComPtr<IProfile> profile;
  ui::UiDriver driver;
  ControlHost host{QUORIN_OCMM_CTRLS_LIBRARY, 660, 386};
  HWND page = nullptr;
};

TEST_F(OcmmDiagnosticsPage, ShowsTheOpticalCmmAndFollowsTheConnection) {
  Show();
  ASSERT_FALSE(ErrorShown()) << Text(201);
  EXPECT_FALSE(Text(204).empty()) << "the driver's version";
  EXPECT_FALSE(Text(205).empty()) << "the driver's description";
  ExpectTheFirstReport();
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 213)));
  host.Snapshot("ocmm_diagnostics_connected");

  ASSERT_EQ(api->Disconnect(nullptr), S_OK);
  // The states the API posts on its way down may show other failures first.
  EXPECT_TRUE(ui::PumpUntil(
      [&] { return ErrorShown() && Text(201) == "No connection with the driver."; }))
      << Text(201);
  for (int id : {202, 204, 213, 222, 223}) EXPECT_FALSE(IsWindowVisible(ui::Find(page, id))) << id;
  EXPECT_FALSE(IsWindowVisible(ui::Find(page, 224))) << "never shown";
  host.Snapshot("ocmm_diagnostics_error");

  Connect();
  EXPECT_TRUE(ui::PumpUntil([&] { return !ErrorShown(); })) << "a later update clears it";
  ExpectTheFirstReport();
  EXPECT_TRUE(IsWindowVisible(ui::Find(page, 213)));
}

TEST_F(OcmmDiagnosticsPage, SelectedAgainItShowsTheServersNewReport) {
  Show();
  ASSERT_FALSE(ErrorShown()) << Text(201);
  ExpectTheFirstReport();
  server->SendHardwareConfigChanged(kScannerOnly);
  // Deselected, the handle is given back; selected again, it is acquired again and read.
  EXPECT_TRUE(ui::PumpUntil([&] {
    host.Call(DISPID_QuorinConfigCtrl_OnDeselected, {});
    host.Call(DISPID_QuorinConfigCtrl_OnSelected, {});
    return Text(207) == "-";
  })) << Text(207);
  EXPECT_FALSE(ErrorShown()) << Text(201);
  EXPECT_EQ(Text(206), "V-0731");
  EXPECT_EQ(Text(215), "-") << "0.05 Hz";
  EXPECT_EQ(Text(213), "-") << "no tip reported";
  EXPECT_EQ(Text(217), "-");
  EXPECT_EQ(Text(214), "-") << "no LED";
  EXPECT_EQ(Text(208), "C-1 ");
  host.Snapshot("ocmm_diagnostics_scanner_only");
}

// The page of the hardware configuration dialog: the parent of its "Driver Information" box.
HWND FindPage(HWND dialog) {
  return controls_test::FindPageHolding(dialog, 202, "Driver Information");
}

class OcmmHardwareDialog : public OcmmDiagnosticsPage {
 protected:
  // With the scanner families, which name the profile's null scanner.
  void ServeControls() override {
    ASSERT_EQ(Register(QUORIN_CTRLS_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_SCANNER_FAMILIES), S_OK);
  }
};

TEST_F(OcmmHardwareDialog, TheLocalisersDiagnosticsPageShowsTheOpticalCmm) {
  controls_test::ExpectHardwareDialog(api, profile, driver, [&](HWND dialog) {
    EXPECT_TRUE(ui::PumpUntil([&] {
      page = FindPage(dialog);
      return page && IsWindowVisible(page) && Text(213) == "11";
    })) << ui::DumpTree(dialog);
    if (!page) return false;
    EXPECT_FALSE(ErrorShown()) << Text(201);
    ExpectTheFirstReport();
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(dialog, "ocmm_hardware_configuration", &reason))
        << reason;
    return true;
  });
}

}  // namespace

#endif
