// The hand-held scan of the scene with a Romer-Cimcore arm end to end, through the API's COM
// interfaces only: the QuorinApi library, the Romer-Cimcore driver, the scanner service and the
// line-scanner driver registered as a client's machine has them, the WinRDS stand-in installed
// where the driver looks for it and following the scene's path, a profile of the Romer-Cimcore
// driver and the line scanner, the scanner controller simulator rendering the scene on
// loopback, the hand-held scanning facet against the qualification the scene wrote, a patch
// started and stopped with the arm's buttons, and every scanner frame triggering the arm's
// scan. The points must lie on the sphere.
#include <gtest/gtest.h>

#include "harness/scene/scene_cimcore_handheld.h"
#include "harness/scene/tests/support/armhandheldscan.h"

namespace {

// Frames a second: inside the 20-60 Hz the Romer-Cimcore driver takes an external trigger at,
// and one the scanner's extraction keeps up with on a machine that runs other tests beside it.
constexpr double kImagesPerSecond = 25;

class CimcoreHandheldScan : public armscan::ArmHandheldScan<scene::CimcoreHandheldRoad> {
 protected:
  CimcoreHandheldScan() : ArmHandheldScan(QUORIN_CIMCORE_DRIVER, "sphere", kImagesPerSecond) {}

  // A short press while the driver polls the arm: held over a few of its polls, or until the
  // press has started a patch (from when the library scans and the driver polls no more).
  bool PressStart(IMeasurementFacetHandheldScanning* facet) override {
    const auto polls = [&](int n) {
      const int until = m_road.sim().Calls("RDS_WaitAndRecordOnProbeFunctionEx") + n;
      return armscan::Eventually([&] {
        return m_road.sim().Calls("RDS_WaitAndRecordOnProbeFunctionEx") >= until ||
               scene::ApiScan::State(facet) == DeviceStateMeasuring;
      });
    };
    m_road.SetButton(scene::CimcoreHandheldRoad::kStartButton, true);
    const bool pressed = polls(3);
    m_road.SetButton(scene::CimcoreHandheldRoad::kStartButton, false);
    return polls(3) && pressed;
  }

  void ExpectTriggeredByTheScanner() override {
    EXPECT_NE(m_road.sim().ScanMode(), 0) << "the library scans on the trigger";
  }
};

TEST_F(CimcoreHandheldScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  ScanAPatch();
}

}  // namespace
