// The hand-held scan of the scene's sphere end to end with an arm's road (the FARO or the
// Romer-Cimcore one), through the API's COM interfaces only: the QuorinApi library, the arm's
// driver, the scanner service and the line-scanner driver registered as a client's machine has
// them, the road's profile, the hand-held scanning facet against the qualification the scene
// wrote, a patch started and stopped with the arm's buttons, every scanner frame triggering
// the arm. What the arm does while the driver waits for a patch is the road's own. The test's
// target names the libraries (QUORIN_API_LIBRARY, QUORIN_SCANNER_SERVICE,
// QUORIN_SCANNER_DRIVER).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "harness/scene/scene_accuracy.h"
#include "harness/scene/scene_api_scan.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/scene/scene_fit.h"

namespace armscan {

using Clock = std::chrono::steady_clock;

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

template <class Road>
class ArmHandheldScan : public ::testing::Test {
 protected:
  using Facet = scene::ApiScan::Facet;

  // driver: the arm driver's library; the road is made of the rest.
  template <class... RoadArguments>
  explicit ArmHandheldScan(const char* driver, RoadArguments&&... road)
      : m_driver(driver), m_road(std::forward<RoadArguments>(road)...) {}

  void SetUp() override {
    ASSERT_TRUE(m_lifetick.registered());
    m_controls = std::make_unique<controlsstandin::ControlsStandIn>();
    ASSERT_TRUE(m_controls->Served());
    for (const char* library :
         {QUORIN_API_LIBRARY, m_driver, QUORIN_SCANNER_SERVICE, QUORIN_SCANNER_DRIVER}) {
      ASSERT_TRUE(scene::RegisterDeliverable(library)) << library;
    }
    SetUpArm();
    if (HasFatalFailure()) return;
    std::string reason;
    ASSERT_TRUE(m_road.Start(&reason)) << reason;
    ASSERT_NO_FATAL_FAILURE(apiclient::StartApi(m_road.persistenceFolder(), m_api));
  }
  void TearDown() override {
    if (m_api) {
      m_api->Disconnect(nullptr);
      m_api->ReleaseApi(nullptr);
      m_api.Release();
    }
    m_road.Stop();
    TearDownArm();
    m_controls.reset();
  }

  // What the road's arm needs once the deliverables are registered, and once the road has
  // stopped (nothing by default).
  virtual void SetUpArm() {}
  virtual void TearDownArm() {}
  // A short press of the start button while the facet waits for a patch.
  virtual bool PressStart(IMeasurementFacetHandheldScanning* facet) = 0;
  // The arm is triggered by the scanner's frames.
  virtual void ExpectTriggeredByTheScanner() = 0;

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

  // One patch by the buttons; the number of the pulse whose position shows the stop button's
  // release, with which the patch ends (0 on failure).
  ULONG Patch(IMeasurementFacetHandheldScanning* facet) {
    const std::uint32_t runs = m_road.Runs();
    EXPECT_TRUE(PressStart(facet));
    EXPECT_TRUE(Eventually([&] { return scene::ApiScan::State(facet) == DeviceStateMeasuring; }))
        << "the start button starts a patch";
    EXPECT_TRUE(Eventually([&] { return m_road.Runs() > runs && m_road.Pulses() >= 2; }))
        << "the scanner's frames trigger the arm";
    ExpectTriggeredByTheScanner();
    EXPECT_TRUE(Eventually([&] { return m_road.PulseSpan() >= kPatchSeconds; },
                           std::chrono::seconds(60)))
        << "the scanner's frames cover the path";
    const std::uint32_t pressed = m_road.SetButton(Road::kStopButton, true);
    const bool held = m_road.WaitForPulses(pressed + 3, 10);
    const std::uint32_t released = m_road.SetButton(Road::kStopButton, false);
    EXPECT_TRUE(held) << "the scanner's frames go on during the stop button's press";
    EXPECT_TRUE(Eventually([&] { return scene::ApiScan::State(facet) == DeviceStateReady; }))
        << "the stop button ends the patch";
    return held ? released : 0;
  }

  // The points lie on the scene's sphere: the fit's radius and RMS, and the scene's accuracy
  // measures within their bounds.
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
    // Against the true surface, centre and radius.
    const scene::Accuracy accuracy = scene::JudgeScan(scene.object(), points);
    EXPECT_TRUE(accuracy.Within()) << accuracy.Text();
  }

  // A patch over the sphere by the buttons: no cycle lost or duplicated, on the sphere.
  void ScanAPatch() {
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
    EXPECT_EQ(run.Lost(), 0u) << run.cycles.size() << " cycles of " << run.Frames()
                              << " frames, " << run.Lines() << " lines";
    ExpectOnTheSphere(run);
    facet.Release();
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(m_api->Disconnect(&error), S_OK) << scene::ErrorText(error);
  }

  scene::Apartment m_apartment;
  scene::LifetickClass m_lifetick;
  std::unique_ptr<controlsstandin::ControlsStandIn> m_controls;
  const char* m_driver;
  Road m_road;
  CComPtr<IQuorinApi> m_api;
};

}  // namespace armscan
