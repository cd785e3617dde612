// The hand-held scan of the scene with a FARO arm end to end, through the API's COM interfaces
// only: the QuorinApi library, the FARO driver, the scanner service and the line-scanner driver
// registered as a client's machine has them, a profile of the FARO driver and the line scanner,
// Connect to FARO's arm server stand-in following the scene's path and to the scanner controller
// simulator rendering it on loopback, the hand-held scanning facet against the qualification
// the scene wrote, a patch started and stopped with the arm's buttons, and every scanner frame
// triggering the arm in its external capture. The points must lie on the sphere.
#include <gtest/gtest.h>

#include <memory>

#include "harness/scene/scene_faro_handheld.h"
#include "harness/scene/tests/support/armhandheldscan.h"
#include "localisers/QuorinFaroDriver/faroarmserver.h"
#include "platform/com/module.h"
#include "simulators/faroarm/faroarm_model.h"

extern "C" CAtlModule* FaroArmSimulatorModule();

namespace {

// Frames a second: inside the 20-80 Hz the FARO driver takes an external trigger at, and one
// the scanner's extraction keeps up with on a machine that runs other tests beside this one.
constexpr double kImagesPerSecond = 25;

class FaroHandheldScan : public armscan::ArmHandheldScan<scene::FaroHandheldRoad> {
 protected:
  FaroHandheldScan()
      : ArmHandheldScan(QUORIN_FARO_DRIVER,
                        std::make_shared<scene::Scene>(*scene::Scene::Named("sphere")),
                        kImagesPerSecond) {}

  void SetUpArm() override {
    ASSERT_EQ(FaroArmSimulatorModule()->RegisterServer(platform::ServerKind::LocalServer), S_OK);
  }
  void TearDownArm() override { faroarm::ArmServer::Instance().Reset(); }

  // A short press while the arm streams on its own: held over a few dozen of its positions.
  bool PressStart(IMeasurementFacetHandheldScanning*) override {
    faroarm::ArmServer& arm = faroarm::ArmServer::Instance();
    const auto positions = [&](ULONG n) {
      const ULONG until = arm.EventsFired() + n;
      return armscan::Eventually([&] { return arm.EventsFired() >= until; });
    };
    m_road.SetButton(scene::FaroHandheldRoad::kStartButton, true);
    const bool pressed = positions(30);
    m_road.SetButton(scene::FaroHandheldRoad::kStartButton, false);
    return positions(30) && pressed;
  }

  void ExpectTriggeredByTheScanner() override {
    EXPECT_EQ(faroarm::ArmServer::Instance().MachineMode(), kFaroExternalCapture);
  }
};

TEST_F(FaroHandheldScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  ScanAPatch();
}

}  // namespace
