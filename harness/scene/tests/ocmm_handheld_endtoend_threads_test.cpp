// The hand-held scan of the scene with the optical CMM end to end, through the API's COM
// interfaces only: the QuorinApi library, the optical-CMM driver, the scanner service and the
// line-scanner driver registered as a client's machine has them, the driver's setting of where
// its server is naming the server simulator's loopback ports, a profile of the optical-CMM
// driver (found by its ProgID) and the line scanner, the scanner controller simulator rendering
// the scene on loopback, the hand-held scanning facet against the qualification the scene
// wrote, a patch started and stopped with the probe's buttons, and every scanner frame answered
// by the server's trigger cycle. The points must lie on the sphere.
#include <gtest/gtest.h>

#include <memory>

#include "harness/scene/scene_ocmm_handheld.h"
#include "harness/scene/tests/support/armhandheldscan.h"

namespace {

// Frames a second: the least trigger rate the driver takes by default, and one the scanner's
// extraction keeps up with on a machine that runs other tests beside it.
constexpr double kImagesPerSecond = 25;

class OcmmHandheldScan : public armscan::ArmHandheldScan<scene::OcmmHandheldRoad> {
 protected:
  OcmmHandheldScan()
      : ArmHandheldScan(QUORIN_OCMM_DRIVER,
                        std::make_shared<scene::Scene>(*scene::Scene::Named("sphere")),
                        kImagesPerSecond) {}

  // A press and its short release: the release starts the patch.
  bool PressStart(IMeasurementFacetHandheldScanning* facet) override {
    m_road.SetButton(scene::OcmmHandheldRoad::kStartButton, true);
    m_road.SetButton(scene::OcmmHandheldRoad::kStartButton, false);
    return armscan::Eventually(
        [&] { return scene::ApiScan::State(facet) == DeviceStateMeasuring; });
  }

  void ExpectTriggeredByTheScanner() override {
    EXPECT_EQ(m_road.server().Subscriptions().count(0), 1u)
        << "the driver takes the server's trigger cycles";
  }
};

TEST_F(OcmmHandheldScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  ScanAPatch();
}

}  // namespace
