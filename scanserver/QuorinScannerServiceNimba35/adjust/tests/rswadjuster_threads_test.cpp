// The rolling-shutter auto-adjuster on a simulated scanner whose line centre follows the width:
// the probes go 1, 2, 3 and then bisect towards 45 by the acceptance rules, the sensor keeps the
// width found with its exposure, the laser, the DLPC and the channel mode come back, and a silent,
// stopped or refusing scanner fails the search with the width it reached.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "platform/com/comobject.h"
#include "platform/com/comptr.h"
#include "platform/com/objbase.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/ccomautoadjusterrsw.h"
#include "scanserver/QuorinScannerServiceNimba35/adjust/tests/support/simulatedscanner.h"

namespace adjusttest {
namespace {

using Widths = std::vector<LONG>;
// Neither start value occurs in a search: the tests expect the laser at 50 or 63 and no probe at
// 12, so a setting that is not put back shows up.
constexpr LONG kStartIntensity = 20;
constexpr USHORT kStartWidth = 12;

class RswAdjuster : public ::testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    MakeAdjuster();
  }
  // A new adjuster, without results.
  void MakeAdjuster() {
    // COM out parameters are overwritten without releasing what they held, so both pointers are
    // emptied first; tests can then call this again for another adjuster.
    exposure.Release();
    adjuster.Release();
    CCoMAutoAdjusterRSW::_CreatorClass::CreateInstance(nullptr, IID_DIAutoAdjusterRSW,
                                                       reinterpret_cast<void**>(&adjuster));
    ASSERT_TRUE(adjuster);
    adjuster->QueryInterface(IID_DIAutoAdjusterExposureTime, reinterpret_cast<void**>(&exposure));
    ASSERT_TRUE(exposure);
  }
  void TearDown() override {
    // The members are destroyed only after TearDown, when COM is already uninitialized, so they
    // are released here.
    exposure.Release();
    adjuster.Release();
    CoUninitialize();
  }

  // Writes the fields directly, because SetIntegrationLines would record 12 in Widths() and shift
  // the probe lists that the tests compare.
  static void Prepare(SimulatedScanner& scanner) {
    scanner.Laser().intensity = kStartIntensity;
    scanner.Sensor().integrationLines = kStartWidth;
  }
  LONG Width() {
    LONG width = -1;
    EXPECT_EQ(adjuster->OptimalRollingShutterWidth(&width), S_OK);
    return width;
  }
  // Everything the run changed is back, and its capture run is gone.
  static void ExpectPutBack(SimulatedScanner& scanner) {
    // The width is left to each test, since success keeps the found one and failure restores the
    // start. Prepare sets neither channel mode nor DLPC, so 1 and true are the simulator's own
    // starting values.
    EXPECT_EQ(scanner.Laser().intensity, kStartIntensity);
    EXPECT_EQ(scanner.Laser().channelMode, 1);
    EXPECT_TRUE(scanner.Sensor().dlpc);
    LONG runs = -1;
    scanner.Store()->GetNumCaptureRun(&runs);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(scanner.Control().Holds(), 0);
  }

  CComPtr<DIAutoAdjusterRSW> adjuster;
  CComPtr<DIAutoAdjusterExposureTime> exposure;
};

TEST_F(RswAdjuster, BeforeAnyRunThereIsNoWidthAndNoExposure) {
  EXPECT_EQ(Width(), 0);
  LONG time = -1;
  // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK to tell a missing result from a
  // real 0.
  EXPECT_EQ(exposure->GetOptimalExposureTime(&time), S_FALSE);
  EXPECT_EQ(time, 0);
  double percentage = -1;
  EXPECT_EQ(exposure->GetOptimalExposurePercentage(&percentage), S_FALSE);
  EXPECT_EQ(percentage, 0.0);
  EXPECT_EQ(adjuster->OptimalRollingShutterWidth(nullptr), E_POINTER);
  EXPECT_EQ(exposure->GetOptimalExposureTime(nullptr), E_POINTER);
  EXPECT_EQ(exposure->GetOptimalExposurePercentage(nullptr), E_POINTER);
}

TEST_F(RswAdjuster, TheSearchFollowsTheAcceptanceRules) {
  struct Case {
    const char* name;
    SimCentre (*centre)(LONG width);
    Widths probes;
    LONG found;
  } cases[] = {
      {"a rejected 2 ends at 1",
       [](LONG w) { return SimCentre{w == 1 ? 100 : 50, false}; }, {1, 2}, 1},
      {"growing and unsaturated: up to 45",
       [](LONG w) { return SimCentre{100 * w, false}; }, {1, 2, 3, 24, 35, 40, 43, 44, 45}, 45},
      {"saturated beyond 20 with few points",
       [](LONG w) { return w <= 20 ? SimCentre{100 * w, false} : SimCentre{100, true}; },
       {1, 2, 3, 24, 13, 18, 21, 19, 20}, 20},
      {"saturated probes need 10 % more points",
       [](LONG w) { return SimCentre{100 * w, w > 3}; }, {1, 2, 3, 24, 35, 40, 43, 41}, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimulatedScanner scanner;
    Prepare(scanner);
    std::atomic<bool> prepared{true};
    // Runs on the line thread for each line made while a run is in the store, hence the atomic.
    // The settings must therefore be complete before the run is added and last until it is
    // removed.
    scanner.FollowWidth([&scanner, &prepared, centre = c.centre](LONG width, LONG intensity) {
      if (intensity != 50 || scanner.Laser().channelMode != 7 || scanner.Sensor().dlpc) prepared = false;
      return centre(width);
    });
    ASSERT_EQ(adjuster->Run(0), S_OK);
    EXPECT_TRUE(prepared);
    Widths probes = scanner.Sensor().Widths();
    ASSERT_FALSE(probes.empty());
    EXPECT_EQ(probes.back(), c.found);  // the width found is set last and stays
    // Drops that final setting; in the second case 45 is recorded twice, as last probe and as
    // result.
    probes.pop_back();
    EXPECT_EQ(probes, c.probes);
    EXPECT_EQ(Width(), c.found);
    EXPECT_EQ(scanner.Sensor().integrationLines, c.found);
    LONG time = 0;
    EXPECT_EQ(exposure->GetOptimalExposureTime(&time), S_OK);
    // The simulated sensor counts 10 per line and divides by 10 for the percentage, so width 45
    // gives time 450 and percentage 45.
    EXPECT_EQ(time, 10 * c.found);
    double percentage = 0;
    EXPECT_EQ(exposure->GetOptimalExposurePercentage(&percentage), S_OK);
    EXPECT_DOUBLE_EQ(percentage, c.found);
    ExpectPutBack(scanner);
  }
}

TEST_F(RswAdjuster, ADarkFirstProbeRaisesTheLaserForTheRestOfTheSearch) {
  SimulatedScanner scanner;
  Prepare(scanner);
  std::atomic<bool> brightAfterFirst{true};
  scanner.FollowWidth([&](LONG width, LONG intensity) {
    // Width 1 is seen with both intensities, and lines made before the first probe can still carry
    // the start width. As 12 is no probe, leaving it out skips no part of the search.
    if (width > 1 && width != kStartWidth && intensity != 63) brightAfterFirst = false;
    return SimCentre{intensity == 63 ? 100 * width : 0, false};
  });
  ASSERT_EQ(adjuster->Run(0), S_OK);
  EXPECT_TRUE(brightAfterFirst);
  EXPECT_EQ(Width(), 45);
  ExpectPutBack(scanner);
}

TEST_F(RswAdjuster, AFailedProbeSetsTheStartingWidthBack) {
  struct Case {
    const char* name;
    LONG refused;  // the width the sensor refuses; 0: every width
    LONG width;    // the optimal width reported
  } cases[] = {{"first probe", 1, 0}, {"later probe", 2, 1}, {"every width, so also the start", 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh adjuster per round keeps the width 1 of the second case out of the third, which
    // expects 0.
    MakeAdjuster();
    SimulatedScanner scanner;
    Prepare(scanner);
    scanner.Sensor().refusedWidth = c.refused;
    scanner.FollowWidth([](LONG width, LONG) { return SimCentre{100 * width, false}; });
    EXPECT_EQ(adjuster->Run(0), E_FAIL);
    // With 2 refused, the accepted 1 is still reported, although the sensor gets 12 back and the
    // exposure time stays at S_FALSE.
    EXPECT_EQ(Width(), c.width);
    EXPECT_EQ(scanner.Sensor().integrationLines, kStartWidth);
    LONG time = -1;
    EXPECT_EQ(exposure->GetOptimalExposureTime(&time), S_FALSE);
    ExpectPutBack(scanner);
  }
}

TEST_F(RswAdjuster, ASilentScannerFailsTheSearch) {
  SimulatedScanner scanner;
  Prepare(scanner);
  scanner.FollowWidth([&scanner](LONG width, LONG) {
    // The line that triggers the silence is still delivered, because MakeLines checks for silence
    // before it asks for the centre.
    if (width == 2) scanner.Silence();
    return SimCentre{100 * width, false};
  });
  EXPECT_EQ(adjuster->Run(0), E_FAIL);
  EXPECT_EQ(Width(), 0);
  ExpectPutBack(scanner);
}

TEST_F(RswAdjuster, AStoppedCaptureEndsTheSearch) {
  SimulatedScanner scanner;
  Prepare(scanner);
  std::atomic<bool> stopped{false};
  scanner.FollowWidth([&](LONG width, LONG) {
    // Several lines can arrive at width 3; the exchange lets only the first of them stop the
    // clients.
    if (width == 3 && !stopped.exchange(true)) {
      CComPtr<DICaptureStore2> store;
      scanner.Store()->QueryInterface(IID_DICaptureStore2, reinterpret_cast<void**>(&store));
      store->StopAllClients();
    }
    return SimCentre{100 * width, false};
  });
  EXPECT_EQ(adjuster->Run(0), E_FAIL);
  EXPECT_TRUE(stopped);
  ExpectPutBack(scanner);  // the forced stop gave the hold back
}

TEST_F(RswAdjuster, AModuleThatIsNoLineScannerModuleIsRefused) {
  SimulatedScanner scanner;
  Prepare(scanner);
  scanner.SetForeignModule();
  EXPECT_EQ(adjuster->Run(0), E_POINTER);
  EXPECT_EQ(scanner.Sensor().dlpc, true);
  EXPECT_EQ(scanner.Laser().intensity, kStartIntensity);
}

}  // namespace
}  // namespace adjusttest
