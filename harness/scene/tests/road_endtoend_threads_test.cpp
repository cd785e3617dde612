// The hand-held scan of the scene end to end, through the API's COM interfaces only: the
// QuorinApi library, the Arvo server, the scanner service and the line-scanner driver
// registered as a client's machine has them, a profile of the Arvo driver and the line scanner,
// Connect to the arm simulator playing the scene's path and to the scanner controller simulator
// rendering it, both on loopback, the hand-held scanning facet against the qualification the
// scene wrote, patches started and stopped with the arm's buttons, and every scanner frame
// triggering the arm as the scanner's sync output does. The points must lie on the scene's
// true object (the sphere, and in a patch each the plane and the step).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/sanitizers.h"
#include "harness/scene/scene_api_scan.h"
#include "harness/scene/scene_accuracy.h"

namespace {

// Frames a second the scanner's extraction keeps up with on a machine that runs other tests
// beside this one (an image takes about 10 ms in a release build, but the whole road needs about
// 2.4 CPU-seconds per second at 50 frames a second), so that no line is dropped; under the
// address sanitizer, the slowest rate at which the buttons' short presses still span frames.
constexpr double kImagesPerSecond = sanitizers::kAddress ? 5 : 10;
constexpr double kPatchSeconds = 2.1;  // longer than one sweep: a patch crosses the sphere

class HandheldRoadScan : public ::testing::Test {
 protected:
  using Facet = scene::ApiScan::Facet;

  explicit HandheldRoadScan(const char* sceneName = "sphere")
      : HandheldRoadScan(std::make_shared<scene::Scene>(*scene::Scene::Named(sceneName))) {}
  explicit HandheldRoadScan(std::shared_ptr<const scene::Scene> scene)
      : m_scene(std::move(scene)), m_scan(m_scene, kImagesPerSecond) {}

  void SetUp() override {
    std::string reason;
    ASSERT_TRUE(m_scan.Start({QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                              QUORIN_SCANNER_DRIVER, QUORIN_CTRLS_LIBRARY},
                             &reason))
        << reason;
  }
  void TearDown() override { m_scan.Stop(); }

  CComPtr<IProfile> Profile() {
    std::string reason;
    CComPtr<IProfile> profile = m_scan.Profile(&reason);
    EXPECT_TRUE(profile) << reason;
    return profile;
  }

  Facet ConnectAndArm(IProfile* profile) {
    std::string reason;
    EXPECT_TRUE(m_scan.Connect(profile, &reason)) << reason;
    Facet facet = m_scan.ArmedFacet(&reason);
    EXPECT_TRUE(facet) << reason;
    return facet;
  }

  // One patch by the buttons; the frame it ends with (see ApiScan::Patch).
  ULONG Patch(IMeasurementFacetHandheldScanning* facet) {
    std::string reason;
    const ULONG released = m_scan.Patch(facet, kPatchSeconds, &reason);
    EXPECT_GT(released, 0u) << reason;
    return released;
  }

  // The patch's cycles, waited for until there is one for each of its frames.
  static scene::ScanRun Retrieve(IMeasurementFacetHandheldScanning* facet, ULONG patch,
                                 ULONG frames) {
    scene::ScanRun run;
    if (frames > 0) run.ends.push_back(frames);
    std::string reason;
    EXPECT_TRUE(scene::ApiScan::RetrieveAll(facet, patch, frames, &run.cycles, &reason)) << reason;
    return run;
  }

  // What a patch delivered: its lines numbered from 1, each once and in order, then only the
  // cycles of poses without a line and without points; no line of a frame the scanner did not
  // take.
  void ExpectInOrder(const scene::ScanRun& run) {
    EXPECT_EQ(run.OutOfOrder(), 0u) << "every frame's line once, in order, then poses only";
    EXPECT_LE(run.Lines(), m_scan.road().Pulses()) << "no line of a frame the scanner did not take";
  }

  // The whole patch: in order, and a cycle for every pose up to the one showing the stop
  // button's release, which stopped it (the scanner's run ends with the frame the scanner has
  // delivered when the stop comes, so the last poses may come without their lines).
  void ExpectWholePatch(const scene::ScanRun& run, const std::string& which) {
    ExpectInOrder(run);
    EXPECT_EQ(run.Lost(), 0u) << which << ": " << run.cycles.size() << " cycles of "
                              << run.Frames() << " frames, " << run.Lines() << " lines";
  }

  // The points lie on the scene's true object: near its surface, and fits of them give its
  // geometry (the sphere's centre and radius, the plane's offset and tilt, the step's levels):
  // a constant offset of the whole scan moves the fits.
  void ExpectOnTheTrueObject(const scene::ScanRun& run) {
    std::vector<scene::Vec3> points;
    for (const scene::ScanCycle& cycle : run.cycles) {
      for (const ScanPoint3D& p : cycle.points) {
        points.push_back({p.position[0], p.position[1], p.position[2]});
      }
    }
    ASSERT_GT(points.size(), 1000u) << "the patch crossed the object";
    const scene::Accuracy accuracy = scene::JudgeScan(m_scene->object(), points);
    EXPECT_TRUE(accuracy.Within()) << accuracy.Text();
  }

  void Disconnect() {
    std::string reason;
    EXPECT_TRUE(m_scan.Disconnect(&reason)) << reason;
  }

  scene::Apartment m_apartment;
  std::shared_ptr<const scene::Scene> m_scene;
  scene::ApiScan m_scan;
};

TEST_F(HandheldRoadScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  Facet facet = ConnectAndArm(Profile());
  ASSERT_TRUE(facet);
  const ULONG released = Patch(facet);
  ASSERT_GT(released, 0u);
  const scene::ScanRun run = Retrieve(facet, 1, released);
  ExpectWholePatch(run, "the patch");
  ExpectOnTheTrueObject(run);
  facet.Release();
  Disconnect();
}

TEST_F(HandheldRoadScan, EachPatchOfOneArmingIsEndedByTheStopButtonAndDeliversItsFrames) {
  Facet facet = ConnectAndArm(Profile());
  ASSERT_TRUE(facet);
  for (ULONG patch = 1; patch <= 2; ++patch) {
    const ULONG released = Patch(facet);
    ASSERT_GT(released, 0u) << "patch " << patch;
    ASSERT_EQ(scene::ApiScan::State(facet), DeviceStateReady) << "patch " << patch;
    // The facet takes the next start button once this patch's capture run has ended, which
    // its last cycles show: the run ends with the first line after its end frame.
    const scene::ScanRun run = Retrieve(facet, patch, released);
    ExpectWholePatch(run, "patch " + std::to_string(patch));
  }
  facet.Release();
  Disconnect();
}

TEST_F(HandheldRoadScan, ADisconnectionInTheMiddleOfAPatchEndsItAndAReconnectionScansAgain) {
  CComPtr<IProfile> profile = Profile();
  Facet facet = ConnectAndArm(profile);
  ASSERT_TRUE(facet);
  std::string reason;
  ASSERT_TRUE(m_scan.PressWhileStreaming(scene::ApiScan::kStartButton));
  ASSERT_TRUE(m_scan.PatchStarted(facet, 0, &reason)) << reason;
  ASSERT_TRUE(m_scan.road().WaitForPulses(30, 20));
  ASSERT_TRUE(m_scan.Disconnect(&reason)) << reason;
  EXPECT_EQ(scene::ApiScan::State(facet), DeviceStateDisconnected)
      << "the patch ended with the connection";
  // What the patch delivered stays in order, nothing twice, no line the scanner did not take.
  ExpectInOrder(Retrieve(facet, 0, 0));

  ASSERT_TRUE(m_scan.Connect(profile, &reason)) << reason;
  ASSERT_TRUE(scene::ApiScan::Rearm(facet, &reason)) << reason;
  const ULONG released = Patch(facet);
  ASSERT_GT(released, 0u);
  const scene::ScanRun run = Retrieve(facet, 1, released);
  ExpectWholePatch(run, "the patch after the reconnection");
  ExpectOnTheTrueObject(run);
  facet.Release();
  Disconnect();
}

// The plane and the step, scanned the same way, each against its own true geometry.
class EachScene : public HandheldRoadScan, public testing::WithParamInterface<const char*> {
 protected:
  EachScene() : HandheldRoadScan(GetParam()) {}
};

TEST_P(EachScene, APatchByTheButtonsLiesOnTheScenesTrueObject) {
  Facet facet = ConnectAndArm(Profile());
  ASSERT_TRUE(facet);
  const ULONG released = Patch(facet);
  ASSERT_GT(released, 0u);
  const scene::ScanRun run = Retrieve(facet, 1, released);
  ExpectWholePatch(run, GetParam());
  ExpectOnTheTrueObject(run);
  facet.Release();
  Disconnect();
}

INSTANTIATE_TEST_SUITE_P(PlaneAndStep, EachScene, testing::Values("plane", "step"));

// The sphere on a sweep of smoothly changing speed, with a scanner that exposes its line this
// long after the trigger at which the arm takes its position: the line is seen where the
// mount's motion over the delay has taken it.
constexpr double kExposureDelay = 0.02;

class DelayedExposure : public HandheldRoadScan {
 protected:
  DelayedExposure()
      : HandheldRoadScan(std::make_shared<scene::Scene>(
            scene::Scene::Named("sphere")->WithSmoothSweep().WithExposureDelay(kExposureDelay))) {}

  // The road's velocity file made to say "no delay" (formula 0): compensation off.
  void SwitchCompensationOff() {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(m_scan.road().persistenceFolder())) {
      if (entry.path().extension() != ".svc") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const std::size_t formula = text.find("Formula: 4\r\n");
      ASSERT_NE(formula, std::string::npos) << text;
      text.replace(formula, 10, "Formula: 0");
      std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << text;
      ++files;
    }
    ASSERT_EQ(files, 1);
  }

  scene::ScanRun ScanAPatch() {
    Facet facet = ConnectAndArm(Profile());
    EXPECT_TRUE(facet);
    if (!facet) return {};
    const ULONG released = Patch(facet);
    const scene::ScanRun run = Retrieve(facet, 1, released);
    ExpectWholePatch(run, "the patch");
    facet.Release();
    Disconnect();
    return run;
  }
};

// The road writes the scene's delay into the velocity file (formula 4, its constant delay): the
// points are placed on the poses of their exposure, on the sphere.
TEST_F(DelayedExposure, WithTheScenesVelocityFileThePointsLieOnTheSphere) {
  ExpectOnTheTrueObject(ScanAPatch());
}

double Dot(const scene::Vec3& a, const scene::Vec3& b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The outward normal of the object's surface near p.
scene::Vec3 NormalAt(const scene::SceneObject& object, const scene::Vec3& p) {
  constexpr double h = 1e-4;
  scene::Vec3 n{};
  for (int k = 0; k < 3; ++k) {
    scene::Vec3 a = p, b = p;
    a[k] += h;
    b[k] -= h;
    n[k] = (object.SurfaceDistance(a) - object.SurfaceDistance(b)) / (2 * h);
  }
  return n;
}

double Rms(const std::vector<double>& values) {
  double sum = 0;
  for (double v : values) sum += v * v;
  return values.empty() ? 0 : std::sqrt(sum / static_cast<double>(values.size()));
}

// Without compensation each point is placed on the pose of its trigger: it is off the sphere by
// the mount's motion over the delay, worked out here from the scene's poses at the trigger and
// at the exposure. Moved back by that motion the points lie on the sphere, and their distances
// to it are those the motion predicts.
TEST_F(DelayedExposure, WithoutCompensationThePointsAreOffByTheMountsMotionOverTheDelay) {
  SwitchCompensationOff();
  const scene::ScanRun run = ScanAPatch();
  const std::vector<double> times = m_scan.road().PulseTimes();
  std::vector<scene::Vec3> seen, movedBack;
  std::vector<double> distances, predicted;
  for (const scene::ScanCycle& cycle : run.cycles) {
    if (cycle.number == scene::ScanRun::kNoLine || cycle.points.empty()) continue;
    ASSERT_LE(cycle.number, times.size());
    const double t = times[cycle.number - 1];
    ASSERT_FALSE(std::isnan(t)) << cycle.number;
    const scene::Rigid motion =
        m_scene->ScannerPose(t + kExposureDelay) * m_scene->ScannerPose(t).Inverse();
    for (const ScanPoint3D& point : cycle.points) {
      const scene::Vec3 p{point.position[0], point.position[1], point.position[2]};
      const scene::Vec3 q = motion.Apply(p);
      seen.push_back(p);
      movedBack.push_back(q);
      distances.push_back(m_scene->object().SurfaceDistance(p));
      predicted.push_back(Dot(NormalAt(m_scene->object(), q), {p[0] - q[0], p[1] - q[1], p[2] - q[2]}));
    }
  }
  ASSERT_GT(seen.size(), 1000u) << "the patch crossed the sphere";
  const scene::Accuracy back = scene::JudgeScan(m_scene->object(), movedBack);
  EXPECT_TRUE(back.Within()) << back.Text();
  const scene::Accuracy off = scene::JudgeScan(m_scene->object(), seen);
  EXPECT_FALSE(off.Within()) << off.Text();
  const double expected = Rms(predicted);
  EXPECT_GT(expected, 0.1) << "the motion over the delay moves the points well beyond the road's accuracy";
  EXPECT_NEAR(Rms(distances), expected, 0.1 * expected);
  std::printf("uncompensated: %.3f mm RMS off the sphere, %.3f mm expected from the motion\n",
              Rms(distances), expected);
}

}  // namespace
