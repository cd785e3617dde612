// Device loss on the hand-held road, through the API's COM interfaces only, as a client meets
// it: the simulators gone in the middle of a patch (the arm and the scanner controller
// together, each alone) or of a tactile run (the arm), each closing every connection as its
// process's end would and answering no more. The API reports the loss (the connection state,
// its event and a spontaneous error) within kLossBound; no cycle comes as a good one after it
// (each line once, points only on the lines of frames taken before the loss; poses without a
// line have none); Disconnect returns within kDisconnectBound; Connect to the simulators started
// again in the same process scans again on the scene's true object. Each test runs in a process
// of its own whose exit status the test runner checks (a crash or a sanitizer report at exit
// fails it); one client lets go of the API without Disconnect or ReleaseApi.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/QuorinApi/root/tests/support/apiclient.h"
#include "harness/scene/scene_accuracy.h"
#include "harness/scene/scene_api_scan.h"
#include "harness/scene/tests/support/apievents.h"
#include "platform/testing/sanitizers.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kImagesPerSecond = sanitizers::kAddress ? 5 : 10;
constexpr double kPatchSeconds = 2.1;
// How long the arm driver waits for a scanner's trigger before it calls the arm lost: an arm
// that has gone without a word looks like a scanner that has stopped triggering.
constexpr DWORD kNoDataLimitMs = 2000;
// From the simulators' end to the loss shown by the state, its event and the error (7.2 s
// measured with the arm alone gone: the no-data limit, then the driver's error records).
constexpr auto kLossBound = 10s;
// Of Disconnect after the loss: the scanner driver's capture thread waits up to 10 s for an
// image before it looks at its stop request.
constexpr auto kDisconnectBound = 12s;

enum class Lost { kBoth, kArm, kScanner };

const char* Name(Lost lost) {
  switch (lost) {
    case Lost::kBoth: return "both simulators";
    case Lost::kArm: return "the arm simulator";
    case Lost::kScanner: return "the scanner controller simulator";
  }
  return "";
}

class DeviceLoss : public testing::TestWithParam<Lost> {
 protected:
  using Facet = scene::ApiScan::Facet;

  DeviceLoss()
      : m_scene(std::make_shared<scene::Scene>(*scene::Scene::Named("sphere"))),
        m_scan(m_scene, kImagesPerSecond) {}

  void SetUp() override {
    m_scan.road().SetNoDataLimit(kNoDataLimitMs);
    std::string reason;
    ASSERT_TRUE(m_scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                              QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                             &reason))
        << reason;
    ASSERT_NO_FATAL_FAILURE(m_events.Advise(m_scan.api()));
  }
  void TearDown() override { m_events.Unadvise(); }

  // The connected road's armed facet.
  Facet ConnectAndArm() {
    std::string reason;
    CComPtr<IProfile> profile = m_scan.Profile(&reason);
    EXPECT_TRUE(profile) << reason;
    if (!profile || !m_scan.Connect(profile, &reason)) {
      ADD_FAILURE() << reason;
      return nullptr;
    }
    Facet facet = m_scan.ArmedFacet(&reason);
    EXPECT_TRUE(facet) << reason;
    return facet;
  }

  // The simulators of the case end, as their processes' end would end them.
  void Kill(Lost lost) {
    if (lost != Lost::kArm) m_scan.road().controller().Stop();
    if (lost != Lost::kScanner) m_scan.road().arm().Stop();
  }

  // A patch started by the button, the loss in its middle: the loss reported within its bound.
  void LoseInAPatch(IMeasurementFacetHandheldScanning* facet, Lost lost) {
    std::string reason;
    ASSERT_TRUE(m_scan.PressWhileStreaming(scene::ApiScan::kStartButton));
    ASSERT_TRUE(m_scan.PatchStarted(facet, 0, &reason)) << reason;
    ASSERT_TRUE(m_scan.road().WaitForPulses(static_cast<std::uint32_t>(kImagesPerSecond), 20));
    const Clock::time_point killed = Clock::now();
    Kill(lost);
    m_pulsesTaken = m_scan.road().Pulses();
    EXPECT_TRUE(m_events.sink()->WaitForLoss(killed + kLossBound))
        << Name(lost) << ": the error state's event and a spontaneous error";
    ConnectionState state = ConnectionStateConnected;
    EXPECT_EQ(m_scan.api()->GetConnectionState(&state, nullptr), S_OK);
    EXPECT_EQ(state, ConnectionStateError);
    EXPECT_EQ(scene::ApiScan::State(facet), DeviceStateError);
    EXPECT_FALSE(m_events.sink()->error().empty());
  }

  // What the patch delivered: each line once; points only on the lines of frames taken before
  // the loss (a pose without a line, or a line after it, has none).
  void ExpectNoGoodCycleAfterTheLoss(IMeasurementFacetHandheldScanning* facet) {
    scene::ScanRun run;
    std::string reason;
    ASSERT_TRUE(scene::ApiScan::RetrieveAll(facet, 0, 0, &run.cycles, &reason)) << reason;
    std::set<ULONG> lines;
    for (const scene::ScanCycle& cycle : run.cycles) {
      if (cycle.number == scene::ScanRun::kNoLine || cycle.number > m_pulsesTaken) {
        EXPECT_TRUE(cycle.points.empty()) << "cycle " << cycle.number << " after the loss";
      }
      if (cycle.number != scene::ScanRun::kNoLine) {
        EXPECT_TRUE(lines.insert(cycle.number).second) << "line " << cycle.number << " twice";
      }
    }
  }

  void DisconnectInTime() {
    const Clock::time_point begun = Clock::now();
    std::string reason;
    EXPECT_TRUE(m_scan.Disconnect(&reason)) << reason;
    EXPECT_LT(Clock::now() - begun, kDisconnectBound);
  }

  // The simulators started again, Connect, and a patch whose points lie on the true sphere.
  void ScanAgain() {
    std::string reason;
    ASSERT_TRUE(m_scan.road().Start(&reason)) << reason;
    Facet facet = ConnectAndArm();
    ASSERT_TRUE(facet);
    const ULONG released = m_scan.Patch(facet, kPatchSeconds, &reason);
    ASSERT_GT(released, 0u) << reason;
    scene::ScanRun run;
    run.ends.push_back(released);
    ASSERT_TRUE(scene::ApiScan::RetrieveAll(facet, 1, released, &run.cycles, &reason)) << reason;
    EXPECT_EQ(run.OutOfOrder(), 0u);
    EXPECT_EQ(run.Lost(), 0u);
    std::vector<scene::Vec3> points;
    for (const scene::ScanCycle& cycle : run.cycles) {
      for (const ScanPoint3D& p : cycle.points) {
        points.push_back({p.position[0], p.position[1], p.position[2]});
      }
    }
    ASSERT_GT(points.size(), 1000u) << "the patch crossed the sphere";
    const scene::Accuracy accuracy = scene::JudgeScan(m_scene->object(), points);
    EXPECT_TRUE(accuracy.Within()) << accuracy.Text();
  }

  scene::Apartment m_apartment;
  std::shared_ptr<const scene::Scene> m_scene;
  scene::ApiScan m_scan;
  apievents::Subscription m_events;
  std::uint32_t m_pulsesTaken = 0;
};

TEST_P(DeviceLoss, InAPatchIsReportedAndAConnectionToTheSimulatorsStartedAgainScansTheSphere) {
  Facet facet = ConnectAndArm();
  ASSERT_TRUE(facet);
  ASSERT_NO_FATAL_FAILURE(LoseInAPatch(facet, GetParam()));
  ASSERT_NO_FATAL_FAILURE(ExpectNoGoodCycleAfterTheLoss(facet));
  facet.Release();
  // A simulator that stayed ends too: the road starts both again on new ports.
  m_scan.road().Stop();
  DisconnectInTime();
  ScanAgain();
  std::string reason;
  EXPECT_TRUE(m_scan.Disconnect(&reason)) << reason;
}

INSTANTIATE_TEST_SUITE_P(Simulators, DeviceLoss,
                         testing::Values(Lost::kBoth, Lost::kArm, Lost::kScanner));

// The arm gone in the middle of a tactile run (the arm streaming, a button press a touch): the
// loss reported, no cycle after it, Disconnect in time, and each press of a connection to the
// arm started again gives its cycle.
TEST_F(DeviceLoss, InATactileRunIsReportedAndAConnectionToTheArmStartedAgainTakesThePresses) {
  const auto connectTactile = [&] {
    std::string reason;
    CComPtr<IProfile> profile = m_scan.road().LoadTactileProfile(m_scan.api(), &reason);
    ASSERT_TRUE(profile) << reason;
    ASSERT_TRUE(m_scan.Connect(profile, &reason)) << reason;
  };
  const auto pressTakesACycle = [&](IMeasurementFacetHandheldTactile* facet) {
    ASSERT_TRUE(m_scan.PressWhileStreaming(0));
    CComPtr<ICycleTactile> cycle;
    ASSERT_EQ(facet->RetrieveTriggerCycle(5000, &cycle, nullptr), S_OK);
    EXPECT_TRUE(cycle) << "a press, a cycle";
  };
  ASSERT_NO_FATAL_FAILURE(connectTactile());
  CComQIPtr<IMeasurementFacetHandheldTactile> facet;
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_scan.api(), facet));
  ASSERT_NO_FATAL_FAILURE(pressTakesACycle(facet));

  const Clock::time_point killed = Clock::now();
  Kill(Lost::kArm);
  EXPECT_TRUE(m_events.sink()->WaitForLoss(killed + kLossBound));
  ConnectionState state = ConnectionStateConnected;
  EXPECT_EQ(m_scan.api()->GetConnectionState(&state, nullptr), S_OK);
  EXPECT_EQ(state, ConnectionStateError);
  CComPtr<ICycleTactile> after;
  ASSERT_EQ(facet->RetrieveTriggerCycle(500, &after, nullptr), S_OK);
  EXPECT_FALSE(after) << "no cycle after the loss";
  facet.Release();
  m_scan.road().Stop();
  DisconnectInTime();

  std::string reason;
  ASSERT_TRUE(m_scan.road().Start(&reason)) << reason;
  ASSERT_NO_FATAL_FAILURE(connectTactile());
  ASSERT_NO_FATAL_FAILURE(apiclient::StartTactileFacet(m_scan.api(), facet));
  for (int press = 0; press < 3; ++press) ASSERT_NO_FATAL_FAILURE(pressTakesACycle(facet));
  EXPECT_EQ(facet->Stop(nullptr), S_OK);
  facet.Release();
  EXPECT_TRUE(m_scan.Disconnect(&reason)) << reason;
}

// A client that lets go of its last reference after the loss, without Disconnect or
// ReleaseApi: the process still ends cleanly (the runner checks its exit).
TEST_F(DeviceLoss, AClientThatNeverDisconnectsNorReleasesTheApiAfterTheLossExitsCleanly) {
  Facet facet = ConnectAndArm();
  ASSERT_TRUE(facet);
  ASSERT_NO_FATAL_FAILURE(LoseInAPatch(facet, Lost::kBoth));
  facet.Release();
  m_events.Unadvise();
  m_scan.Abandon();
}

}  // namespace
