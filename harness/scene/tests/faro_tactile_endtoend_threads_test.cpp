// The FARO arm's tactile road on the scene end to end, through the API's COM interfaces only:
// the QuorinApi library and the FARO driver registered as a client's machine has them, FARO's
// arm server stand-in playing the scene's tactile path (the probe's ball resting on the object's
// surface at each touch while the measure button is clicked), a profile naming the FARO driver
// and no scanner, Connect, a probe chosen through FARO's selection dialog on the calibration
// handle's helper window, and the tactile facet's trigger cycles. A second driver is refused the
// arm while the API holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "framework/driverfw/tests/support/eventsink.h"
#include "harness/scene/tests/support/tactiletouches.h"
#include "localisers/FaroSettings/farosettings.h"
#include "localisers/interfaces/quorinfarodriver.h"
#include "platform/chars/utf.h"
#include "platform/com/module.h"
#include "platform/com/objbase.h"
#include "platform/files/root.h"
#include "platform/oleaut/ccombstr.h"
#include "platform/resources/module.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/window.h"
#include "simulators/faroarm/faroarm_model.h"
#include "simulators/scene/scene_tactile.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

using apiclient::Document;
using apiclient::kNoScanner;
using apiclient::Message;
using apiclient::Register;

// The green button (bit value 2) is the measure button of the default connection settings.
constexpr LONG kMeasureButton = 2;
// {4F6BABBA-B8B5-41EE-962B-C24D41D9B4DE}: the API's handle of the localiser's calibration.
constexpr GUID kCalibrationHandleId = {
    0x4F6BABBA, 0xB8B5, 0x41EE, {0x96, 0x2B, 0xC2, 0x4D, 0x41, 0xD9, 0xB4, 0xDE}};
constexpr char kFaroDriver[] = "{339BFD9F-821B-4E97-A851-3347FDFB4C25}";

faroarm::Matrix MatrixOf(const scene::Rigid& pose) {
  faroarm::Matrix m{};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m[static_cast<size_t>(4 * r + c)] = pose.rotation[r][c];
    m[static_cast<size_t>(4 * r + 3)] = pose.translation[r];
  }
  m[15] = 1;
  return m;
}

// The results the helper window posts to the requesting window.
struct Posted {
  WPARAM id;
  LONG value;
};
std::vector<Posted>& PostedResults() {
  static std::vector<Posted> results;
  return results;
}
LRESULT CALLBACK RequesterProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER) {
    PostedResults().push_back({wParam, static_cast<LONG>(lParam)});
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}
HWND MakeRequester() {
  WNDCLASSEXW type{};
  type.cbSize = sizeof(type);
  type.lpfnWndProc = RequesterProc;
  type.lpszClassName = u"FaroRoadRequester";
  RegisterClassExW(&type);
  return CreateWindowExW(0, u"FaroRoadRequester", u"", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                         nullptr, nullptr, nullptr, nullptr);
}

class FaroTactileRoad : public ::testing::Test {
 protected:
  FaroTactileRoad() : m_scene(*scene::Scene::Named("sphere")) {}

  void SetUp() override {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    ASSERT_EQ(Register(QUORIN_API_LIBRARY), S_OK);
    ASSERT_EQ(Register(QUORIN_FARO_DRIVER), S_OK);
    ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
    m_controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(m_controls->Served());
    m_path = scene::TactilePath::Make(m_scene);
    ASSERT_TRUE(m_path);
    PlayPath();
    // The common application data folder, which holds the driver's static settings, and the
    // API's persistence folder in it.
    m_persistence = platform::RootFolder() + "/ProgramData/Quorin/FaroRoad/";
    ASSERT_TRUE(platform::EnsurePrivateFolder(m_persistence));
    StartApi();
  }
  void TearDown() override {
    if (m_api) {
      m_api->Disconnect(nullptr);
      m_api->ReleaseApi(nullptr);
      m_api.Release();
    }
    Arm().Reset();
    m_controls.reset();
    CoUninitialize();
  }

  static faroarm::ArmServer& Arm() { return faroarm::ArmServer::Instance(); }

  // The arm rests at the path's start until the path is started, then plays it; its probe is
  // not yet the path's (another ball at another length), the one the selection dialog offers
  // is.
  void PlayPath() {
    faroarm::ArmScript script;
    script.serialNumbers = {u"M00-00-00-00001", u"U08-05-12-01234"};
    script.probe.diameter = 4.0;
    script.probe.offset = {0.0, 0.0, 50.0};
    Arm().Reset(script);
    faroarm::ProbeDetails pathProbe;
    pathProbe.name = u"path ball";
    pathProbe.diameter = 2 * m_path->radius();
    pathProbe.offset = {m_path->probe().translation[0], m_path->probe().translation[1],
                        m_path->probe().translation[2]};
    Arm().SetSelectableProbe(pathProbe);
    Arm().SetSampleSource([this](double seconds) {
      m_now.store(seconds);
      const double t = std::max(0.0, seconds - m_start.load());
      faroarm::ArmSample sample;
      sample.mountPose = MatrixOf(m_path->Mount(t));
      sample.buttons = m_path->Pressed(t) ? kMeasureButton : 0;
      return sample;
    });
  }
  // The path from a little after the arm's present time; the arm's time at its end.
  double StartPath() {
    m_start.store(m_now.load() + 0.2);
    return m_start.load() + m_path->duration();
  }
  // Waits (bounded) until the arm's time has passed t.
  bool WaitForArmTime(double t) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (m_now.load() < t) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  void StartApi() { apiclient::StartApi(m_persistence, m_api); }

  // A client's profile: the FARO driver, no scanner; the arm a mouse while ready, its probe
  // measuring on the measure button's click.
  CComPtr<IProfile> Profile() {
    apiclient::WriteProfile(m_persistence + "faro.profile", kFaroDriver, kNoScanner);
    return tactiletouches::LoadProfile(m_api, u"faro", {
        {LocaliserConnectionSettings, Document(MFaroConnectionSettings())},
        {LocaliserReadySettingsForTactile, Document(MFaroMeasurementSettings(false, true))},
        {LocaliserMeasurementSettingsForTactile, Document(MFaroMeasurementSettings(false, false))},
    });
  }

  void Connect() {
    CComPtr<IProfile> profile = Profile();
    ASSERT_TRUE(profile);
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->Connect(profile, &error), S_OK) << Message(error);
  }

  // FARO's probe selection through the API's calibration handle: a helper window of the
  // driver's process for a window of ours, the request posted to it and its result awaited.
  LONG SelectProbe() {
    CComQIPtr<IQuorinApiInternal> internal(m_api.p);
    EXPECT_TRUE(internal);
    if (!internal) return 0;
    CComPtr<IUnknown> handle;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(internal->CreateHandle(kCalibrationHandleId, &handle, &error), S_OK)
        << Message(error);
    CComQIPtr<IMFaroCalibrationHandle> faro(handle);
    EXPECT_TRUE(faro) << "the FARO driver's handle";
    if (!faro) return 0;
    const HWND requester = MakeRequester();
    LONG helper = 0;
    EXPECT_EQ(faro->CreateHelperWindow(static_cast<LONG>(reinterpret_cast<LONG_PTR>(requester)),
                                       &helper),
              S_OK);
    constexpr WPARAM kRequest = 7;
    PostedResults().clear();
    EXPECT_TRUE(PostMessageW(reinterpret_cast<HWND>(static_cast<LONG_PTR>(helper)),
                             kFaroRequestProbe, kRequest, 0));
    LONG result = 0;
    EXPECT_TRUE(platform::ui::testing::PumpUntil([&] {
      for (const Posted& posted : PostedResults()) {
        if (posted.id == kRequest) result = posted.value;
      }
      return result != 0;
    }));
    PostMessageW(reinterpret_cast<HWND>(static_cast<LONG_PTR>(helper)), WM_CLOSE, 0, 0);
    DestroyWindow(requester);
    return result;
  }

  scene::Scene m_scene;
  std::optional<scene::TactilePath> m_path;
  std::atomic<double> m_now{0};
  std::atomic<double> m_start{std::numeric_limits<double>::infinity()};
  std::unique_ptr<controlsstandin::ControlsStandIn> m_controls;
  std::string m_persistence;
  CComPtr<IQuorinApi> m_api;
};

TEST_F(FaroTactileRoad, ClicksOnTheTouchesGiveTheBallsCentresAtItsRadiusOffTheSurface) {
  Connect();
  // The path's probe, chosen in FARO's dialog after its follow-up for code 11.
  Arm().ScriptSelectionCodes({11, 1});
  ASSERT_EQ(SelectProbe(), kFaroResultDone);
  EXPECT_EQ(Arm().CountCalls("ShowFollowUpDialog11"), 1u);
  EXPECT_EQ(Arm().CountCalls("ShowProbeSelectionDialog"), 2u);

  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_api, facet));

  const double end = StartPath();
  const std::vector<scene::Touch>& touches = m_path->touches();
  std::vector<CComPtr<ICycleTactile>> cycles;
  ASSERT_NO_FATAL_FAILURE(tactiletouches::RetrieveTriggerCycles(facet, touches.size(), cycles));
  ASSERT_TRUE(WaitForArmTime(end + 0.3)) << "the arm plays the whole path";
  ASSERT_NO_FATAL_FAILURE(tactiletouches::ExpectStopsWithNoCycleLeft(facet));
  ASSERT_NO_FATAL_FAILURE(tactiletouches::ExpectTipsOnTouches(cycles, *m_path, m_scene));
  facet.Release();
}

TEST_F(FaroTactileRoad, ASecondDriverIsRefusedTheArmWhileTheApiHoldsIt) {
  Connect();
  CComPtr<ILocaliserDriverControl> second;
  ASSERT_EQ(CoCreateInstance(CLSID_CCoMFaroDriver, nullptr, CLSCTX_LOCAL_SERVER,
                             IID_ILocaliserDriverControl, reinterpret_cast<void**>(&second.p)),
            S_OK);
  CComPtr<drivertest::EventSink> sink = drivertest::EventSink::Create();
  sink->Advise(second);
  EXPECT_EQ(second->Connect(nullptr), LOCALISER_E_FAILED);
  ASSERT_TRUE(sink->WaitFor(DISPID_OnError, 1));
  EXPECT_EQ(sink->Events(DISPID_OnError)[0].texts[0],
            u"Driver is busy. It may be in use by another application.");
  EXPECT_EQ(Arm().CountCalls("Open"), 1u) << "only the API's driver opened the arm";
  second.Release();
  // Once the API lets go of the arm, a driver may have it.
  ASSERT_EQ(m_api->Disconnect(nullptr), S_OK);
  ASSERT_EQ(CoCreateInstance(CLSID_CCoMFaroDriver, nullptr, CLSCTX_LOCAL_SERVER,
                             IID_ILocaliserDriverControl, reinterpret_cast<void**>(&second.p)),
            S_OK);
  EXPECT_EQ(second->Connect(nullptr), S_OK);
  EXPECT_EQ(second->Disconnect(), S_OK);
}

}  // namespace
