// The arm handler against the Arvo simulator on loopback: connecting, streaming and triggered
// capture, counter gaps, the limits that end in an error record and DISCONNECTED, buttons with
// their debounce, probe data and the joint redatum query.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "localisers/QuorinArvoServer/carmhandler.h"
#include "simulators/arvo/sim_pose.h"

namespace {

using namespace std::chrono_literals;

// Collects what the handler delivers from its own thread, with one mutex guarding both lists and
// one condition variable waking the test after each arrival. The lists are public so that a
// WaitFor predicate can read them while the lock is held. A predicate must use them directly:
// Count and Positions lock the same mutex, which is not recursive.
class Receiver : public IPosReceiver, public ArvoButtonEventConsumer {
 public:
  void OnNewPos(const stArvoPos& position) override {
    std::lock_guard<std::mutex> lock(m_lock);
    positions.push_back(position);
    m_changed.notify_all();
  }
  void OnButtonEvent(const ArvoButtonEvent& event) override {
    std::lock_guard<std::mutex> lock(m_lock);
    // Keeps just the button index and the gesture, so a test can compare an entry with a plain
    // pair.
    events.push_back({event.button, event.type});
    m_changed.notify_all();
  }
  // Waits (at most limit) until the predicate holds.
  template <class P>
  bool WaitFor(P predicate, std::chrono::milliseconds limit = 5s) {
    // The predicate is tested under the lock before the first sleep, so a condition that already
    // holds returns at once and no arrival can slip in between test and sleep. After the limit the
    // predicate's last value is returned.
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return predicate(*this); });
  }
  size_t Count() {
    std::lock_guard<std::mutex> lock(m_lock);
    return positions.size();
  }
  std::vector<stArvoPos> Positions() {
    std::lock_guard<std::mutex> lock(m_lock);
    // Returns a copy made under the lock, so a test can walk through it while the handler goes on
    // appending.
    return positions;
  }

  std::vector<stArvoPos> positions;
  std::vector<std::pair<BYTE, ButtonEvent>> events;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
};

// Gives the joints different geometry, so that joints taken in the wrong order show up in the
// computed pose. The last number of probe 0 is a radius: the 3 here is read back as a diameter of
// 6.
arvosim::ArmDescription HandlerArm() {
  arvosim::ArmDescription arm;
  arm.serial = 4321;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 50.0 + j;
    arm.blocks[j][2] = j % 2 ? 90 : 0;
  }
  arm.blocks[3][0] = 400;
  arm.probes[0] = {0.25, -0.5, 120, 3};
  return arm;
}

class ArmHandler : public arvo::testing::ArmFixture {
 protected:
  // Runs before the test body. Initialize is handed the settings in Start, so a test that needs
  // other limits overwrites them between these two points.
  void SetUp() override {
    settings.ReadDataMaxTimeoutMS = 5000;  // slow machines: no spurious no-data errors
    settings.ArvoTriggering.StreamingRate = 50;
  }
  // Brings up the simulated arm and its link first, then the handler, then the connection. The one
  // receiver serves as both position receiver and button consumer. The result starts at -1, so the
  // expected 0 must have been written by the command.
  void Start(const arvosim::ArmDescription& arm = HandlerArm()) {
    StartArm(arm, "", true);
    WriteLink(3);
    ASSERT_TRUE(handler.Initialize(settings, &receiver, &receiver));
    int result = -1;
    ASSERT_TRUE(handler.Cmd_ConnectToArm(connection, &result));
    EXPECT_EQ(result, 0);
  }
  // Waits (at most 5 s) for the handler's state.
  bool WaitForState(ArvoStateId id) {
    // The state changes on the handler's thread, so it is polled: 500 rounds of 10 ms make the 5
    // s. The state is read once more at the end to decide the result.
    for (int i = 0; i < 500 && handler.GetStateId() != id; ++i) std::this_thread::sleep_for(10ms);
    return handler.GetStateId() == id;
  }
  void TearDown() override {
    // Shuts the handler down before the base fixture is dismantled, the reverse of the order in
    // Start.
    handler.Shutdown();
    ArmFixture::TearDown();
  }

  cArvoStaticSettings settings;
  MArvoConnectionSettings connection;
  // Declared before the handler and therefore destroyed after it, because the handler is given
  // this object's address in Start.
  Receiver receiver;
  cArmHandler handler;
};

// Tells two refusals apart. Without Initialize, a command returns false and leaves the caller's
// result alone, so the 77 survives. With the handler running, command number 42 is refused too,
// but the result is set to -1.
TEST_F(ArmHandler, CommandsNeedTheThread) {
  int result = 77;
  EXPECT_FALSE(handler.Cmd_DisconnectArm(&result));
  EXPECT_EQ(result, 77) << "untouched";
  Start();
  EXPECT_FALSE(handler.ExecCmd(42, nullptr, &result));
  EXPECT_EQ(result, -1);
}

TEST_F(ArmHandler, ConnectsAndReadsTheArm) {
  Start();
  EXPECT_EQ(handler.GetStateId(), ArvoS_CONNECTED);
  EXPECT_EQ(handler.GetArmSerialNumber(), 4321);
  EXPECT_EQ(handler.GetNumberOfAxes(), 6);
  EXPECT_EQ(handler.GetFirmwareVersion(), MString(_T("3.4.5")));
  EXPECT_TRUE(handler.IsArmTypeSupported());
  EXPECT_TRUE(handler.IsProbeAutodetectionSupported()) << "type 7";
  // Slot 0 comes from probe 0 of HandlerArm: radius 3 becomes diameter 6 and X 0.25 becomes -0.25,
  // while Y and Z keep their signs.
  const stActiveProbeInfo slot = handler.GetProbeSlot(0);
  EXPECT_DOUBLE_EQ(slot.diameter, 6);
  EXPECT_DOUBLE_EQ(slot.offsetX, -0.25) << "X inverted by default";
  EXPECT_DOUBLE_EQ(slot.offsetY, -0.5);
  EXPECT_DOUBLE_EQ(slot.offsetZ, 120);
  // Being connected is not enough for a probe calibration; the streaming test shows the same query
  // turning true once streaming has started.
  EXPECT_FALSE(handler.Cmd_CanRunProbeCalibration());
  EXPECT_TRUE(handler.Cmd_DisconnectArm());
  EXPECT_EQ(handler.GetStateId(), ArvoS_DISCONNECTED);
}

TEST_F(ArmHandler, AFailedConnectionReturnsTheLibrarysCode) {
  StartArm(HandlerArm(), "", false);
  WriteLink(3);
  ASSERT_TRUE(handler.Initialize(settings, &receiver, &receiver));
  // Starts at 0, the success value, so the failure code must come from the command. Code 10 is the
  // one that Arvo_LowLevel names SerialPortError.
  int result = 0;
  EXPECT_FALSE(handler.Cmd_ConnectToArm(connection, &result));
  EXPECT_EQ(result, 10);
  EXPECT_EQ(handler.GetStateId(), ArvoS_DISCONNECTED);
}

TEST_F(ArmHandler, AnArmThatDoesNotTellItsIdentityIsNotConnected) {
  StartArm(HandlerArm(), "", true);
  // The link's acceptance reads the serial number twice; the driver's identity read fails.
  simulator->model().Refuse('M', 2);
  settings.ErrorCountAbortConnect = 1;
  WriteLink(3);
  ASSERT_TRUE(handler.Initialize(settings, &receiver, &receiver));
  int result = 0;
  EXPECT_FALSE(handler.Cmd_ConnectToArm(connection, &result));
  // Any nonzero code will do here. What matters is that a failure after the link was accepted
  // still leaves the handler DISCONNECTED and not half connected.
  EXPECT_NE(result, 0);
  EXPECT_EQ(handler.GetStateId(), ArvoS_DISCONNECTED);
}

TEST_F(ArmHandler, AFailedStartOfTriggeredCaptureIsReported) {
  Start();
  simulator->Inject(arvosim::Fault::kDropLink);
  DWORD mask = 0;
  bool referenced = false;
  // The start command gets no reply from the arm, so a query that needs one goes first and brings
  // the lost link to light.
  EXPECT_FALSE(handler.Cmd_GetJointRedatumState(&mask, &referenced));  // the link is gone
  int result = 0;
  EXPECT_FALSE(handler.Cmd_StartTriggeredMode(&result));
  EXPECT_NE(result, 0);
  EXPECT_NE(handler.GetStateId(), ArvoS_CAPTURE_SLAVE);
}

TEST_F(ArmHandler, StreamingForwardsTheSimulatorsPoses) {
  Start();
  ASSERT_TRUE(handler.Cmd_StartStreamMode());
  EXPECT_TRUE(handler.Cmd_CanRunProbeCalibration());
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.positions.size() >= 10; }));
  const std::vector<stArvoPos> positions = receiver.Positions();
  for (size_t i = 0; i < positions.size(); ++i) {
    const stArvoPos& p = positions[i];
    EXPECT_EQ(p.errorCode, 0);
    EXPECT_FALSE(p.triggerEvent);
    if (i > 0) {
      EXPECT_EQ(p.frameCounter, positions[i - 1].frameCounter + 1) << i;
    }
    // The running count is wider than the arm's 16-bit counter, so its low 16 bits find the frame
    // in the simulator's model.
    auto angles = simulator->model().AnglesOfFrame(static_cast<std::uint16_t>(p.frameCounter));
    ASSERT_TRUE(angles) << "the running count starts at the arm's counter";
    arvosim::JointAngles sent = *angles;
    // Rounds to hundredths of a degree before the pose is computed: 12.346 becomes 1234.6, then
    // 1235, then 12.35.
    for (double& a : sent) a = std::llround(a * 100) / 100.0;
    const arvosim::SimPose pose = arvosim::PoseOf(HandlerArm(), sent, 20, 20, {0, 0, 0});
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(p.origin[k], pose.origin[k], 1e-6);
    // The library cuts joint angles to hundredths of a degree.
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(p.jointAngles[j], sent[j] / 57.295779513082323, 1.8e-4);
  }
  // Goes from streaming straight to triggered capture, without a stop command in between.
  ASSERT_TRUE(handler.Cmd_StartTriggeredMode());
  EXPECT_EQ(handler.GetStateId(), ArvoS_CAPTURE_SLAVE);
}

TEST_F(ArmHandler, TriggeredCaptureCountsGapsAndDropsFarJumps) {
  Start();
  ASSERT_TRUE(handler.Cmd_StartTriggeredMode());
  // The command can return before the arm has switched, so the test waits up to one second for the
  // simulator's mode before it triggers.
  for (int i = 0; i < 500 && simulator->model().mode() != arvosim::Mode::kSlave; ++i) {
    std::this_thread::sleep_for(2ms);
  }
  // Waits for each record before the next trigger, which makes the number and order of the
  // positions certain.
  for (int i = 0; i < 3; ++i) {
    simulator->model().Trigger();
    ASSERT_TRUE(receiver.WaitFor([&](Receiver& r) { return r.positions.size() >= size_t(i + 1); }));
  }
  simulator->model().JumpCounter(2);  // a step of 3: two lost, forwarded
  simulator->model().Trigger();
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.positions.size() >= 4; }));
  EXPECT_EQ(handler.GetLostPositions(), 2u);
  // With the last counter at n, the next trigger carries n + 31. The record is dropped, yet the 30
  // skipped numbers are added to the 2 already lost. The dropped record still becomes the
  // reference: the trigger after it is a step of 1, is forwarded, and adds nothing.
  simulator->model().JumpCounter(30);  // beyond the maximum step: dropped
  simulator->model().Trigger();
  // A dropped record gives nothing to wait for, so a fixed pause lets the handler read it before
  // the next trigger.
  std::this_thread::sleep_for(150ms);
  simulator->model().Trigger();
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.positions.size() >= 5; }));
  EXPECT_EQ(handler.GetLostPositions(), 32u);
  const std::vector<stArvoPos> positions = receiver.Positions();
  ASSERT_EQ(positions.size(), 5u);
  for (const stArvoPos& p : positions) EXPECT_TRUE(p.triggerEvent);
  EXPECT_EQ(positions[3].frameCounter, positions[2].frameCounter + 3);
}

// Entering triggered capture must restart the counter comparison. Measured against a stale
// reference, the first trigger could look like a far jump and be dropped, or its gap could be
// added to the lost positions.
TEST_F(ArmHandler, TheFirstTriggerAfterStreamingIsKept) {
  Start();
  ASSERT_TRUE(handler.Cmd_StartStreamMode());
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.positions.size() >= 15; }))
      << "the arm's counter is well past the largest step";
  ASSERT_TRUE(handler.Cmd_StartTriggeredMode());
  // The start command has no reply: a trigger before the arm switched would not count.
  for (int i = 0; i < 500 && simulator->model().mode() != arvosim::Mode::kSlave; ++i) {
    std::this_thread::sleep_for(2ms);
  }
  // Records from the stream may still arrive after this count, so the wait below also asks that
  // the newest record be a triggered one.
  const size_t streamed = receiver.Count();
  simulator->model().Trigger();
  ASSERT_TRUE(receiver.WaitFor([&](Receiver& r) {
    return r.positions.size() > streamed && r.positions.back().triggerEvent;
  }));
  EXPECT_EQ(handler.GetLostPositions(), 0u);
}

TEST_F(ArmHandler, NoTriggersEndInAnErrorRecordAndDisconnection) {
  // Replaces the 5000 ms of SetUp before Start passes the settings on. The test sends no trigger,
  // so this time-out must run out.
  settings.ReadDataMaxTimeoutMS = 300;
  Start();
  ASSERT_TRUE(handler.Cmd_StartTriggeredMode());
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) {
    return !r.positions.empty() && r.positions.back().errorCode != 0;
  }));
  EXPECT_EQ(receiver.Positions().back().errorCode, 5) << "the no-data code";
  // The error record can reach the receiver before the state changes, hence a second wait instead
  // of a direct check.
  EXPECT_TRUE(WaitForState(ArvoS_DISCONNECTED));
}

TEST_F(ArmHandler, ALostLinkEndsStreamingAfterTheErrorLimit) {
  settings.ErrorCountAbort = 3;
  Start();
  ASSERT_TRUE(handler.Cmd_StartStreamMode());
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return !r.positions.empty(); }));
  simulator->Inject(arvosim::Fault::kDropLink);
  // Each failed read may wait for the link's reply time-out.
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.positions.back().errorCode != 0; }, 20s));
  EXPECT_TRUE(WaitForState(ArvoS_DISCONNECTED));
}

TEST_F(ArmHandler, ButtonsAreDebouncedAndBecomeGestures) {
  connection.ButtonsStateHelperSettings.DoubleClickTimeout_ms = 0;
  Start();
  stActiveProbeInfo probe;
  probe.diameter = 4;
  probe.debounce = 0.6;
  probe.flags = kProbeNotCalibrated;
  ASSERT_TRUE(handler.Cmd_SetActiveProbeInfo(probe));
  ASSERT_TRUE(handler.Cmd_StartStreamMode());
  // Bit 8 is the button with index 1, which is why the checks below read buttons[1] and expect
  // BYTE{1} in the events.
  simulator->model().SetInputs(1u << 8);  // button 2
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return !r.events.empty(); }));
  simulator->model().SetInputs(0);
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.events.size() >= 2; }));
  simulator->model().SetInputs(1u << 8);  // pressed again within the debounce time
  ASSERT_TRUE(receiver.WaitFor([](Receiver& r) { return r.events.size() >= 3; }));
  const size_t seen = receiver.Count();  // the press's record follows its event
  // Three more records ensure that the one showing the press is in the copy taken next.
  ASSERT_TRUE(receiver.WaitFor([&](Receiver& r) { return r.positions.size() >= seen + 3; }));
  // The release and the next press as the records show them.
  const std::vector<stArvoPos> positions = receiver.Positions();
  // -1 means not seen yet. For button states 0, 1, 0, 0, 1 the release time comes from the third
  // record and the press time from the fifth. A press counts only after a release, so the first
  // press is passed over.
  double released = -1, pressed = -1;
  for (size_t i = 1; i < positions.size(); ++i) {
    const bool was = positions[i - 1].buttons[1], is = positions[i].buttons[1];
    if (was && !is && released < 0) released = positions[i].captureTime;
    if (!was && is && released >= 0) pressed = positions[i].captureTime;
    // The tip radius is half of the diameter of 4 set above.
    EXPECT_EQ(positions[i].tipRadius, 2);
  }
  ASSERT_GE(released, 0);
  ASSERT_GE(pressed, 0);
  // The press was injected right after the release event, so a gap of at least 0.6 s in the
  // records is the debounce at work. The upper bound of 3 s leaves room for slow machines.
  EXPECT_GE(pressed - released, 0.6) << "unpressed within the debounce time";
  EXPECT_LT(pressed - released, 3.0) << "held beyond it, pressed";
  ASSERT_GE(receiver.events.size(), 3u);
  EXPECT_EQ(receiver.events[0], std::make_pair(BYTE{1}, ButtonEvent_Down));
  EXPECT_EQ(receiver.events[1], std::make_pair(BYTE{1}, ButtonEvent_ShortUp));
  EXPECT_EQ(receiver.events[2], std::make_pair(BYTE{1}, ButtonEvent_Down));
}

TEST_F(ArmHandler, ProbeDataRoundTripsThroughTheLibrary) {
  Start();
  // Each value compared below differs from what the arm's own slot 0 holds, so data left over from
  // connecting could not pass.
  stActiveProbeInfo probe;
  probe.diameter = 5;
  probe.debounce = 0.2;
  probe.offsetX = 1.5;
  probe.offsetY = -2;
  probe.offsetZ = 110;
  probe.electronic = true;
  probe.serialNumber = 17;
  probe.flags = kProbeCalibrated;
  ASSERT_TRUE(handler.Cmd_SetActiveProbeInfo(probe));
  stActiveProbeInfo back;
  ASSERT_TRUE(handler.Cmd_GetActiveProbeInfo(back));
  EXPECT_DOUBLE_EQ(back.diameter, 5);
  EXPECT_DOUBLE_EQ(back.offsetX, 1.5);
  EXPECT_DOUBLE_EQ(back.offsetY, -2);
  EXPECT_DOUBLE_EQ(back.offsetZ, 110);
  EXPECT_TRUE(back.electronic);
  EXPECT_EQ(back.serialNumber, 17);
  EXPECT_EQ(back.flags, kProbeCalibrated);
}

TEST_F(ArmHandler, JointRedatumQuery) {
  Start();
  // One bit per joint: 0x3F sets all six, while 0x05 sets just bits 0 and 2. The flag is true in
  // the first query and must be overwritten with false in the second.
  simulator->model().SetReferenceBits(0x3F, 0x00);
  DWORD mask = 0;
  bool all = false;
  ASSERT_TRUE(handler.Cmd_GetJointRedatumState(&mask, &all));
  EXPECT_EQ(mask, 0x3Fu);
  EXPECT_TRUE(all);
  simulator->model().SetReferenceBits(0x05, 0x00);
  ASSERT_TRUE(handler.Cmd_GetJointRedatumState(&mask, &all));
  EXPECT_EQ(mask, 0x05u);
  EXPECT_FALSE(all);
}

}  // namespace
