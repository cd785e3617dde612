// The hand-held scan of the scene end to end, through the API's COM interfaces only: the
// QuorinApi library, the Arvo server, the scanner service and the line-scanner driver
// registered as a client's machine has them, a profile of the Arvo driver and the line scanner,
// Connect to the arm simulator playing the scene's path and to the scanner controller simulator
// rendering it, both on loopback, the hand-held scanning facet against the qualification the
// scene wrote, patches started and stopped with the arm's buttons, and every scanner frame
// triggering the arm as the scanner's sync output does. The points must lie on the sphere.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "api/QuorinApi/device/tests/support/comtest.h"
#include "api/QuorinApi/pipeline/tests/support/pipelinetesting.h"
#include "api/QuorinApi/root/tests/support/controlsstandin.h"
#include "api/interfaces/quorinapi.h"
#include "api/interfaces/quorinapicycles.h"
#include "api/interfaces/quorinapifacets.h"
#include "platform/chars/utf.h"
#include "platform/com/comobject.h"
#include "platform/oleaut/ccombstr.h"
#include "simulators/scene/scene_fit.h"
#include "simulators/scene/scene_handheld.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kStartButton = scene::HandheldRoad::kStartButton;
constexpr int kStopButton = scene::HandheldRoad::kStopButton;
// The number of a cycle made for a pose without a scanner line.
constexpr ULONG kNoLine = 4294967295u;
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif
// Frames a second the scanner's extraction keeps up with on a loaded machine, under the
// sanitizers too, so that no line is dropped.
constexpr double kImagesPerSecond = kSanitized ? 5 : 25;

std::string Message(IQuorinApiError* error) {
  if (!error) return "<no error object>";
  CComBSTR message, details;
  error->GetDetails(&message, &details);
  message += details;
  return platform::Utf16ToUtf8(
      std::u16string(message ? static_cast<const char16_t*>(message) : u""));
}

class HandheldRoadScan : public ::testing::Test {
 protected:
  HandheldRoadScan()
      : m_scene(std::make_shared<scene::Scene>(*scene::Scene::Named("sphere"))), m_road(m_scene, kImagesPerSecond) {}

  void SetUp() override {
    ASSERT_TRUE(m_controls.Served());
    for (const char* library : {QUORIN_API_LIBRARY, QUORIN_ARVO_SERVER, QUORIN_SCANNER_SERVICE,
                                QUORIN_SCANNER_DRIVER}) {
      ASSERT_TRUE(scene::RegisterDeliverable(library)) << library;
    }
    std::string reason;
    ASSERT_TRUE(m_road.Start(&reason)) << reason;
    m_api = CreateApi();
    ASSERT_TRUE(m_api);
  }
  void TearDown() override {
    if (m_api) m_api->ReleaseApi(nullptr);
    m_api.Release();
    m_road.Stop();
  }

  CComPtr<IQuorinApi> CreateApi() {
    CLSID clsid{};
    EXPECT_EQ(CLSIDFromProgID(u"QuorinApi.QuorinApi", &clsid), S_OK);
    CComPtr<IQuorinApi> api;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IQuorinApi,
                               reinterpret_cast<void**>(&api.p)),
              S_OK);
    if (!api) return api;
    CComPtr<IQuorinApiSettings> settings;
    EXPECT_EQ(api->CreateApiSettings(&settings), S_OK);
    settings->put_Locale(CComBSTR(u"en-US"));
    settings->put_PersistencePath(
        CComBSTR(platform::Utf8ToUtf16(m_road.persistenceFolder()).c_str()));
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(api->InitialiseApi(settings, &error), S_OK) << Message(error);
    return api;
  }

  CComPtr<IProfile> Profile() {
    std::string reason;
    CComPtr<IProfile> profile = m_road.LoadProfile(m_api, &reason);
    EXPECT_TRUE(profile) << reason;
    return profile;
  }

  void Connect(IProfile* profile) {
    CComPtr<IQuorinApiError> error;
    ASSERT_EQ(m_api->Connect(profile, &error), S_OK) << Message(error);
  }

  // The hand-held scanning facet, patches on the buttons, armed.
  CComPtr<IMeasurementFacetHandheldScanning> ArmedFacet() {
    CComPtr<IUnknown> made;
    CComPtr<IQuorinApiError> error;
    EXPECT_EQ(m_api->CreateMeasurementFacet(IID_IMeasurementFacetHandheldScanning, &made, &error),
              S_OK)
        << Message(error);
    CComQIPtr<IMeasurementFacetHandheldScanning> facet(made);
    if (!facet) return facet;
    CComQIPtr<IMeasurementFacetConfiguration> configuration(made);
    error.Release();
    EXPECT_EQ(configuration->Configure(CComBSTR(scene::HandheldRoad::FacetSettings().c_str()),
                                       &error),
              S_OK)
        << Message(error);
    Channel channels[] = {ScanningTrigger};
    error.Release();
    EXPECT_EQ(facet->Initialise(1, channels, &error), S_OK) << Message(error);
    error.Release();
    EXPECT_EQ(facet->Arm(&error), S_OK) << Message(error);
    return facet;
  }

  static DeviceState State(IMeasurementFacet* facet) {
    DeviceState state = DeviceStateError;
    EXPECT_EQ(facet->GetState(&state, nullptr), S_OK);
    return state;
  }

  arvosim::ArmModel& Arm() { return m_road.arm().model(); }

  // Waits (bounded) until the arm has sent n more frames.
  void WaitForFrames(std::uint64_t n) {
    const std::uint64_t until = Arm().streamFrames() + n;
    const auto deadline = Clock::now() + 10s;
    while (Arm().streamFrames() < until && Clock::now() < deadline) {
      std::this_thread::sleep_for(1ms);
    }
    ASSERT_GE(Arm().streamFrames(), until);
  }

  // A short press of the button while the arm streams on its own.
  void PressWhileStreaming(int button) {
    m_road.SetButton(button, true);
    WaitForFrames(3);
    m_road.SetButton(button, false);
    WaitForFrames(3);
  }

  // The patch has started: measuring, the arm triggered by the scanner's frames of a run of
  // pulses after the first `runs` (until its first pulse, the pulses are those of the run
  // before).
  void ExpectPatchStarted(IMeasurementFacetHandheldScanning* facet, std::uint32_t runs) {
    EXPECT_TRUE(pipelinetest::Eventually([&] { return State(facet) == DeviceStateMeasuring; }));
    EXPECT_TRUE(pipelinetest::Eventually([&] {
      return Arm().mode() == arvosim::Mode::kSlave && m_road.Runs() > runs;
    })) << "the arm triggered by the scanner's frames";
  }

  // One patch: the start button, the scanner's frames for `seconds` of the arm's path, the
  // stop button pressed over a few frames and released. Returns the number of the frame whose
  // arm frame shows the release, with which the patch ends.
  ULONG Patch(IMeasurementFacetHandheldScanning* facet, double seconds) {
    const std::uint32_t runs = m_road.Runs();
    PressWhileStreaming(kStartButton);
    ExpectPatchStarted(facet, runs);
    const auto deadline = Clock::now() + 60s;
    while ((m_road.Pulses() < 2 || m_road.PulseSpan() < seconds) && Clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_GE(m_road.PulseSpan(), seconds) << "the scanner's frames cover the path";
    const std::uint32_t pressed = m_road.SetButton(kStopButton, true);
    // Held over two frames at the sanitizers' pace: a press the driver times past its long-press
    // duration (a second) is not the stop.
    EXPECT_TRUE(m_road.WaitForPulses(pressed + (kSanitized ? 2 : 3), 10));
    const std::uint32_t released = m_road.SetButton(kStopButton, false);
    EXPECT_TRUE(pipelinetest::Eventually([&] { return State(facet) == DeviceStateReady; }))
        << "the stop button ends the patch";
    return released;
  }

  struct Retrieved {
    std::vector<ULONG> numbers;
    std::vector<ULONG> lengths;  // points per cycle
    std::vector<scene::Vec3> points;
  };
  // The patch's cycles until none comes for a second, once there are at least `expected` of
  // them or 60 seconds have passed: the last ones come once the scanner's run has ended, after
  // the facet is ready again.
  static Retrieved RetrieveAll(IMeasurementFacetHandheldScanning* facet, ULONG expected = 0,
                               ULONG patch = 1) {
    Retrieved got;
    std::vector<ScanPoint3D> points(2048);
    const auto deadline = Clock::now() + 60s;
    for (;;) {
      const bool enough = got.numbers.size() >= expected || Clock::now() >= deadline;
      CComPtr<ICycleScanning> cycle;
      EXPECT_EQ(facet->RetrieveTriggerCycle(1000, patch, &cycle, nullptr), S_OK);
      if (!cycle && enough) return got;
      if (!cycle) continue;
      ULONG number = 0, length = 0, required = 0;
      EXPECT_EQ(cycle->GetCycleNumber(&number), S_OK);
      got.numbers.push_back(number);
      EXPECT_EQ(cycle->GetPoints(static_cast<ULONG>(points.size()), &length, points.data(),
                                 &required),
                S_OK);
      got.lengths.push_back(length);
      for (ULONG i = 0; i < length; ++i) {
        got.points.push_back({points[i].position[0], points[i].position[1], points[i].position[2]});
      }
    }
  }

  static std::vector<ULONG> Range(ULONG first, ULONG last) {
    std::vector<ULONG> range;
    for (ULONG i = first; i <= last; ++i) range.push_back(i);
    return range;
  }

  // A patch's cycles: the lines of its frames from the first on, each once and in order, then
  // the cycles of the poses that came after its last line, without a line and without points.
  // Returns the number of lines.
  static ULONG ExpectLinesThenPoses(const Retrieved& got) {
    ULONG lines = 0;
    while (lines < got.numbers.size() && got.numbers[lines] != kNoLine) ++lines;
    EXPECT_EQ(std::vector<ULONG>(got.numbers.begin(), got.numbers.begin() + lines),
              Range(1, lines))
        << "every frame's line once, in order, none lost";
    for (std::size_t i = lines; i < got.numbers.size(); ++i) {
      EXPECT_EQ(got.numbers[i], kNoLine) << "cycle " << i << ": no line after the patch's end";
      EXPECT_EQ(got.lengths[i], 0u) << "cycle " << i << ": a pose without a line has no points";
    }
    return lines;
  }

  // The whole patch: a cycle for every pose up to the one showing the stop button's release,
  // which stopped it (the scanner's run ends with the frame the scanner has delivered when the
  // stop comes, so the last poses may come without their lines), and no line of a frame the
  // scanner did not take.
  void ExpectWholePatch(const Retrieved& got, ULONG released) {
    const ULONG lines = ExpectLinesThenPoses(got);
    EXPECT_GE(got.numbers.size(), released) << "the patch lasts until the stop button's release";
    EXPECT_LE(lines, m_road.Pulses()) << "no line of a frame the scanner did not take";
  }

  // The points lie on the scene's sphere.
  void ExpectOnTheSphere(const std::vector<scene::Vec3>& points) {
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

  devicetest::Apartment m_apartment;
  controlsstandin::ControlsStandIn m_controls;
  std::shared_ptr<const scene::Scene> m_scene;
  scene::HandheldRoad m_road;
  CComPtr<IQuorinApi> m_api;
};

TEST_F(HandheldRoadScan, APatchOverTheSphereByTheButtonsLiesOnTheSphereNoCycleLostOrDuplicated) {
  Connect(Profile());
  CComPtr<IMeasurementFacetHandheldScanning> facet = ArmedFacet();
  ASSERT_TRUE(facet);
  const ULONG released = Patch(facet, 2.1);  // longer than one sweep: it crosses the sphere
  const Retrieved got = RetrieveAll(facet, released);
  ExpectWholePatch(got, released);
  ExpectOnTheSphere(got.points);
  facet.Release();
  EXPECT_EQ(m_api->Disconnect(nullptr), S_OK);
}

TEST_F(HandheldRoadScan, EachPatchOfOneArmingIsEndedByTheStopButton) {
  Connect(Profile());
  CComPtr<IMeasurementFacetHandheldScanning> facet = ArmedFacet();
  ASSERT_TRUE(facet);
  for (ULONG patch = 1; patch <= 2; ++patch) {
    const ULONG released = Patch(facet, 2.1);
    ASSERT_EQ(State(facet), DeviceStateReady) << "patch " << patch;
    // The facet takes the next start button once this patch's capture run has ended, which
    // its last cycles show: the run ends with the first line after its end frame.
    RetrieveAll(facet, released, patch);
  }
  facet.Release();
  EXPECT_EQ(m_api->Disconnect(nullptr), S_OK);
}

TEST_F(HandheldRoadScan, ADisconnectionInTheMiddleOfAPatchEndsItAndAReconnectionScansAgain) {
  CComPtr<IProfile> profile = Profile();
  Connect(profile);
  CComPtr<IMeasurementFacetHandheldScanning> facet = ArmedFacet();
  ASSERT_TRUE(facet);
  PressWhileStreaming(kStartButton);
  ExpectPatchStarted(facet, 0);
  ASSERT_TRUE(m_road.WaitForPulses(30, 20));
  ASSERT_EQ(m_api->Disconnect(nullptr), S_OK);
  EXPECT_EQ(State(facet), DeviceStateDisconnected) << "the patch ended with the connection";
  const std::uint32_t sent = m_road.Pulses();
  const Retrieved before = RetrieveAll(facet);
  EXPECT_LE(ExpectLinesThenPoses(before), sent)
      << "what the patch delivered stays in order, nothing twice, no line the scanner did not take";

  Connect(profile);
  Channel channels[] = {ScanningTrigger};
  CComPtr<IQuorinApiError> error;
  ASSERT_EQ(facet->Initialise(1, channels, &error), S_OK) << Message(error);
  ASSERT_EQ(facet->Arm(&error), S_OK) << Message(error);
  const ULONG released = Patch(facet, 2.1);
  const Retrieved got = RetrieveAll(facet, released);
  ExpectWholePatch(got, released);
  ExpectOnTheSphere(got.points);
  facet.Release();
  EXPECT_EQ(m_api->Disconnect(nullptr), S_OK);
}

}  // namespace
