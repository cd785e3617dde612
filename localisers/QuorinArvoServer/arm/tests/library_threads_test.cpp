// The arm library against the simulator: the connection strategy over TCP and pseudo-terminal
// ports, identification, the arm files, command-mode reads and captures, both stream modes
// with poses checked against the simulator's own, and the statuses of the faults it injects.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "localisers/QuorinArvoServer/arm/tests/support/arm_fixture.h"
#include "platform/serial/port_map.h"
#include "platform/serial/pseudo_terminal.h"
#include "simulators/arvo/sim_pose.h"

namespace arvo {
namespace {

using testing::ArmFixture;
using Clock = std::chrono::steady_clock;

// Read in binary mode so that the CR LF pairs, which the tests search for, arrive unchanged.
std::string LinkFileText() {
  std::ifstream in(testing::ParameterFolder() + "Arvo_Configuration.ini", std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The base arm of these tests. Block 3 is given a length besides its step along z, and the first
// probe is 120 along z with radius 3, values that later tests count on.
arvosim::ArmDescription SixAxisArm() {
  arvosim::ArmDescription arm;
  arm.serial = 1234;
  for (int j = 0; j < 6; ++j) {
    arm.blocks[j][1] = 50.0 + j;     // along z before each joint
    arm.blocks[j][2] = j % 2 ? 90 : 0;  // alternate axes at right angles
  }
  arm.blocks[3][0] = 400;  // an arm link along y
  arm.probes[0] = {0, 0, 120, 3};
  return arm;
}

// Keeps the six-axis geometry and adds the seventh block, so both arms share the same probe and
// the same first six blocks.
arvosim::ArmDescription SevenAxisArm() {
  arvosim::ArmDescription arm = SixAxisArm();
  arm.serial = 7007;
  arm.axes = 7;
  arm.doubleEncoder = true;
  arm.encoderConfiguration = "9PZ";
  arm.blocks[6][1] = 80;
  arm.blocks[6][2] = 90;
  return arm;
}

class Library : public ArmFixture {};

TEST_F(Library, ConnectsOverTcpWhenNoSerialPortAnswers) {
  StartArm(SixAxisArm(), "", true);
  WriteLink(3);
  // Connect reports success as 0, unlike most calls here, where success is 8.
  EXPECT_EQ(Connect(), 0);
  EXPECT_TRUE(IsConnected());
  stArvoInfo info{};
  EXPECT_EQ(Info(&info), 8);
  EXPECT_EQ(info.serial, 1234);
  EXPECT_EQ(info.firmware[0], 3);
  EXPECT_EQ(info.firmware[2], 5);
  EXPECT_EQ(info.axes, 6);
  EXPECT_EQ(getArmType(), 7);
  // The saved 0 replaces the 3 that WriteLink put there.
  EXPECT_NE(LinkFileText().find("[COM]\r\n0\r\n"), std::string::npos) << "TCP saves port 0";
  EXPECT_EQ(Disconnect(), 8);
  EXPECT_FALSE(IsConnected());
}

TEST_F(Library, TheConfiguredPortAnsweringTriesNothingElse) {
  StartArm(SixAxisArm(), "COM5", false);
  // A second arm that would answer over TCP. It shows that TCP was left alone: had Connect tried
  // it, this simulator would have received something.
  arvosim::ArvoSimulator other(SixAxisArm(), testing::TurningPath(), {false, true, 0});
  std::string reason;
  ASSERT_TRUE(other.Start(&reason));
  // The address can be set only after Start, when the port number is known.
  testing::SetArmAddress(other.tcpPort());
  WriteLink(5);
  ASSERT_EQ(Connect(), 0);
  EXPECT_TRUE(other.Received().empty()) << "no TCP try";
  // The stop, then two identifications: 'D', 'M', 'J', 'M', 'J' after 'J' and 'A'.
  std::string letters;
  // The first byte of a received command is its letter, so the string shows the order of the
  // commands.
  for (const auto& command : simulator->Received()) letters += static_cast<char>(command[0]);
  EXPECT_EQ(letters, "JADMJMJ");
}

TEST_F(Library, UsbPortsAreTriedBeforeOtherDetectedPorts) {
  platform::serial::PseudoTerminal silent;
  ASSERT_TRUE(silent.ok());
  // COM1 exists but nothing answers on it. The test holds the other end and can see whether
  // anything was written to the port.
  ASSERT_EQ(platform::serial::RegisterPort("ACPI\\PNP0501\\1", "COM1", silent.slavePath()), 0);
  StartArm(SixAxisArm(), "COM7", false);
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  // The read below is made non-blocking, because an untouched port has no byte to give and would
  // hang the test.
  char byte;
  ::fcntl(silent.master(), F_SETFL, O_NONBLOCK);
  EXPECT_LT(::read(silent.master(), &byte, 1), 1) << "COM1 is not tried once COM7 answered";
  // The port that answered replaces the configured 3 in the file.
  EXPECT_NE(LinkFileText().find("[COM]\r\n7\r\n"), std::string::npos);
  platform::serial::UnregisterPort("ACPI\\PNP0501\\1");
}

TEST_F(Library, RefusalsOfTheLinkConfigurationAndTheArmFiles) {
  StartArm(SixAxisArm(), "", true);
  // Status 11 stands for a refused configuration or arm file, as opposed to 10 when no arm is
  // found. This one comes from the link file itself.
  WriteLink(-1);
  EXPECT_EQ(Connect(), 11);
  WriteLink(3);
  ::unlink((testing::ParameterFolder() + "001234.oor").c_str());
  // The arm files are named after the serial number padded to six digits, so they can be looked up
  // only once the arm has identified itself; the link is open by then and has to be closed again.
  EXPECT_EQ(Connect(), 11);
  EXPECT_FALSE(IsConnected()) << "a refusal after the link opened disconnects";
  // Writes the files again, the deleted .oor among them, this time with a Local.par beside
  // 001234.par. Two parameter files are refused instead of one being preferred.
  ASSERT_TRUE(arvosim::WriteArmFiles(SixAxisArm(), testing::ParameterFolder(), true));
  EXPECT_EQ(Connect(), 11) << "both .par and Local.par";
  ::unlink((testing::ParameterFolder() + "001234.par").c_str());
  EXPECT_EQ(Connect(), 0) << "Local.par alone";
}

TEST_F(Library, NoArmAnywhere) {
  StartArm(SixAxisArm(), "", false);
  WriteLink(3);
  EXPECT_EQ(Connect(), 10);
}

TEST_F(Library, CommandModeReadsAndCaptures) {
  arvosim::ArmDescription arm = SixAxisArm();
  arm.button4 = "5";
  StartArm(arm, "", true);
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  // Inputs: button 1 is read at the button-3 address "3D" (bit 6), button 2 at "4" (bit 8).
  simulator->model().SetInputs((1u << 6) | (1u << 8) | (1u << 10));
  int buttons[4];
  ASSERT_EQ(GetButtonsState(buttons), 8);
  EXPECT_EQ(std::vector<int>(buttons, buttons + 4), (std::vector<int>{1, 1, 1, 0}));
  int reference[kMaxAxes];
  ASSERT_EQ(ResetAxis(reference), 8);
  // Despite the method's name, the test reads the array as one reference flag for each axis.
  EXPECT_EQ(reference[0], 1);
  double angles[kMaxAxes];
  ASSERT_EQ(GetAngoliEncoder(angles), 8);
  // Angles come back in radians: the first axis must be past 5 degrees, at about 57.3 degrees to
  // the radian.
  EXPECT_GT(angles[0], 5 / 57.3);

  stArvoPos position{};
  // The return value tells where the position came from: 7 is the current position, 6 a latched
  // one, and 8, in the stream tests, a streamed frame.
  EXPECT_EQ(GetPointCaptured(&position), 7) << "no latch: the current position";
  // Probe 1 is a touch-trigger probe: its latch is the Renishaw address "1D".
  simulator->model().Latch(32, simulator->Now());
  EXPECT_EQ(GetPointCaptured(&position), 7) << "button 1's latch is not the trigger";
  simulator->model().Latch(16, simulator->Now());
  EXPECT_EQ(GetPointCaptured(&position), 6);
  EXPECT_EQ(position.positionValid, 1);
  int latch[8], latchByte;
  EXPECT_EQ(GetLatchState(latch, &latchByte), 8);
}

// With a single keyframe the arm stands still, so angles and turns can be compared with exact
// values.
std::shared_ptr<const arvosim::ArmPath> Still(arvosim::JointAngles angles) {
  return std::make_shared<arvosim::KeyframePath>(
      std::vector<arvosim::KeyframePath::Keyframe>{{0, angles}});
}

TEST_F(Library, AnglesTurnsAndForbiddenZones) {
  arvosim::ArmDescription arm = SixAxisArm();
  arm.pulses.fill(360000);  // 0.001 degrees a count
  // Each zone is a zero-based axis index and the two ends of a range in degrees. The axis at index
  // 6 has none.
  arm.zones = {{1, 10, 20}, {2, 350, 359}, {3, 350, 10}, {0, 350, 10}, {4, 350, 10}, {5, 355, 5}};
  StartArm(arm, "", true, Still({6840, 10.004, -5, 5, -900, 0, 0}));
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  double angles[kMaxAxes];
  ASSERT_EQ(GetAngoliEncoder(angles), 8);
  // 10.004 degrees is cut to 1000 hundredths, and 5729.578 hundredths make a radian, so the result
  // is about 0.17453.
  EXPECT_DOUBLE_EQ(angles[1], 1000 / 5729.5779513082325) << "cut to hundredths of a degree";
  int flags[kMaxAxes];
  ASSERT_EQ(TestPosition(flags), 8);
  // -5 degrees is tested as 355 and -900 as -540; a zone from 350 to 10 runs across 0 and
  // holds 5 and 0, but neither 6840 nor -540.
  EXPECT_EQ(std::vector<int>(flags, flags + 7), (std::vector<int>{0, 1, 1, 1, 0, 1, 0}));
  ASSERT_EQ(GetPulses(flags), 8);
  EXPECT_EQ(std::vector<int>(flags, flags + 7), (std::vector<int>{1, 0, 0, 0, 0, 0, 0}))
      << "19 turns on axis 1";
  int turns[7];
  ASSERT_EQ(GetPulsesEx(turns, 7), 8);
  // The upper half holds the whole turns: 6840 / 360 = 19.
  EXPECT_EQ(static_cast<std::uint32_t>(turns[0]), (19u << 16) | 19u);
  // The turns are signed and cut towards zero: -900 / 360 = -2.5 becomes -2, which is 0xFFFE in
  // the upper half.
  EXPECT_EQ(static_cast<std::uint32_t>(turns[4]), 0xFFFE0013u) << "-2.5 turns";
  EXPECT_EQ(turns[1], 0);
  stArvoPos position{};
  EXPECT_EQ(GetPointCaptured(&position), 7);
  // A forbidden zone does not fail the call: the return value is still 7, and only positionValid
  // tells the caller.
  EXPECT_EQ(position.positionValid, 0);
}

TEST_F(Library, StreamButtonsAndReferences) {
  StartArm(SixAxisArm(), "", true);
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  // Inputs and references are set before the stream starts, so the first frame already carries
  // them.
  simulator->model().SetInputs(1u << 8);  // button 2 at "4"
  simulator->model().SetReferenceBits(0xA0, 0x80);
  ASSERT_EQ(StartStreamMode(50), 8);
  // A frame has to be taken first, since the reads below are checked while streaming.
  ASSERT_EQ(GetSSModeData(-1), 4);
  int buttons[4];
  ASSERT_EQ(GetButtonsState(buttons), 8);
  EXPECT_EQ(std::vector<int>(buttons, buttons + 4), (std::vector<int>{0, 1, 0, 0}));
  int reference[kMaxAxes];
  ASSERT_EQ(ResetAxis(reference), 8);
  // 0xA0 is bits 7 and 5; only bit 5 survives, and it lands at index 5.
  EXPECT_EQ(std::vector<int>(reference, reference + 7), (std::vector<int>{0, 0, 0, 0, 0, 1, 0}))
      << "axis 6 is bit 5 on a single-encoder arm; bit 7 is masked off";
  EXPECT_EQ(StopSSMode(), 8);
}

TEST_F(Library, ProbeTable) {
  arvosim::ArmDescription arm = SixAxisArm();
  arm.probes[2] = {1, 2, 3, 4};
  // One bit per probe: 5 is binary 101, so probes 1 and 3 are touch-trigger probes and probe 2 is
  // not.
  arm.touchProbeMask = 5;
  StartArm(arm, "", true);
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  // Probe numbers start at 1, so 3 is probes[2], and the value returned is its radius.
  EXPECT_DOUBLE_EQ(SelectProbe(3), 4);
  double x, y, z, r;
  char type;
  int touch;
  ASSERT_EQ(GetProbeData(&x, &y, &z, &r, &type, &touch), 8);
  EXPECT_EQ(touch, 1);
  EXPECT_EQ(type, static_cast<char>(0xFF));
  // Replaces the data of the current probe only. The table read below still shows x as 1, not 9,
  // so these values do not reach it.
  ASSERT_EQ(SetCurrentProbeData(9, 8, 7, 6, 'R', 0, 42), 8);
  EXPECT_EQ(GetProbeTypeChar(), 'R');
  EXPECT_EQ(GetProbeUserValue(), 42);
  stArvoProbeEntry table[5];
  GetProbeTable(table);
  EXPECT_DOUBLE_EQ(table[2].x, 1) << "the table is rebuilt from the parameter file";
  EXPECT_EQ(table[2].touchTrigger, 1);
  EXPECT_EQ(table[1].touchTrigger, 0);
}

TEST_F(Library, StartArgumentsOutOfRange) {
  StartArm(SixAxisArm(), "", true);
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  // The count is compared after the refused starts to show that the arguments are checked before
  // anything goes to the arm.
  size_t before = simulator->Received().size();
  EXPECT_EQ(StartStreamMode(4), 9);
  EXPECT_EQ(StartStreamMode(121), 9);
  EXPECT_EQ(StartSlaveMode(3), 9);
  EXPECT_EQ(simulator->Received().size(), before) << "nothing sent";
  // A number outside the table is not reported as an error: the call returns 3, the radius of the
  // first probe.
  EXPECT_DOUBLE_EQ(SelectProbe(0), 3);
  EXPECT_DOUBLE_EQ(SelectProbe(6), 3);
}

// The fixture already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class Streams : public ArmFixture, public ::testing::WithParamInterface<bool> {
 protected:
  arvosim::ArmDescription Arm() const { return GetParam() ? SevenAxisArm() : SixAxisArm(); }
};

void ExpectPose(const double actual[3], const arvosim::Vec3& expected, const char* what) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6) << what << "[" << i << "]";
}

TEST_P(Streams, AutomaticStreamPosesAreTheSimulatorsOwn) {
  arvosim::ArmDescription arm = Arm();
  StartArm(arm, "COM4", false);
  WriteLink(4);
  ASSERT_EQ(Connect(), 0);
  ASSERT_EQ(StartStreamMode(100), 8);
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(GetSSModeData(-1), 4);
    stArvoPos position{};
    // Both calls must deliver the streamed pose in the same way, so they take turns.
    ASSERT_EQ(i % 2 ? GetPointCapturedLocation(&position) : GetPointCaptured(&position), 8);
    // The arm keeps moving, so the expected pose has to come from the angles of this very frame,
    // found by its counter, and not from where the simulator is now.
    auto angles = simulator->model().AnglesOfFrame(static_cast<std::uint16_t>(position.frameCounter));
    ASSERT_TRUE(angles);
    // The simulator's pose from the counts the arm sent (counts of 0.01 degrees).
    arvosim::JointAngles sent = *angles;
    // The library sees only whole counts, so the reference is rounded likewise: 12.3456 degrees
    // becomes 1235 counts, or 12.35. Unrounded angles would miss the 1e-6 tolerance.
    for (double& a : sent) a = std::llround(a * 100) / 100.0;
    arvosim::SimPose pose = arvosim::PoseOf(arm, sent, 20, 20, {0, 0, 120});
    ExpectPose(position.origin, pose.origin, "origin");
    ExpectPose(position.u1, pose.u1, "u1");
    ExpectPose(position.u2, pose.u2, "u2");
    ExpectPose(position.u3, pose.u3, "u3");
    ExpectPose(position.tip, pose.tip, "tip");
    EXPECT_DOUBLE_EQ(position.temperatures[0], 20.0);
  }
  EXPECT_EQ(StopSSMode(), 8);
  // Frames sent before the stop may still be on their way, so they are drained first; the bound
  // keeps the loop finite should the stream not end.
  for (int i = 0; i < 1000 && GetSSModeData(50) == 4; ++i) {
  }
  EXPECT_EQ(GetSSModeData(300), 2) << "no frames after the stop";
}

TEST_P(Streams, SlaveStreamGivesOneFramePerTrigger) {
  StartArm(Arm(), "", true);
  WriteLink(3);
  ASSERT_EQ(Connect(), 0);
  ASSERT_EQ(StartSlaveMode(2), 8);
  // While the slave stream runs, a wait without a frame gives 5; after an automatic stream has
  // been stopped it gives 2.
  EXPECT_EQ(GetSSModeData(200), 5) << "no trigger, no frame";
  simulator->model().Trigger();
  EXPECT_EQ(GetSSModeData(2000), 4);
  stArvoPos position{};
  EXPECT_EQ(GetPointCaptured(&position), 8);
  // The counter starts at 0 with the first trigger and rises by one for each, so no extra frame
  // came in between.
  EXPECT_EQ(position.frameCounter, 0u);
  simulator->model().Trigger();
  EXPECT_EQ(GetSSModeData(2000), 4);
  EXPECT_EQ(GetPointCaptured(&position), 8);
  EXPECT_EQ(position.frameCounter, 1u);
  EXPECT_EQ(StopSSMode(), 8);
}

INSTANTIATE_TEST_SUITE_P(Arms, Streams, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "SevenAxes" : "SixAxes"; });

class Faults : public ArmFixture {
 protected:
  // The arm is connected before a test injects anything, so the faults meet later exchanges and
  // not the identification.
  void SetUp() override {
    StartArm(SixAxisArm(), "COM6", false);
    WriteLink(6, 300);
    ASSERT_EQ(Connect(), 0);
  }
};

TEST_F(Faults, StreamFramesSurviveEveryFrameFault) {
  ASSERT_EQ(StartStreamMode(50), 8);
  // One good frame is taken before the faults are injected, so the stream is known to be running.
  ASSERT_EQ(GetSSModeData(-1), 4);
  for (arvosim::Fault fault :
       {arvosim::Fault::kBadChecksum, arvosim::Fault::kStrayBytes, arvosim::Fault::kSplitFrame,
        arvosim::Fault::kWrongLength, arvosim::Fault::kAckFrame, arvosim::Fault::kNak,
        arvosim::Fault::kSilence, arvosim::Fault::kPartialFrame, arvosim::Fault::kCounterJump}) {
    simulator->Inject(fault);
  }
  std::uint16_t last = 0;
  int good = 0;
  bool jumped = false;
  // The time limit ends the loop if the stream does not recover; the count of good frames then
  // fails the test.
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (good < 40 && Clock::now() < end) {
    // A fault may show up as some other status here. It is passed over, and the next call has to
    // find a frame again.
    if (GetSSModeData(-1) != 4) continue;
    stArvoPos position{};
    ASSERT_EQ(GetPointCaptured(&position), 8);
    auto counter = static_cast<std::uint16_t>(position.frameCounter);
    // Frames lost to other faults move the counter by a few, so a step of 100 or more is taken as
    // the injected jump. The subtraction is done in int, so a wrap from 65535 to 0 gives a
    // negative number and does not count.
    if (good > 0 && counter - last >= 100) jumped = true;
    last = counter;
    ++good;
  }
  EXPECT_EQ(good, 40) << "the stream resynchronises after every fault";
  EXPECT_TRUE(jumped) << "the counter jump is passed on";
  EXPECT_EQ(StopSSMode(), 8);
}

TEST_F(Faults, CommandRepliesGiveTheirStatuses) {
  stArvoInfo info{};
  struct Row {
    arvosim::Fault fault;
    int status;
  };
  // The faults run in turn over one link, so each row also shows that the one before left nothing
  // behind to upset the next reply. The last three must not disturb the caller at all.
  const Row rows[] = {{arvosim::Fault::kBadChecksum, 3},
                      {arvosim::Fault::kNak, 1},
                      {arvosim::Fault::kSilence, 2},
                      {arvosim::Fault::kWrongLength, 8},  // Info takes the digits it needs
                      {arvosim::Fault::kStrayBytes, 8},
                      {arvosim::Fault::kSplitFrame, 8}};
  for (const Row& row : rows) {
    simulator->Inject(row.fault);
    EXPECT_EQ(Info(&info), row.status) << static_cast<int>(row.fault);
  }
  EXPECT_EQ(Info(&info), 8) << "the link is still good";
}

TEST_F(Faults, ADroppedLinkFailsEveryLaterCall) {
  simulator->Inject(arvosim::Fault::kDropLink);
  stArvoInfo info{};
  // Only failure is required, not a particular status. The second call shows that the library does
  // not quietly restore the link.
  EXPECT_NE(Info(&info), 8);
  EXPECT_NE(Info(&info), 8);
}

TEST_F(Faults, SeededFaultsKeepTheStreamGoing) {
  // Seeded, so the same choice of faults can be run again.
  simulator->InjectSeeded(12345, 3);
  ASSERT_EQ(StartStreamMode(100), 8);
  // Counts frames by adding the result of the comparison, 1 for a frame and 0 for anything else.
  int good = 0;
  const auto end = Clock::now() + std::chrono::seconds(3);
  while (good < 30 && Clock::now() < end) good += GetSSModeData(-1) == 4;
  EXPECT_EQ(good, 30);
  // The fault settings go back to zero before the stop is sent; the status of that stop is not
  // checked.
  simulator->InjectSeeded(0, 0);
  StopSSMode();
}

}  // namespace
}  // namespace arvo
