// The hand-held scan of the scene with a Romer-Cimcore arm end to end, through the API's COM
// interfaces only: the QuorinApi library, the Romer-Cimcore driver, the scanner service and the
// line-scanner driver registered as a client's machine has them, the WinRDS stand-in installed
// where the driver looks for it and following the scene's path, a profile of the Romer-Cimcore
// driver and the line scanner, the scanner controller simulator rendering the scene on
// loopback, the hand-held scanning facet against the qualification the scene wrote, a patch
// started and stopped with the arm's buttons, and every scanner frame triggering the arm's
// scan. The points must lie on the sphere.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "harness/scene/scene_api_scan.h"
#include "harness/scene/scene_cimcore_handheld.h"
#include "platform/chars/utf.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/scene/scene_fit.h"

namespace {

using Clock = std::chrono::steady_clock;

// Frames a second: inside the 20-60 Hz the Romer-Cimcore driver takes an external trigger at,
// and one the scanner's extraction keeps up with on a machine that runs other tests beside it.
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

class CimcoreHandheldScan : public ::testing::Test {
 protected:
  using Facet = scene::ApiScan::Facet;

  CimcoreHandheldScan() : m_road("sphere", kImagesPerSecond) {}

  void SetUp() override {
    ASSERT_TRUE(m_lifetick.registered());
    m_controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(m_controls->Served());
    for (const char* library : {QUORIN_API_LIBRARY, QUORIN_CIMCORE_DRIVER, QUORIN_SCANNER_SERVICE,
                                QUORIN_SCANNER_DRIVER}) {
      ASSERT_TRUE(scene::RegisterDeliverable(library)) << library;
    }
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

  // A short press while the driver polls the arm: held over a few of its polls, or until the
  // press has started a patch (from when the library scans and the driver polls no more).
  bool PressWhilePolling(IMeasurementFacetHandheldScanning* facet, int button) {
    const auto polls = [&](int n) {
      const int until = m_road.sim().Calls("RDS_WaitAndRecordOnProbeFunctionEx") + n;
      return Eventually([&] {
        return m_road.sim().Calls("RDS_WaitAndRecordOnProbeFunctionEx") >= until ||
               scene::ApiScan::State(facet) == DeviceStateMeasuring;
      });
    };
    m_road.SetButton(button, true);
    const bool pressed = polls(3);
    m_road.SetButton(button, false);
    return polls(3) && pressed;
  }

  // One patch by the buttons; the number of the pulse whose position shows the stop button's
  // release, with which the patch ends (0 on failure).
  ULONG Patch(IMeasurementFacetHandheldScanning* facet) {
    const std::uint32_t runs = m_road.Runs();
    EXPECT_TRUE(PressWhilePolling(facet, scene::CimcoreHandheldRoad::kStartButton));
    EXPECT_TRUE(Eventually([&] { return scene::ApiScan::State(facet) == DeviceStateMeasuring; }))
        << "the start button starts a patch";
    EXPECT_TRUE(Eventually([&] { return m_road.Runs() > runs && m_road.Pulses() >= 2; }))
        << "the scanner's frames trigger the arm";
    EXPECT_NE(m_road.sim().ScanMode(), 0) << "the library scans on the trigger";
    EXPECT_TRUE(Eventually([&] { return m_road.PulseSpan() >= kPatchSeconds; },
                           std::chrono::seconds(60)))
        << "the scanner's frames cover the path";
    const std::uint32_t pressed = m_road.SetButton(scene::CimcoreHandheldRoad::kStopButton, true);
    const bool held = m_road.WaitForPulses(pressed + 3, 10);
    const std::uint32_t released =
        m_road.SetButton(scene::CimcoreHandheldRoad::kStopButton, false);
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
    const scene::Scene& scene = m_road.scene();
    const scene::SphereFit fit = scene::FitSphere(points, scene.object().point());
    EXPECT_NEAR(fit.radius, scene.object().radius(), 0.02);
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
  scene::CimcoreHandheldRoad m_road;
  CComPtr<IQuorinApi> m_api;
};

TEST_F(CimcoreHandheldScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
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
