// The WinRDS stand-in through its exports, loaded from where it is installed.
#include <sys/stat.h>

#include <cstring>

#include "simulators/scene/scene_tactile.h"
#include "simulators/winrds/tests/winrds_fixture.h"

namespace winrdstest {
namespace {

// Masking with 0777 removes the file type bits. The remaining 0755 lets the owner write, while
// group and others may only read and execute.
TEST_F(WinRds, InstallsAsWinRdsDllUnderProgramFilesWritableByItsOwnerOnly) {
  const std::string file = InstalledFile(DefaultFolder());
  EXPECT_NE(file.find("/Program Files/Cimcore/WinRDS/"), std::string::npos) << file;
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
}

// Two script calls feed the extended record: the major and build numbers come from SetVersion, the
// arrays, text and beta mark from SetVersionEx. The defaults are checked before either is called.
TEST_F(WinRds, AnswersItsVersionsAsScripted) {
  VersionRecord version{};
  ASSERT_EQ(getVersion(&version), 1);
  EXPECT_EQ(version.major, 7u);
  EXPECT_EQ(version.minor, 2u);
  EXPECT_EQ(version.build, 0u);
  sim->SetVersion(5, 3, 5);
  const unsigned rxxc[3] = {9, 8, 7}, xdat[3] = {6, 5, 4};
  sim->SetVersionEx(rxxc, xdat, "ABCDEFGHIJ", 1);
  VersionExRecord ex{};
  ASSERT_EQ(getVersionEx(&ex), 1);
  EXPECT_EQ(ex.major, 5u);
  EXPECT_EQ(ex.build, 5u);
  EXPECT_EQ(ex.rxxc[0], 9u);
  EXPECT_EQ(ex.xdat[2], 4u);
  // The length is given because the field has no terminator; reading it as a C string would run on
  // into what follows. Ten letters went in and the first eight remain.
  EXPECT_EQ(std::string(ex.buildText, 8), "ABCDEFGH") << "eight characters, no terminator";
  EXPECT_EQ(ex.beta, 1u);
}

// Removes one obstacle at a time: no value at all, the value 1, the value 0 with the wrong mode,
// and then the pair that works. The first step needs a registry in which the value has not been
// left behind.
TEST_F(WinRds, ConnectsOnlyOnceTheSingleUsbCallValueIsZero) {
  EXPECT_EQ(connect(1), 0) << "no configuration written";
  EXPECT_EQ(sim->Connected(), 0);
  // Starts at a number that is never written, so the later check for 1 shows that the call really
  // filled it in.
  unsigned single = 7;
  EXPECT_EQ(sim->SingleUsbCall(&single), 0);
  WriteUserConfiguration(1, nullptr);
  EXPECT_EQ(connect(1), 0);
  // The refused connect still read the configuration, and the script reports the value it found.
  EXPECT_EQ(sim->SingleUsbCall(&single), 1);
  EXPECT_EQ(single, 1u);
  WriteUserConfiguration(0, "German");
  EXPECT_EQ(connect(2), 0) << "only the mode 1";
  ASSERT_EQ(connect(1), 1);
  EXPECT_EQ(connected(), 1);
  char language[16] = {};
  sim->Language(language, sizeof language);
  EXPECT_STREQ(language, "German");
  EXPECT_EQ(reset(0, 0, 0), 1);
  // The refusal comes from the first argument, the only one that differs from the accepted call
  // above.
  EXPECT_EQ(reset(1, 0, 0), 0);
  disconnect();
  EXPECT_EQ(connected(), 0);
}

// The count given to Fail is the number of calls to fail: 1 affects the next call only, -1 goes on
// failing, and 0 ends the failing.
TEST_F(WinRds, AScriptedFailureAnswersZeroWithItsText) {
  Connect();
  sim->Fail("RDS_ResetArm", 1, "The arm is asleep.");
  EXPECT_EQ(reset(0, 0, 0), 0);
  EXPECT_EQ(LastErrorText(), "The arm is asleep.");
  EXPECT_EQ(reset(0, 0, 0), 1) << "one call only";
  sim->Fail("RDS_SetCommunicationTimeout", -1, "No.");
  EXPECT_EQ(setTimeout(60), 0);
  EXPECT_EQ(setTimeout(60), 0);
  sim->Fail("RDS_SetCommunicationTimeout", 0, "");
  EXPECT_EQ(setTimeout(60), 1);
  EXPECT_EQ(sim->CommunicationTimeout(), 60);
  char small[4];
  // The last failure's text is still there although a call has succeeded since. The four bytes
  // hold its three characters and the terminator exactly.
  errorMessage(small, sizeof small);
  EXPECT_STREQ(small, "No.");
}

// The serial number is refused until the arm is connected, even with a buffer that is large
// enough.
TEST_F(WinRds, ReportsItsSerialNumberAndArmDetails) {
  char text[64];
  EXPECT_EQ(serial(text, sizeof text), 0) << "not connected";
  Connect();
  sim->SetSerialNumber("7525-1234");
  ASSERT_EQ(serial(text, sizeof text), 1);
  EXPECT_STREQ(text, "7525-1234");
  const unsigned char runCode[4] = {1, 2, 3, 4};
  sim->SetArmDetails(runCode, 9);
  ArmDetailsRecord record{};
  ASSERT_EQ(details(&record), 1);
  // Looks at raw bytes to pin the record's layout, which callers share with the library: the run
  // code occupies bytes 4 to 7 and the next number starts at byte 8. Reading any object through
  // unsigned char is allowed by the language.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[7], 4);
  EXPECT_EQ(bytes[8], 9);
}

TEST_F(WinRds, BuildsWithoutScanOrSerialNumberLackOnlyThatFunction) {
  // SetUp has already loaded the whole build; it is dropped before another is installed and loaded
  // in its place.
  sim.reset();
  Load(Build::kWithoutScan);
  EXPECT_EQ(scan, nullptr);
  EXPECT_NE(serial, nullptr);
  EXPECT_NE(record, nullptr);
}

// The counterpart to the build without scan: here the serial number export is the one that must be
// null.
TEST_F(WinRds, BuildWithoutSerialNumber) {
  sim.reset();
  Load(Build::kWithoutSerialNumber);
  EXPECT_EQ(serial, nullptr);
  EXPECT_NE(scan, nullptr);
}

// With autodetection on, the number follows whichever probe is mounted; with it off, the number
// set by the caller counts. A number without a probe is accepted when set and only fails later, in
// validation and in reading the data.
TEST_F(WinRds, TheActiveProbeFollowsAutodetectionOrTheNumberSet) {
  ProbeRecord probe{};
  EXPECT_EQ(probeNumber(), 0);
  ASSERT_EQ(probeData(&probe), 1);
  EXPECT_STREQ(probe.name, "None");
  autodetect(1);
  EXPECT_EQ(probeNumber(), 1) << "the mounted probe";
  ASSERT_EQ(probeData(&probe), 1);
  EXPECT_EQ(probe.diameter, 6.0);
  ProbeRecord other{};
  std::strcpy(other.name, "Ball 2mm");
  other.diameter = 2;
  sim->SetProbe(4, &other);
  sim->SetMountedProbe(4);
  EXPECT_EQ(probeNumber(), 4);
  // Autodetection must be off before a number is set, since otherwise the mounted probe would
  // decide.
  autodetect(0);
  setProbeNumber(9);
  EXPECT_EQ(validate(), 0) << "no probe 9";
  EXPECT_EQ(probeData(&probe), 0);
  setProbeNumber(4);
  EXPECT_EQ(validate(), 1);
  EXPECT_EQ(sim->ProbeNumber(), 4);
}

// The window handle is only recorded and compared as a number. The dialog answers 1 until another
// result is scripted, and both calls are counted.
TEST_F(WinRds, DialogsRecordTheirParentWindowAndAnswerAsScripted) {
  EXPECT_EQ(calibrate(reinterpret_cast<void*>(std::uintptr_t{0x12345})), 1);
  EXPECT_EQ(sim->DialogParent("RDS_PointProbeCalibration"), 0x12345u);
  sim->SetDialogResult("RDS_PointProbeCalibration", 0);
  EXPECT_EQ(calibrate(nullptr), 0);
  EXPECT_EQ(sim->Calls("RDS_PointProbeCalibration"), 2);
}

// The zeroed request has no trigger flag, so the call returns without waiting. Buttons are
// numbered from 1 but stored from 0: pressing button 2 shows in buttons[1].
TEST_F(WinRds, AnUntriggeredRecordingAnswersTheHeldPositionAtOnce) {
  const double position[12] = {1, 2, 3, 0, 1, 0, 1, 0, 0, 0, 0, 1};
  const double angles[7] = {10, 20, 30, 40, 50, 60, 70};
  sim->HoldPosition(position, angles);
  sim->SetButton(2, 1);
  RecordRequest request{};
  EXPECT_EQ(record(&request), 0);
  EXPECT_EQ(std::memcmp(request.position, position, sizeof position), 0);
  EXPECT_EQ(request.angles[6], 70);
  EXPECT_EQ(request.buttons[0], 0);
  EXPECT_EQ(request.buttons[1], 1);
}

// Queued recordings are used up in order, one per call. The last argument chooses the position: 0
// keeps the held one, 1 gives the origin.
TEST_F(WinRds, AScriptedRecordingAnswersItsResultAndSetsTheThreadsLastError) {
  sim->QueueRecording(static_cast<int>(0x80000103u), 0, 0);
  sim->QueueRecording(-5, 0x25145802u, 1);
  RecordRequest request{};
  request.flags = kTactileTrigger;
  // The result is an int, in which this value is negative, so it is cast back to unsigned to be
  // compared with the hexadecimal constant.
  EXPECT_EQ(static_cast<unsigned>(record(&request)), 0x80000103u);
  EXPECT_EQ(request.position[0], 100) << "the held position";
  // Clears the thread's last error, so that the code read after the next call must have been set
  // by that call.
  SetLastError(0);
  EXPECT_EQ(record(&request), -5);
  EXPECT_EQ(GetLastError(), 0x25145802u);
  EXPECT_EQ(request.position[0], 0) << "at the origin";
}

// The path moves on while the test runs, so the exact moment of the recording is not known. It is
// bracketed by clock readings before and after the call.
TEST_F(WinRds, APlayedTactilePathReportsTheBallCentreOfItsMountedProbe) {
  const auto sphere = scene::Scene::Named("sphere");
  const auto path = scene::TactilePath::Make(*sphere);
  ASSERT_TRUE(path);
  ASSERT_EQ(sim->PlayTactile("sphere", 5, 2), 1);
  autodetect(1);
  ProbeRecord probe{};
  ASSERT_EQ(probeData(&probe), 1);
  EXPECT_EQ(probe.diameter, 2 * path->radius());
  RecordRequest request{};
  const double before = sim->Now();
  ASSERT_EQ(record(&request), 0);
  const double after = sim->Now();
  // Where the ball is, by the path's own poses at the two ends of the call.
  const scene::Rigid got = PoseOf(request.position);
  // How far the ball moved between the two readings is the error allowed below; the extra 1e-9
  // covers rounding when it has hardly moved.
  const double moved = PoseDistance(path->Tool(before), path->Tool(after));
  EXPECT_LE(PoseDistance(got, path->Tool(before)), moved + 1e-9);
}

TEST_F(WinRds, ATimeStampCountsTicksOfTheArmInTwentyFourBits) {
  sim->SetTimestampOrigin(0xFFFFF0);
  RecordRequest request{};
  const double before = sim->Now();
  EXPECT_EQ(record(&request), 0);
  const double after = sim->Now();
  // One tick lasts 4999 microseconds, and the cast drops the fraction: 1 s gives 200 ticks.
  const auto ticks = [](double s) { return static_cast<unsigned>(s * 1e6 / 4999.0); };
  EXPECT_LT(request.timestamp, 0x1000000u);
  // Unsigned subtraction and the mask undo the wrap: a time stamp of 5 gives 5 + 16 = 21 ticks
  // since the origin.
  const unsigned elapsed = (request.timestamp - 0xFFFFF0u) & 0xFFFFFFu;
  EXPECT_GE(elapsed, ticks(before));
  EXPECT_LE(elapsed, ticks(after));
}

}  // namespace
}  // namespace winrdstest
