// The wizard as the Arvo driver feeds it: the component created by its ProgID, the driver
// connected to the simulated arm on loopback, the probe prepared for the qualification with the
// component, and the arm's own positions and buttons in the wizard's page: the live position is
// the simulator's frame origin, button 0 captures and button 1 deletes, and Cancel ends the run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "api/interfaces/quorinzeq.h"
#include "localisers/CoQuorinZeq/zeqresources.h"
#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/ArvoSettings/arvosettings.h"
#include "localisers/QuorinArvoServer/ccomarvodriver.h"
#include "localisers/QuorinArvoServer/quorinarvoserver.h"
#include "localisers/QuorinArvoServer/tests/support/probedatabase.h"
#include "platform/com/objbase.h"
#include "platform/files/path.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "platform/ui/gdi/font_engine.h"
#include "platform/ui/render.h"
#include "platform/ui/testing/driver.h"
#include "simulators/arvo/sim_pose.h"

namespace ui = platform::ui::testing;

namespace {

// Starts a simulated arm and follows its data through the driver into the wizard's window. This
// one description feeds the simulator, the arm files and the expected origins, so all of them
// speak of the same machine. The fixture registers the library, writes the settings and arm files,
// and only then creates, connects and resumes the driver. The wizard is modal, so the test's
// checks run in a callback while Zeq_DoCalibration waits for the window to close.
arvosim::ArmDescription Arm() {
  arvosim::ArmDescription arm;
  arm.serial = 4321;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 50.0 + j;
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  arm.blocks[3][0] = 400;
  arm.probes[0] = {0.25, -0.5, 120, 3};
  arm.probeType = kProbeHard;
  arm.probeSerial = 77;
  return arm;
}

// The arm at rest in one of two poses, which the test chooses.
class TwoPoses : public arvosim::ArmPath {
 public:
  static constexpr arvosim::JointAngles kPoses[2] = {{12.5, -30.25, 45, 60.5, -15.75, 100, 0},
                                                     {-40, 20.5, 75.25, -10, 35.5, -120.25, 0}};
  // The time is ignored: the arm holds still until the test picks the other pose, which gives the
  // display a fixed value to settle on.
  arvosim::JointAngles At(double) const override { return kPoses[pose.load()]; }
  // Atomic because the test stores a new index while the running simulator asks for poses.
  mutable std::atomic<int> pose{0};
};

template <class T>
CComBSTR Document(const T& settings) {
  // AllocSysString returns a new BSTR and Attach takes it over. Assigning it would copy the string
  // and leak the first one.
  MString text;
  EXPECT_TRUE(settings.WriteXML(text, T::kGroup));
  CComBSTR document;
  document.Attach(text.AllocSysString());
  return document;
}

// The numbers of the position display's three lines, "  X: %12.03f" and so on.
bool ShownPosition(HWND position, double xyz[3]) {
  // A blank in the format matches any run of white space, line breaks included, so one call reads
  // all three lines. Until three numbers are shown the result is false and xyz may be partly
  // filled.
  return std::sscanf(ui::TextOf(position).c_str(), " X: %lf Y: %lf Z: %lf", &xyz[0], &xyz[1], &xyz[2]) == 3;
}

class WizardOnTheArm : public arvo::testing::ArmFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(platform::gdi::SetFontEngine(platform::gdi::FontEngineKind::kFixedMetric));
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    library = LoadLibraryA(QUORIN_COQUORINZEQ_LIBRARY);
    ASSERT_NE(library, nullptr);
    using Export = HRESULT (*)();
    auto reg = reinterpret_cast<Export>(reinterpret_cast<void (*)()>(GetProcAddress(library, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    // Registration has to succeed before Create, which looks the class up by its ProgID.
    ASSERT_EQ(reg(), S_OK);

    cArvoStaticSettings settings;
    settings.ReadDataMaxTimeoutMS = 10000;  // slow machines: no spurious no-data errors
    settings.ArvoTriggering.StreamingRate = 50;
    const MString folder = cArvoStaticSettings::GetDefaultSettingsFolder();
    // The standard file functions and the arm file helpers take the mapped host path, while the
    // settings class and SetParameterFolder take the original one.
    const std::string mapped = platform::MapPath(std::u16string_view(folder, folder.GetLength()));
    std::filesystem::create_directories(mapped);
    settings.WriteToFile(cArvoStaticSettings::GetDefaultFilePath());
    // The simulator shares `path` with the fixture, so storing a pose index later moves the
    // running arm.
    StartArm(Arm(), "", true, path);
    ASSERT_TRUE(arvosim::WriteArmFiles(Arm(), mapped + "/"));
    ASSERT_TRUE(arvosim::WriteLinkConfiguration(mapped + "/", 3, 115200, 0, 500, 1));
    arvo::SetParameterFolder(folder);
    // The two numbers are the arm and probe serials from Arm() and must stay equal to them.
    ASSERT_TRUE(arvotest::WriteProbeDatabase(4321, 77));

    CComObject<CCoMArvoDriver>* made = nullptr;
    ASSERT_EQ(CComObject<CCoMArvoDriver>::CreateInstance(&made), S_OK);
    // CreateInstance hands out an object with a reference count of zero. This query takes the
    // first reference, which `driver` then owns.
    made->QueryInterface(IID_ILocaliserDriverControl, reinterpret_cast<void**>(&driver));
    ASSERT_TRUE(driver);
    ASSERT_EQ(driver->Connect(Document(MArvoConnectionSettings())), S_OK);
    ASSERT_EQ(driver->Resume(), S_OK);  // streaming: a run can be prepared
  }
  // Runs even when SetUp stopped at a failed assertion, hence the test for a null driver. The
  // probe manager and the handle go before the disconnect, and the driver goes before the base
  // fixture is torn down.
  void TearDown() override {
    probes.Release();
    handle.Release();
    if (driver) driver->Disconnect();
    driver.Release();
    ArmFixture::TearDown();
  }
  CComPtr<IQuorinZeq> Create() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(kCoQuorinZeqProgId, &clsid), S_OK);
    CComPtr<IQuorinZeq> zeq;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinZeq, reinterpret_cast<void**>(&zeq.p)),
              S_OK);
    return zeq;
  }
  // The origin of the arm's last link at rest in pose k, as the simulator computes it.
  static arvosim::Vec3 Origin(int k) { return arvosim::PoseOf(Arm(), TwoPoses::kPoses[k], 20, 20, {0, 0, 0}).origin; }

  HMODULE library = nullptr;
  std::shared_ptr<TwoPoses> path = std::make_shared<TwoPoses>();
  CComPtr<ILocaliserDriverControl> driver;
  CComPtr<IUnknown> handle;
  CComQIPtr<IArvoProbeManager> probes;
};

TEST_F(WizardOnTheArm, ThePagesShowTheArmsPositionsAndTakeItsButtons) {
  CComPtr<IQuorinZeq> zeq = Create();
  ASSERT_TRUE(zeq);
  ASSERT_EQ(driver->CreateCalibrationHandle(&handle), S_OK);
  // Assigning to a CComQIPtr queries the handle for IArvoProbeManager and leaves null if the
  // interface is not there.
  probes = handle.p;
  ASSERT_TRUE(probes);
  ASSERT_EQ(probes->LockProbeDB(VARIANT_TRUE, nullptr), S_OK);
  // From here the driver holds the component and passes it the arm's positions and buttons;
  // RestoreProbeFromCalibration at the end is the counterpart.
  ASSERT_EQ(probes->PrepareProbeForCalibration(0, zeq, nullptr), S_OK);
  LONG initialised = 0;
  EXPECT_EQ(zeq->Zeq_IsInitialized(&initialised), S_OK);
  EXPECT_EQ(initialised, 1) << "the driver initialised the wizard from its settings folder";

  ui::UiDriver uiDriver;
  // Must be set up before Zeq_DoCalibration, since that call returns only after the wizard has
  // closed.
  uiDriver.OnModal([&](HWND d) {
    EXPECT_EQ(ui::TextOf(ui::Find(d, IDC_WIZARD_NEXT)), "Calibrate");
    // Picks the static capture before moving on; the method in the results is checked against this
    // choice.
    ui::Click(ui::Find(d, IDC_STATIC_POINTS));
    ui::Click(ui::Find(d, IDC_WIZARD_NEXT));
    HWND count = ui::Find(d, IDC_COUNT);
    HWND position = ui::Find(d, IDC_POSITION);
    ASSERT_EQ(ui::TextOf(count).rfind("Captured points: 0/", 0), 0u) << ui::TextOf(count);
    // "Captured points: 0/" is 19 characters long, so the rest is the total, whatever the settings
    // make it.
    const std::string total = ui::TextOf(count).substr(19);

    for (int k : {0, 1}) {
      path->pose.store(k);
      const arvosim::Vec3 origin = Origin(k);
      double shown[3] = {};
      // The display rounds to three decimals, an error of up to 0.0005, and the tolerance of
      // 0.0015 leaves a little more for the way through the arm's data. Pumping keeps the page
      // repainting during the wait.
      const bool arrived = ui::PumpUntil(
          [&] {
            return ShownPosition(position, shown) && std::abs(shown[0] - origin[0]) < 1.5e-3 &&
                   std::abs(shown[1] - origin[1]) < 1.5e-3 && std::abs(shown[2] - origin[2]) < 1.5e-3;
          },
          20000);
      EXPECT_TRUE(arrived) << "pose " << k << ": " << ui::TextOf(position) << " for " << origin[0] << " "
                           << origin[1] << " " << origin[2];
    }
    std::string reason;
    EXPECT_TRUE(platform::ui::SnapshotWindow(d, "zeq_arvo_position", &reason)) << reason;

    // The button stays down until the count has changed, so the press cannot fall between two
    // streamed records.
    ASSERT_TRUE(simulator->model().SetButton(0, true));
    EXPECT_TRUE(ui::PumpUntil([&] { return ui::TextOf(count) == "Captured points: 1/" + total; }, 20000))
        << ui::TextOf(count);
    simulator->model().SetButton(0, false);
    EXPECT_TRUE(platform::ui::SnapshotWindow(d, "zeq_arvo_captured", &reason)) << reason;
    ASSERT_TRUE(simulator->model().SetButton(1, true));
    EXPECT_TRUE(ui::PumpUntil([&] { return ui::TextOf(count) == "Captured points: 0/" + total; }, 20000))
        << ui::TextOf(count);
    simulator->model().SetButton(1, false);
    ui::Click(ui::Find(d, IDC_WIZARD_CANCEL));
  });
  // Cancelling is not a failed call: it returns S_OK, and the outcome is read from LastError.
  EXPECT_EQ(zeq->Zeq_DoCalibration(0), S_OK);
  ZeqResults results{};
  ASSERT_EQ(zeq->Zeq_GetResults(&results), S_OK);
  EXPECT_EQ(results.LastError, Zeq_USER_CANCEL);
  EXPECT_EQ(results.Method, Zeq_CONE_STATIC_CAPTURE);
  EXPECT_EQ(probes->RestoreProbeFromCalibration(nullptr), S_OK);
  EXPECT_EQ(zeq->Zeq_Terminate(), S_OK);
}

}  // namespace
