// The WinRDS stand-in's waits and its scan thread: the record callback while a recording waits,
// a recording at an external trigger and at a press of the probe button, and the scan callback.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/testwait.h"
#include "simulators/scene/scene_tactile.h"
#include "simulators/winrds/tests/winrds_fixture.h"

namespace winrdstest {
namespace {

// Limits how long a failing wait may last; a condition that comes true ends the wait early.
constexpr auto kBound = std::chrono::seconds(10);

// The condition may be evaluated many times while other threads run, so it must read only atomics
// or take the lock it needs itself.
bool Within(const std::function<bool()>& condition) {
  return testwait::Eventually(condition, kBound);
}

// What the record callback saw, and what it answers.
struct RecordCalls {
  // These are atomic because the callback runs on the thread that waits in the recording while the
  // test's own thread reads them.
  std::atomic<int> calls{0}, readyCalls{0};
  std::atomic<int> answer{1};
  std::atomic<bool> fieldsKept{true};
} g_record;

// Bit 0 of the flags marks the call that says the trigger is ready. The returned answer steers the
// wait: 1 lets it continue, 0 ends it.
std::uint16_t OnRecord(CallbackRecord* record) {
  ++g_record.calls;
  if (record->flags & 1) ++g_record.readyCalls;
  return static_cast<std::uint16_t>(g_record.answer.load());
}

// Shared between the scan thread, which adds through OnScan, and the test, which reads. The lock
// guards records and user; the counter is atomic because a test sets it without the lock.
struct ScanCalls {
  std::mutex lock;
  std::vector<ScanRecord> records;
  void* user = nullptr;
  // The number of triggered records to let pass before the callback asks for the end: 0 stops at
  // the first one, and -1 never stops.
  std::atomic<int> stopAfterTriggered{-1};
  // Returns a copy, so the test can go through it without the lock while the scan thread keeps
  // adding.
  std::vector<ScanRecord> Triggered() {
    std::lock_guard guard(lock);
    std::vector<ScanRecord> out;
    for (const ScanRecord& r : records) {
      if (r.kind != 0) out.push_back(r);
    }
    return out;
  }
  std::size_t Untriggered() {
    std::lock_guard guard(lock);
    std::size_t n = 0;
    for (const ScanRecord& r : records) n += r.kind == 0 ? 1 : 0;
    return n;
  }
} g_scan;

std::uint16_t OnScan(ScanRecord* record) {
  std::lock_guard guard(g_scan.lock);
  g_scan.records.push_back(*record);
  g_scan.user = record->user;
  // Only triggered records count down. Starting from 2, the counter goes to 1, then 0, then -1, so
  // the third triggered record answers 1 and ends the scan. The record has already been stored by
  // then.
  if (record->kind != 0 && g_scan.stopAfterTriggered >= 0 &&
      --g_scan.stopAfterTriggered < 0) {
    return 1;
  }
  return 0;
}

// The callbacks are plain functions and keep what they see in globals, so each test has to start
// by clearing them.
class WinRdsThreads : public WinRds {
 protected:
  void SetUp() override {
    WinRds::SetUp();
    g_record.calls = 0;
    g_record.readyCalls = 0;
    g_record.answer = 1;
    std::lock_guard guard(g_scan.lock);
    g_scan.records.clear();
    g_scan.stopAfterTriggered = -1;
  }
  void TearDown() override {
    // Ends a scan even when a failed assertion left the test early; a scan still running would add
    // records to the next test. The pointer is null in a build without the function.
    if (scan) scan(kScanStop, OnScan, nullptr);
  }
};

// The recording blocks, so it runs on a thread of its own while the test fires the trigger. The
// request is read only after the join, when the recording has finished writing to it.
TEST_F(WinRdsThreads, ATriggeredRecordingWaitsForTheNextTriggerCallingBackMeanwhile) {
  const auto sphere = scene::Scene::Named("sphere");
  ASSERT_EQ(sim->PlayScene("sphere"), 1);
  setProbeNumber(0);  // the bare mount
  RecordRequest request{};
  request.flags = kScanningTrigger | 0x2000;
  request.callback = OnRecord;
  // Starts at 1, so that the 0 checked later can only come from the recording.
  std::atomic<int> result{1};
  std::thread waiting([&] { result = record(&request); });
  // Three calls prove that the recording is really waiting before the trigger is fired, and that
  // the ready flag was not repeated.
  ASSERT_TRUE(Within([] { return g_record.calls >= 3; }));
  EXPECT_EQ(g_record.readyCalls, 1) << "the first call says the trigger is ready";
  // The trigger returns the time it was taken at, so the expected pose can be computed for exactly
  // that moment.
  const double t = sim->Trigger(1);
  waiting.join();
  EXPECT_EQ(result, 0);
  // The scene's own mount pose at the trigger's time.
  EXPECT_LT(PoseDistance(PoseOf(request.position), sphere->Mount(t)), 1e-12);
  const auto angles = sphere->path()->At(t);
  EXPECT_NEAR(request.angles[0], angles[0], 0.01) << "within an encoder count";
}

// No second thread is needed, because the first callback already ends the wait. The result has its
// own code, distinct from the 0 of a completed recording.
TEST_F(WinRdsThreads, ARecordCallbackAnsweringZeroEndsTheWait) {
  RecordRequest request{};
  request.flags = kTactileTrigger;
  request.callback = OnRecord;
  g_record.answer = 0;
  EXPECT_EQ(static_cast<unsigned>(record(&request)), 0xC0000000u);
  EXPECT_EQ(g_record.calls, 1);
}

TEST_F(WinRdsThreads, ATactileRecordingTakesTheBallCentreAtThePressOfTheButton) {
  const auto sphere = scene::Scene::Named("sphere");
  const auto path = scene::TactilePath::Make(*sphere);
  ASSERT_TRUE(path);
  ASSERT_EQ(sim->PlayTactile("sphere", 5, 2), 1);
  autodetect(1);
  RecordRequest request{};
  request.flags = kTactileTrigger;
  request.callback = OnRecord;
  // Each call waits for the next press, so the recordings match the touches one by one in path
  // order. A missed or doubled press would shift all that follow.
  for (const scene::Touch& touch : path->touches()) {
    ASSERT_EQ(record(&request), 0);
    const scene::Rigid got = PoseOf(request.position);
    EXPECT_LT(Gap(got.translation, touch.centre), 1e-9);
    // The object's own geometry says where its surface is.
    EXPECT_NEAR(sphere->object().SurfaceDistance(got.translation), path->radius(), 1e-9);
    EXPECT_EQ(request.buttons[1], 1) << "the probe button, 2";
    EXPECT_EQ(request.buttons[0], 0);
  }
}

// Nothing is played here, so the button pressed by the test is what ends the recording, and the
// position is the held one.
TEST_F(WinRdsThreads, AManualPressEndsATactileRecording) {
  RecordRequest request{};
  request.flags = kTactileTrigger;
  request.callback = OnRecord;
  std::atomic<int> result{1};
  std::thread waiting([&] { result = record(&request); });
  // The second callback shows that the recording is already waiting, so the press comes during the
  // wait and not before it.
  ASSERT_TRUE(Within([] { return g_record.calls >= 2; }));
  sim->SetButton(1, 1);
  waiting.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(request.buttons[0], 1);
  EXPECT_EQ(request.position[2], 300) << "the held position";
}

TEST_F(WinRdsThreads, AScanCallsBackWithUntriggeredAndTriggeredPositions) {
  const auto sphere = scene::Scene::Named("sphere");
  ASSERT_EQ(sim->PlayScene("sphere"), 1);
  setProbeNumber(0);
  sim->SetUntriggeredRate(1000);
  int user = 0;
  ASSERT_EQ(scan(kScanStartActiveHigh, OnScan, &user), 1);
  EXPECT_EQ(sim->ScanMode(), 1);
  // Lets untriggered positions arrive first, so the triggers fall into a scan that is demonstrably
  // running.
  ASSERT_TRUE(Within([] { return g_scan.Untriggered() >= 20; }));
  std::vector<double> times;
  for (std::uint32_t n = 1; n <= 3; ++n) times.push_back(sim->Trigger(n));
  // Makes the counter jump as if two triggers had been missed: after 3 the next record carries 3 +
  // 1 + 2 = 6, although the test calls it trigger 4.
  sim->SkipCounter(2);
  const double nominal = times.back() + 0.04;  // one frame of a 25 Hz scanner on
  times.push_back(sim->TriggerAt(4, nominal));
  EXPECT_EQ(times.back(), nominal) << "the position taken at the time given";
  ASSERT_TRUE(Within([] { return g_scan.Triggered().size() >= 4; }));
  const auto triggered = g_scan.Triggered();
  const int counters[4] = {1, 2, 3, 6};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(triggered[i].counter, counters[i]);
    EXPECT_EQ(triggered[i].status, 0);
    EXPECT_LT(PoseDistance(PoseOf(triggered[i].position), sphere->Mount(times[i])), 1e-12);
    // The same tick length of 4999 microseconds as for recordings, cut to 24 bits.
    const auto ticks = static_cast<unsigned>(times[i] * 1e6 / 4999.0);
    EXPECT_EQ(triggered[i].timestamp, ticks & 0xFFFFFFu);
  }
  {
    std::lock_guard guard(g_scan.lock);  // the scan thread writes it on every call
    EXPECT_EQ(g_scan.user, &user);
  }
  sim->ScanError();
  ASSERT_TRUE(Within([] {
    // The condition reads the records directly instead of through a helper, so it has to take the
    // lock itself.
    std::lock_guard guard(g_scan.lock);
    return std::any_of(g_scan.records.begin(), g_scan.records.end(),
                       [](const ScanRecord& r) { return r.status == 1; });
  }));
  ASSERT_EQ(scan(kScanStop, OnScan, &user), 1);
  EXPECT_EQ(sim->ScanMode(), 0);
  // Taken after the stop has returned, so any later growth would mean that a callback ran after
  // the stop.
  const std::size_t seen = g_scan.Untriggered();
  sim->Trigger(5);
  EXPECT_EQ(g_scan.Untriggered(), seen) << "no call after the stop returned";
  EXPECT_EQ(g_scan.Triggered().size(), 4u);
}

TEST_F(WinRdsThreads, AScanCallbackAnsweringOneEndsTheScan) {
  ASSERT_EQ(scan(kScanStartActiveLow, OnScan, nullptr), 1);
  EXPECT_EQ(sim->ScanMode(), 33);
  // Set while the scan is already running, which is harmless because untriggered records do not
  // touch the counter.
  g_scan.stopAfterTriggered = 0;
  sim->Trigger(1);
  ASSERT_TRUE(Within([] { return g_scan.Triggered().size() == 1; }));
  // Counted once the ending record has been stored. The scan must deliver nothing after it,
  // neither for the second trigger nor untriggered.
  const std::size_t seen = g_scan.Untriggered();
  sim->Trigger(2);
  // Stopping still answers 1 after the callback has ended the scan by itself, so a caller need not
  // know which of the two came first.
  ASSERT_EQ(scan(kScanStop, OnScan, nullptr), 1);
  EXPECT_EQ(g_scan.Triggered().size(), 1u);
  EXPECT_EQ(g_scan.Untriggered(), seen);
}

}  // namespace
}  // namespace winrdstest
