// The hand-held scan of the scene with a FARO arm end to end, through the API's COM interfaces
// only: the QuorinApi library, the FARO driver, the scanner service and the line-scanner driver
// registered as a client's machine has them, a profile of the FARO driver and the line scanner,
// Connect to FARO's arm server stand-in following the scene's path and to the scanner controller
// simulator rendering it on loopback, the hand-held scanning facet against the qualification
// the scene wrote, a patch started and stopped with the arm's buttons, and every scanner frame
// triggering the arm in its external capture. The points must lie on the sphere.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "harness/scene/scene_api_scan.h"
#include "harness/scene/scene_faro_handheld.h"
#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/chars/utf.h"
#include "platform/com/module.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/faroarm/faroarm_model.h"
#include "simulators/scene/scene_fit.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

using Clock = std::chrono::steady_clock;

// Frames a second: inside the 20-80 Hz the FARO driver takes an external trigger at, and one
// the scanner's extraction keeps up with on a machine that runs other tests beside this one.
constexpr double kImagesPerSecond = 25;
constexpr double kPatchSeconds = 2.1;  // longer than one sweep: a patch crosses the sphere

template <class Done>
bool Eventually(Done done, std::chrono::seconds bound = std::chrono::seconds(10)) {
  const auto deadline = Clock::now() + bound;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FaroHandheldScan : public ::testing::Test {
 protected:
  using Facet = scene::ApiScan::Facet;

  FaroHandheldScan()
      : m_scene(std::make_shared<scene::Scene>(*scene::Scene::Named("sphere"))),
        m_road(m_scene, kImagesPerSecond) {}

  void SetUp() override {
    ASSERT_TRUE(m_lifetick.registered());
    m_controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(m_controls->Served());
    for (const char* library : {QUORIN_API_LIBRARY, QUORIN_FARO_DRIVER, QUORIN_SCANNER_SERVICE,
                                QUORIN_SCANNER_DRIVER}) {
      ASSERT_TRUE(scene::RegisterDeliverable(library)) << library;
    }
    ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
    std::string reason;
    ASSERT_TRUE(m_road.Start(&reason)) << reason;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&m_api.p)),
              S_OK);
    CComPtr<IQuorinApiSettings> settings;
    ASSERT_EQ(m_api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    settings->put_PersistencePath(
        CComBSTR(platform::Utf8ToUtf16(m_road.persistenceFolder()).c_str()));
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->InitialiseApi(settings, &error), S_OK) << scene::ErrorText(error);
  }
  void TearDown() override {
    if (m_api) {
      m_api->Disconnect(nullptr);
      m_api->ReleaseApi(nullptr);
      m_api.Release();
    }
    m_road.Stop();
    faroarm::ArmServer::Instance().Reset();
    m_controls.reset();
  }

  // Connected, the facet configured with patches on the buttons, initialised and armed.
  Facet ConnectAndArm() {
    std::string reason;
    CComPtr<IProfile> profile = m_road.LoadProfile(m_api, &reason);
    EXPECT_TRUE(profile) << reason;
    if (!profile) return nullptr;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(m_api->Connect(profile, &error), S_OK) << scene::ErrorText(error);
    CComPtr<IUnknown> made;
    error.Release();
    EXPECT_EQ(m_api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &made, &error),
              S_OK)
        << scene::ErrorText(error);
    Facet facet;
    facet = CComQIPtr<IMeasurementFacetHandheldScanning>(made);
    CComQIPtr<IMeasurementFacetConfiguration> configuration(made);
    if (!facet || !configuration) return nullptr;
    error.Release();
    EXPECT_EQ(configuration->Configure(CComBSTR(scene::HandheldRoad::FacetSettings().c_str()),
                                       &error),
              S_OK)
        << scene::ErrorText(error);
    EXPECT_TRUE(scene::ApiScan::Rearm(facet, &reason)) << reason;
    return facet;
  }

  // A short press while the arm streams on its own: held over a few dozen of its positions.
  bool PressWhileStreaming(int button) {
    faroarm::ArmServer& arm = faroarm::ArmServer::Instance();
    const auto positions = [&](ULONG n) {
      const ULONG until = arm.EventsFired() + n;
      return Eventually([&] { return arm.EventsFired() >= until; });
    };
    m_road.SetButton(button, true);
    const bool pressed = positions(30);
    m_road.SetButton(button, false);
    return positions(30) && pressed;
  }

  // One patch by the buttons; the number of the pulse whose position shows the stop button's
  // release, with which the patch ends (0 on failure).
  ULONG Patch(IMeasurementFacetHandheldScanning* facet) {
    const std::uint32_t runs = m_road.Runs();
    EXPECT_TRUE(PressWhileStreaming(scene::FaroHandheldRoad::kStartButton));
    EXPECT_TRUE(Eventually([&] { return scene::ApiScan::State(facet) == DeviceStateMeasuring; }))
        << "the start button starts a patch";
    EXPECT_TRUE(Eventually([&] { return m_road.Runs() > runs && m_road.Pulses() >= 2; }))
        << "the scanner's frames trigger the arm";
    EXPECT_EQ(faroarm::ArmServer::Instance().MachineMode(), kFaroExternalCapture);
    EXPECT_TRUE(Eventually([&] { return m_road.PulseSpan() >= kPatchSeconds; },
                           std::chrono::seconds(60)))
        << "the scanner's frames cover the path";
    const std::uint32_t pressed = m_road.SetButton(scene::FaroHandheldRoad::kStopButton, true);
    const bool held = m_road.WaitForPulses(pressed + 3, 10);
    const std::uint32_t released = m_road.SetButton(scene::FaroHandheldRoad::kStopButton, false);
    EXPECT_TRUE(held) << "the scanner's frames go on during the stop button's press";
    EXPECT_TRUE(Eventually([&] { return scene::ApiScan::State(facet) == DeviceStateReady; }))
        << "the stop button ends the patch";
    return held ? released : 0;
  }

  // The points lie on the scene's sphere.
  void ExpectOnTheSphere(const scene::ScanRun& run) {
    std::vector<scene::Vec3> points;
    for (const scene::ScanCycle& cycle : run.cycles) {
      for (const ScanPoint3D& p : cycle.points) {
        points.push_back({p.position[0], p.position[1], p.position[2]});
      }
    }
    ASSERT_GT(points.size(), 1000u) << "the patch crossed the sphere";
    const scene::SphereFit fit = scene::FitSphere(points, m_scene->object().point());
    EXPECT_NEAR(fit.radius, m_scene->object().radius(), 0.02);
    double sum = 0;
    for (const scene::Vec3& p : points) {
      const double d = std::hypot(p[0] - fit.centre[0], p[1] - fit.centre[1], p[2] - fit.centre[2]);
      sum += (d - fit.radius) * (d - fit.radius);
    }
    EXPECT_LT(std::sqrt(sum / static_cast<double>(points.size())), 0.02) << "RMS distance";
  }

  scene::Apartment m_apartment;
  scene::LifetickClass m_lifetick;
  std::unique_ptr<controlsstandin::ControlsStandIn> m_controls;
  std::shared_ptr<const scene::Scene> m_scene;
  scene::FaroHandheldRoad m_road;
  CComPtr<IQuorinApi> m_api;
};

TEST_F(FaroHandheldScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  Facet facet = ConnectAndArm();
  ASSERT_TRUE(facet);
  const ULONG released = Patch(facet);
  ASSERT_GT(released, 0u);
  scene::ScanRun run;
  run.ends.push_back(released);
  std::string reason;
  ASSERT_TRUE(scene::ApiScan::RetrieveAll(facet, 1, released, &run.cycles, &reason)) << reason;
  EXPECT_EQ(run.OutOfOrder(), 0u) << "every frame's line once, in order, then poses only";
  EXPECT_LE(run.Lines(), m_road.Pulses()) << "no line of a frame the scanner did not take";
  EXPECT_EQ(run.Lost(), 0u) << run.cycles.size() << " cycles of " << run.Frames() << " frames, "
                            << run.Lines() << " lines";
  ExpectOnTheSphere(run);
  facet.Release();
  CComPtr<IQuorinApiError> error;
  EXPECT_EQ(m_api->Disconnect(&error), S_OK) << scene::ErrorText(error);
}

}  // namespace
